// The one PNG writer every picture goes through. It needs no compression
// library: the image data sits in stored (uncompressed) deflate blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels are row-major 0x00RRGGBB (the top byte is ignored). The file is
// written whole by the write rule (io/atomic.h); true when it was.
bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height);
// A whole PNG file of 8-bit samples, row by row from the top: `channels`
// 3 (red, green, blue) or 4 (and alpha) a pixel.
std::vector<uint8_t> cyc_png_encode(const uint8_t* samples, int width, int height, int channels);
// Appends one chunk: length, type, data, CRC-32 of type and data.
void cyc_png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length);
