/*
 * Recognises the title and backdrop screens from the PPU snapshot and paints the same artwork over
 * the canvas for either. Each entry point runs its gates before it touches the canvas, so a failed
 * gate leaves the picture as it was. The brightness of snapshot palette entries then scales the
 * artwork, which makes it fade with the game's own palette. The artwork goes down first; text,
 * cursor or band edges go on top.
 */
#include "title.h"

#include <algorithm>
#include <cstdint>

#include "assets.h"
#include "canvas_text.h"
#include "game_mod.h"
#include "picture_source.h"
#include "pictures.h"

namespace {

constexpr int TEST_LINE = 120;  // the line whose mask and table the gates read
constexpr int MASK_BACKGROUND = 0x08;

// Title screen: the logo's nametable bytes and three of its tiles.
constexpr int TITLE_NAMES_AT = 0x125;
constexpr uint8_t TITLE_NAMES[] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,
                                   12,   13,   14,   15,   0x40, 0x41, 0x42, 0x0F, 0x43, 0x44, 0x45};
constexpr struct {
    int tile;
    uint32_t hash;
} TITLE_TILES[] = {{256, 0xAEC4EF8D}, {385, 0x95284931}, {409, 0xD5446F62}};

// Backdrop screen: the text band's nametable bytes and seven of its tiles.
constexpr int BACKDROP_NAMES_AT = 0x1AD;
constexpr uint8_t BACKDROP_NAMES[] = {0x8D, 0x8A, 0x97, 0x90, 0x8E, 0x9B, 0xA9};
constexpr struct {
    int tile;
    uint32_t hash;
} BACKDROP_TILES[] = {{394, 0x3B29D2D7}, {397, 0xBA7E7A1D}, {398, 0x909ED2BA}, {400, 0xC5B5E0A4},
                      {407, 0x5BD5C322}, {411, 0x271992EC}, {425, 0xB56682E1}};

constexpr const char* MENU[2] = {"1 PLAYER", "2 PLAYERS"};
constexpr int MENU_LINES[2] = {252, 286};
constexpr int MENU_ADVANCE = 16;
constexpr const char* CREDITS[4] = {"ORIGINAL GAME (C) ITS RIGHTS HOLDERS", "UNOFFICIAL NATIVE PORT",
                                    "ENHANCED ARTWORK AND CODE", "BY THE OMBRELANT PORT TEAM"};
constexpr int CREDIT_LINES[4] = {378, 408, 430, 456};
constexpr int CREDIT_ADVANCE = 12;

constexpr int CURSOR_TILE = 42, CURSOR_X = 80, CURSOR_COLUMN = 166;
constexpr int CURSOR_LOW_Y = 130;  // from this Y the arrow is at the second entry

constexpr int BAND_TOP = 190, BAND_BOTTOM = 244;  // rows of the half-bright band
constexpr int EDGE_LEFT = 170, EDGE_RIGHT = 342;

// A nametable byte only picks a tile number, so equal names could come from a screen with other
// graphics; the hashes tie the numbers to tile contents. N comes from the array, and names_at + N
// must stay inside the nametables.
template <typename Tiles, size_t N>
bool screen_is(int names_at, const uint8_t (&names)[N], const Tiles& tiles) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    if (!std::equal(names, names + N, s.nametables + names_at)) return false;
    for (const auto& t : tiles)
        if (s.tile_hash[t.tile] != t.hash) return false;
    return true;
}

bool line_shows_background() { return ombrel_ppu_snapshot.line_mask[TEST_LINE] & MASK_BACKGROUND; }

int brightest(uint32_t c) { return std::max({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}); }

uint32_t argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

const uint8_t* texel(const ombrel_image& img, int x, int y) {
    return img.rgba + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
}

// Multiplies before dividing to keep integer precision: a channel of 200 at t = 255 gives 200 with
// divisor 255, 50 with 1020 and 25 with 2040. The divisor must be at least t, or a channel could
// spill into its neighbour in argb.
uint32_t scaled(const uint8_t* p, int t, int divisor) {
    return argb(p[0] * t / divisor, p[1] * t / divisor, p[2] * t / divisor);
}

// Tests the Y byte of each four-byte OAM entry; a sprite shows one line below its Y, so from 239
// on it lies under the 240-line picture.
bool no_sprite_on_screen() {
    const uint8_t* oam = ombrel_picture.oam();
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (oam[4 * i] < 239) return false;
    return true;
}

