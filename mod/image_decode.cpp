#include "image_decode.h"

#include <climits>

// The decoder reads from memory only: the loader reads files by the
// project's file rule.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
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
    uint8_t* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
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
