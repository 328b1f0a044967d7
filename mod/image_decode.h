// Image decoding for the artwork: stb_image behind two calls, so that the
// decoder's own code stays in one translation unit. Any format the decoder
// reads is taken (PNG above all); the result is always 8-bit RGBA. A file
// whose decoding would need a single allocation larger than its declared
// size and its length justify is refused like any undecodable file.
#pragma once
#include <cstddef>
#include <cstdint>

// The pixels (width x height x 4 bytes, to be given back to
// ombrel_free_rgba), or null with width and height 0 when the decoder
// refuses the bytes.
uint8_t* ombrel_decode_rgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
void ombrel_free_rgba(uint8_t* pixels);