// Draws at most one arrow, for the first sprite with the cursor's tile and X; its rows widen from
// 1 to 6 pixels and narrow back to 1. Without such a sprite nothing is drawn.
void draw_cursor(int t) {
    const uint8_t* oam = ombrel_picture.oam();
    for (int i = 0; i < OMBREL_SPRITES; i++) {
        if (oam[4 * i + 1] != CURSOR_TILE || oam[4 * i + 3] != CURSOR_X) continue;
        int top = oam[4 * i] >= CURSOR_LOW_Y ? 288 : 254;
        // The factor is 2^32 / 255 rounded up, so t = 255 reaches the full 204 and 64; rounded
        // down it would give 203 and 63. The products need 64 bits.
        uint64_t warm = uint64_t(t) * 16843010u;  // about t / 255 in 32-bit fixed point
        uint32_t color = argb(t, int((warm * 204) >> 32), int((warm * 64) >> 32));
        for (int k = 0; k <= 10; k++) {
            int width = 6 - std::abs(k - 5);
            for (int x = 0; x < width; x++) ombrel_canvas[(top + k) * OMBREL_CANVAS_W + CURSOR_COLUMN + x] = color;
        }
        return;
    }
}

}  // namespace

bool ombrel_draw_title_backdrop() {
    const ombrel_image& img = ombrel_art_title;
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    if (ombrel_background_artwork != 1 || !img.rgba || s.line_bg_table[TEST_LINE] != 0x1000 ||
        !line_shows_background() || !screen_is(BACKDROP_NAMES_AT, BACKDROP_NAMES, BACKDROP_TILES) ||
        !no_sprite_on_screen())
        return false;
    int t = std::max({brightest(s.palette[1]), brightest(s.palette[2]), brightest(s.palette[3])});
    int w = img.width, h = img.height;
    for (int r = 0; r < OMBREL_CANVAS_H; r++) {
        // The source row stays below h while r is under 528; with h = 480, r = 0 reads row 216 and
        // r = 479 reads row 455.
        int sy = h * r / 960 + h * 45 / 100;  // the lower part of the image at half the vertical scale
        int divisor = r >= BAND_TOP && r <= BAND_BOTTOM ? 2040 : 1020;
        for (int x = 0; x < OMBREL_CANVAS_W; x++)
            ombrel_canvas[r * OMBREL_CANVAS_W + x] = scaled(texel(img, x * w / OMBREL_CANVAS_W, sy), t, divisor);
    }
    // Fixed point with 23 fraction bits: t = 255 gives 160, 118 and 54, and the largest product
    // still fits an int. The edges come after the rows, which would otherwise paint over them.
    uint32_t edge = argb((t * 5263520) >> 23, (t * 3881846) >> 23, (t * 1776438) >> 23);
    for (int x = EDGE_LEFT; x <= EDGE_RIGHT; x++) {
        ombrel_canvas[BAND_TOP * OMBREL_CANVAS_W + x] = edge;
        ombrel_canvas[BAND_BOTTOM * OMBREL_CANVAS_W + x] = edge;
    }
    return true;
}

void ombrel_draw_title_screen() {
    const ombrel_image& img = ombrel_art_title;
    if (!screen_is(TITLE_NAMES_AT, TITLE_NAMES, TITLE_TILES) || !img.rgba || !ombrel_art_ui_font.rgba ||
        ombrel_background_artwork != 1 || !line_shows_background())
        return;
    int t = brightest(ombrel_ppu_snapshot.palette[9]);
    int w = img.width, h = img.height;
    for (int r = 0; r < OMBREL_CANVAS_H; r++)
        for (int x = 0; x < OMBREL_CANVAS_W; x++)
            ombrel_canvas[r * OMBREL_CANVAS_W + x] =
                scaled(texel(img, x * w / OMBREL_CANVAS_W, h * r / OMBREL_CANVAS_H), t, 255);
    // Text and cursor must follow the artwork, which covers the whole canvas; they take the same
    // t.
    for (int i = 0; i < 2; i++) ombrel_draw_text(MENU[i], MENU_LINES[i], MENU_ADVANCE, t);
    for (int i = 0; i < 4; i++) ombrel_draw_text(CREDITS[i], CREDIT_LINES[i], CREDIT_ADVANCE, t);
    draw_cursor(t);
}
