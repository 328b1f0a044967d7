// The cell search every sprite-group recogniser shares. A cell expects a
// sprite at a column and OAM Y with a tile and an attribute under a mask;
// the sprites are tried in OAM order and the first that qualifies and fits
// is taken. A cell whose column is above 255 or whose Y lies outside the
// recogniser's band (0 to max_y) is off screen: neither searched nor
// counted.
//
// A shape is a set of cells at offsets from the group's origin; placed with
// an anchor sprite in one of its cells, the origin follows from that cell.
// Mirroring (bit 0 columns, bit 1 rows) reflects the offsets within the
// shape's width and height.
#pragma once
#include <cstdint>

#include "sprite_lists.h"

constexpr int OMBREL_BAND_TALL = 238;   // recognisers whose anchors accept Y up to 238
constexpr int OMBREL_BAND_SHORT = 206;  // the others: top lines 1-207

struct ombrel_oam_sprite {
    int y, tile, attribute, x;
};

inline ombrel_oam_sprite ombrel_sprite_at(const uint8_t* oam, int i) {
    return {oam[4 * i], oam[4 * i + 1], oam[4 * i + 2], oam[4 * i + 3]};
}

inline bool ombrel_off_screen(int x, int y, int max_y) { return x > 255 || y < 0 || y > max_y; }

// Working copies of the OAM: a sprite is hidden by setting its Y to 255,
// which no recogniser takes.
constexpr int OMBREL_OAM_BYTES = 256;
constexpr uint8_t OMBREL_HIDDEN_Y = 255;
// Hides the sprites marked in `group` and marks them in `mark` (if given).
void ombrel_hide_group(uint8_t* oam, const uint8_t* group, uint8_t* mark);
// The lowest index marked in `group`, 64 when none.
int ombrel_lowest_sprite(const uint8_t* group);

struct ombrel_cell {
    int8_t dx, dy;
    uint8_t tile, attribute;  // the attribute is compared under the search's mask
};

struct ombrel_shape {
    int count;
    int width, height;  // in pixels, the span mirroring reflects within
    ombrel_cell cells[16];
};

// A columns x rows grid of 8x8 cells, tiles and attributes row-major.
constexpr ombrel_shape ombrel_grid(int columns, int rows, const uint8_t* tiles, const uint8_t* attributes) {
    ombrel_shape s = {columns * rows, 8 * (columns - 1), 8 * (rows - 1), {}};
    for (int l = 0; l < s.count; l++)
        s.cells[l] = {int8_t(8 * (l % columns)), int8_t(8 * (l / columns)), tiles[l], attributes[l]};
    return s;
}

struct ombrel_search {
    int mask;
    int max_y;
    int need;          // sprites a placement must find
    int mirror;
    bool lenient;      // a missing cell fails only where another sprite stands
    bool palette_0_2;  // sprites of palette 3 never qualify
};

// The first sprite that qualifies at (x, y) with the tile and the masked
// attribute, or -1.
int ombrel_find_sprite(const uint8_t* oam, int x, int y, int tile, int attribute, const ombrel_search& s);
// One search of the shape's cells from the origin (x, top line y): the
// sprites found are marked in m->claimed; -1 when an on-screen cell fails,
// else the number found.
int ombrel_walk_shape(const uint8_t* oam, const ombrel_shape& shape, int x, int y, const ombrel_search& s,
                      ombrel_match* m);
// Anchor sprite a tried at each cell of the shape in order (its tile and
// masked attribute must fit the cell); the first placement that finds at
// least s.need sprites is written to m (x, y and claimed; all else 0).
bool ombrel_place_shape(const uint8_t* oam, int a, const ombrel_shape& shape, const ombrel_search& s,
                        ombrel_match* m);
