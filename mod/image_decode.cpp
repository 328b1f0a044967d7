#include "image_decode.h"

#include <climits>
#include <cstdlib>

namespace {

// No single allocation of the decoder may exceed what the image it
// declares and the file it came in can justify: a few bytes of header must
// not make it ask for gigabytes (a PNG chunk's length field is taken as
// the size of its data before the data is read). Generous for every format:
// 32 bytes per declared pixel, four times the file, and a megabyte.
size_t allowance;

void* bounded_malloc(size_t size) { return size <= allowance ? std::malloc(size) : nullptr; }
void* bounded_realloc(void* p, size_t size) { return size <= allowance ? std::realloc(p, size) : nullptr; }

}  // namespace

// The decoder reads from memory only: the loader reads files by the
// project's file rule.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MALLOC(size) bounded_malloc(size)
#define STBI_REALLOC(p, size) bounded_realloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

uint8_t* ombrel_decode_rgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    if (!data || size == 0 || size > size_t(INT_MAX)) return nullptr;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels) || w <= 0 || h <= 0) return nullptr;
    allowance = 32 * size_t(w) * size_t(h) + 4 * size + (size_t(1) << 20);
    uint8_t* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    allowance = 0;
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

void ombrel_free_rgba(uint8_t* pixels) { stbi_image_free(pixels); }
