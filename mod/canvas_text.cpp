/*
 * Draws centred text by copying glyph alpha from the font sheet and blending a fixed warm colour
 * into the canvas. The drawing loop finds each character's cell and clips it texel by texel, while
 * the blend works on one pixel alone and can serve other callers.
 */
#include "canvas_text.h"

#include <cstdint>
#include <cstring>

#include "assets.h"
#include "pictures.h"

namespace {

constexpr int GLYPH = 16;
constexpr int WARM[3] = {245, 218, 158};  // R, G, B at full brightness

int glyph_alpha(const ombrel_image& font, int x, int y) {
    if (x >= font.width || y >= font.height) return 0;
    return font.rgba[(size_t(y) * size_t(font.width) + size_t(x)) * 4 + 3];
}

}  // namespace

uint32_t ombrel_text_blend(uint32_t dst, int a, int brightness) {
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        int shift = 16 - 8 * c;
        int d = int(dst >> shift) & 0xFF;
        // With a = 255 and brightness 128, red becomes 245 * 128 / 255 = 122 whatever was there
        // before; a = 0 leaves d unchanged.
        int v = (d * (255 - a) + WARM[c] * brightness * a / 255) / 255;
        out |= uint32_t(v & 0xFF) << shift;
    }
    return out;
}

void ombrel_draw_text(const char* text, int line, int advance, int brightness) {
    const ombrel_image& font = ombrel_art_ui_font;
    int n = int(std::strlen(text));
    if (!font.rgba || n == 0) return;
    int x0 = (OMBREL_CANVAS_W - advance * n) / 2;
    for (int k = 0; k < n; k++) {
        int ch = static_cast<unsigned char>(text[k]);
        if (ch < 32 || ch > 126) continue;
        // The high bits of the code are already a multiple of the cell height: A (0x41) gives gx =
        // 16 and gy = 64 - 32 = 32.
        int gx = (ch & 15) * GLYPH, gy = (ch & 0x70) - 32;
        for (int j = 0; j < GLYPH; j++) {
            int y = line + j;
            if (y < 0 || y >= OMBREL_CANVAS_H) continue;
            for (int l = 0; l < GLYPH; l++) {
                int x = x0 + k * advance + l;
                if (x < 0 || x >= OMBREL_CANVAS_W) continue;
                int a = glyph_alpha(font, gx + l, gy + j);
                if (a == 0) continue;
                uint32_t& dst = ombrel_canvas[y * OMBREL_CANVAS_W + x];
                dst = ombrel_text_blend(dst, a, brightness);
            }
        }
    }
}
