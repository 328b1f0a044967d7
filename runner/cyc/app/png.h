// The one PNG writer every picture goes through. It needs no compression
// library: the image data sits in stored (uncompressed) deflate blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Pixels are row-major 0x00RRGGBB (the top byte is ignored). True when the
// file was written and closed without error.
bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height);
// One chunk: length, type, data, CRC-32 of type and data. True on success.
bool cyc_png_chunk(FILE* file, const char* type, const uint8_t* data, size_t length);
