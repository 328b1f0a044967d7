// What every replacement-background step shares: the console background
// decoded again pixel by pixel from the snapshot (world position, tile,
// attribute palette, colour index), the per-line and per-pixel skips, the
// mirrored texture fold, palette brightness, texel reads that never leave
// the image, and the order of the steps.
//
// A step visits each picture line whose mask shows the background and
// whose background table is $1000, every column of it (not the left eight
// when the mask hides them), and skips every pixel next to a sprite, so
// sprites keep their console surroundings. An accepted pixel owns the four
// canvas pixels (2x + e, 2 line + f).
#pragma once
#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>

#include "assets.h"
#include "pictures.h"
#include "scale.h"
#include "snapshot.h"
#include "sprite_lists.h"

struct ombrel_bg_pixel {
    int x, line;   // picture position
    int wx, sy;    // world position: 0-511, 0-479
    int tile;      // in the pattern table at $1000
    int palette;   // attribute group 0-3
    int ci;        // colour index 0-3
};

struct ombrel_rgb {
    int r, g, b;
};

constexpr int ombrel_mod(int v, int m) { return (v % m + m) % m; }

// Textures addressed through the fold repeat every 256 canvas pixels,
// mirrored.
constexpr int ombrel_fold(int z) {
    int f = ombrel_mod(z, 512);
    return f < 256 ? f : 511 - f;
}

constexpr ombrel_rgb ombrel_rgb_of(uint32_t argb) {
    return {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)};
}
constexpr uint32_t ombrel_argb(ombrel_rgb c) {
    auto ch = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}
constexpr int ombrel_max3(ombrel_rgb c) { return std::max({c.r, c.g, c.b}); }

// The largest component of snapshot palette entry n.
int ombrel_entry_max(int n);
// The largest component over entries first..last.
int ombrel_entries_max(int first, int last);

// The RGBA texel of an image, or null outside it or when it is not loaded.
inline const uint8_t* ombrel_texel(const ombrel_image& image, int x, int y) {
    if (!image.rgba || x < 0 || y < 0 || x >= image.width || y >= image.height) return nullptr;
    return image.rgba + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
}
inline bool ombrel_loaded(const ombrel_image& image) { return image.rgba != nullptr; }
// A frame of a frame array (width x height each), bounds-checked likewise.
inline const uint8_t* ombrel_frame_texel(const uint8_t* frames, int width, int height, int frame, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return frames + ((size_t(frame) * size_t(height) + size_t(y)) * size_t(width) + size_t(x)) * 4;
}
inline ombrel_rgb ombrel_rgb_at(const uint8_t* texel) { return {texel[0], texel[1], texel[2]}; }
inline ombrel_rgb ombrel_scaled(ombrel_rgb c, int num, int den) { return {c.r * num / den, c.g * num / den, c.b * num / den}; }

inline uint32_t& ombrel_canvas_at(int cx, int cy) { return ombrel_canvas[cy * OMBREL_CANVAS_W + cx]; }

// The background at world position (wx 0-511, sy 0-479) through the
// $1000 pattern table.
inline ombrel_bg_pixel ombrel_bg_at(int wx, int sy) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    int page = (wx / 256) * 1024 + (sy / 240) * 2048, lx = wx % 256, ly = sy % 240;
    int tile = s.nametables[page + (ly / 8) * 32 + lx / 8];
    int attribute = s.nametables[page + 960 + (ly / 32) * 8 + lx / 32];
    int shift = ((lx / 8) & 2) | (((ly / 8) * 2) & 4);
    int row = 0x1000 + 16 * tile + sy % 8, bit = 7 - wx % 8;
    int ci = (s.chr[row] >> bit & 1) | (s.chr[row + 8] >> bit & 1) << 1;
    return {0, 0, wx, sy, tile, attribute >> shift & 3, ci};
}

// Visits every background pixel a step may repaint, line by line. The
// tile, its palette and its pattern row are read once per tile column;
// with `tiles` (256 flags), only the pixels of the tiles flagged.
template <class Visit>
void ombrel_each_bg_pixel(Visit&& visit, const uint8_t* tiles = nullptr) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    for (int line = 0; line < 240; line++) {
        int mask = s.line_mask[line];
        if (!(mask & 8) || s.line_bg_table[line] != 0x1000) continue;
        int sy = ombrel_mod(s.line_scroll_y[line], 480);
        const uint8_t* near = ombrel_sprite_proximity + line * 256;
        int first = (mask & 2) ? 0 : 8;
        int wx = (s.line_scroll_x[line] + first) & 511;
        ombrel_bg_pixel p = {};
        p.line = line;
        for (int x = first; x < 256;) {
            // One tile column: from wx to the tile's right edge or the line's end.
            ombrel_bg_pixel t = ombrel_bg_at(wx & ~7, sy);
            int row = 0x1000 + 16 * t.tile + sy % 8, low = s.chr[row], high = s.chr[row + 8];
            int run = std::min(8 - (wx & 7), 256 - x);
            if (tiles && !tiles[t.tile]) {
                x += run;
                wx = (wx + run) & 511;
                continue;
            }
            p.tile = t.tile, p.palette = t.palette, p.sy = sy;
            for (int end = x + run; x < end; x++, wx = (wx + 1) & 511) {
                if (near[x]) continue;
                int bit = 7 - (wx & 7);
                p.x = x;
                p.wx = wx;
                p.ci = (low >> bit & 1) | (high >> bit & 1) << 1;
                visit(p);
            }
        }
    }
}

// The four canvas pixels of a background pixel, row by row: colour(e, f).
template <class Colour>
void ombrel_paint_quad(const ombrel_bg_pixel& p, Colour&& colour) {
    for (int f = 0; f < 2; f++)
        for (int e = 0; e < 2; e++) ombrel_canvas_at(2 * p.x + e, 2 * p.line + f) = colour(e, f);
}

// "Known" flags: tile t (first..first + count - 1 of the $1000 table)
// matches entry t - first of the table.
void ombrel_known_tiles(const uint32_t* table, int first, int count, uint8_t* known);

// A fingerprint table of N entries: the known ones at its start and at its
// end, zero between (where the game's pattern data would fill it in).
template <size_t N>
constexpr std::array<uint32_t, N> ombrel_prints_with(std::initializer_list<uint32_t> head,
                                                     std::initializer_list<uint32_t> tail = {}) {
    std::array<uint32_t, N> t{};
    size_t i = 0;
    for (uint32_t v : head) t[i++] = v;
    i = N - tail.size();
    for (uint32_t v : tail) t[i++] = v;
    return t;
}
