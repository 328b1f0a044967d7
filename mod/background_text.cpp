/*
 * Redraws the console's lettering in the ui font. Background tiles are matched to characters by
 * fingerprint, the matches form a tile mask, and that mask limits the pixel walk to lettered
 * tiles, where one console pixel becomes a 2 by 2 block of blended font texels. Nothing is drawn
 * when the font is missing or no tile matches.
 */
#include "background.h"
#include "canvas_text.h"
#include "late_stages.h"

namespace {

constexpr char CHARACTERS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ,.!";
constexpr uint32_t GLYPH_PRINTS[39] = {
    0xAE2C178C, 0x95284931, 0xC8DC2F03, 0xCE3CB8FD, 0xDACDDC35, 0x1161EDA7, 0x9386C903, 0x57C1F07F,
    0x8B977059, 0xA9E2C05A, 0x3B29D2D7, 0x443600DD, 0xCF199AC4, 0xBA7E7A1D, 0x909ED2BA, 0x678AD5C3,
    0xC5B5E0A4, 0x0E33A3D2, 0xEE023F01, 0x5F3DED4F, 0x18639714, 0x99EA5E58, 0xF82C3632, 0x5BD5C322,
    0x26C0B581, 0xD5446F62, 0xC558816B, 0x271992EC, 0x78F2BE6F, 0xB1D8FA5A, 0x0FF18CEA, 0xE0AAB336,
    0x2037B15E, 0x5B7F6C03, 0x542739A9, 0x2E82B895, 0xAD1A180F, 0xAC93FCE5, 0xB56682E1};
static_assert(sizeof CHARACTERS - 1 == sizeof GLYPH_PRINTS / sizeof GLYPH_PRINTS[0]);

constexpr int NO_GLYPH = -1;

}  // namespace

void ombrel_draw_background_text(bool over_backdrop) {
    const ombrel_image& font = ombrel_art_ui_font;
    if (!ombrel_loaded(font)) return;
    int glyph[256];
    uint8_t lettered[256];
    bool any = false;
    for (int t = 0; t < 256; t++) {
        // An entry is the character less 32, which is its cell in the 16-wide sheet: A gives 65 -
        // 32 = 33, so column 1 of row 2, texel (16, 32).
        glyph[t] = NO_GLYPH;
        for (int c = 0; c < 39 && glyph[t] == NO_GLYPH; c++)
            if (ombrel_fingerprint_is(256 + t, GLYPH_PRINTS[c])) glyph[t] = CHARACTERS[c] - 32;
        lettered[t] = glyph[t] != NO_GLYPH;
        any |= lettered[t];
    }
    if (!any) return;
    uint32_t floor = ombrel_ppu_snapshot.palette[0];
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) {
        int g = glyph[p.tile];
        int m = ombrel_entries_max(4 * p.palette + 1, 4 * p.palette + 3);
        ombrel_paint_quad(p, [&](int e, int f) {
            uint32_t under = over_backdrop ? ombrel_canvas_at(2 * p.x + e, 2 * p.line + f) : floor;
            const uint8_t* t = ombrel_texel(font, 16 * (g % 16) + 2 * (p.wx % 8) + e, 16 * (g / 16) + 2 * (p.sy % 8) + f);
            return ombrel_text_blend(under, t ? t[3] : 0, m);
        });
    }, lettered);
}
