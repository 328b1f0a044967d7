/*
 * Turns raw OAM bytes into matched sprite groups. ombrel_place_shape derives an origin from one
 * anchor sprite; ombrel_walk_shape then looks up the shape's on-screen cells through
 * ombrel_find_sprite and marks the hits in the match. Handing those marks to ombrel_hide_group
 * makes the next search of the same working copy pass over them. No state is kept between calls.
 */
#include "match_cells.h"

int ombrel_find_sprite(const uint8_t* oam, int x, int y, int tile, int attribute, const ombrel_search& s) {
    for (int i = 0; i < OMBREL_SPRITES; i++) {
        const uint8_t* o = oam + 4 * i;
        if (o[0] > s.max_y || (s.palette_0_2 && (o[2] & 3) == 3)) continue;
        if (o[0] == y && o[3] == x && o[1] == tile && (o[2] & s.mask) == (attribute & s.mask)) return i;
    }
    return -1;
}

void ombrel_hide_group(uint8_t* oam, const uint8_t* group, uint8_t* mark) {
    for (int i = 0; i < OMBREL_SPRITES; i++) {
        if (!group[i]) continue;
        oam[4 * i] = OMBREL_HIDDEN_Y;
        if (mark) mark[i] = 1;
    }
}

int ombrel_lowest_sprite(const uint8_t* group) {
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (group[i]) return i;
    return OMBREL_SPRITES;
}

namespace {

// Ignores tile, attribute and palette, so a sprite that ombrel_find_sprite turned down still
// counts as standing there.
bool place_taken(const uint8_t* oam, int x, int y, int max_y) {
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (oam[4 * i] <= max_y && oam[4 * i] == y && oam[4 * i + 3] == x) return true;
    return false;
}

int cell_dx(const ombrel_shape& shape, const ombrel_cell& c, int mirror) {
    return mirror & 1 ? shape.width - c.dx : c.dx;
}

int cell_dy(const ombrel_shape& shape, const ombrel_cell& c, int mirror) {
    return mirror & 2 ? shape.height - c.dy : c.dy;
}

}  // namespace

int ombrel_walk_shape(const uint8_t* oam, const ombrel_shape& shape, int x, int y, const ombrel_search& s,
                      ombrel_match* m) {
    int found = 0;
    for (int l = 0; l < shape.count; l++) {
        const ombrel_cell& c = shape.cells[l];
        int cx = x + cell_dx(shape, c, s.mirror), cy = y - 1 + cell_dy(shape, c, s.mirror);
        if (ombrel_off_screen(cx, cy, s.max_y)) continue;
        int i = ombrel_find_sprite(oam, cx, cy, c.tile, c.attribute, s);
        if (i < 0) {
            if (s.lenient && !place_taken(oam, cx, cy, s.max_y)) continue;
            // Marks from earlier cells stay in m; ombrel_place_shape clears them before each try
            // and after the last.
            return -1;
        }
        m->claimed[i] = 1;
        found++;
    }
    return found;
}

bool ombrel_place_shape(const uint8_t* oam, int a, const ombrel_shape& shape, const ombrel_search& s,
                        ombrel_match* m) {
    ombrel_oam_sprite p = ombrel_sprite_at(oam, a);
    for (int l = 0; l < shape.count; l++) {
        const ombrel_cell& c = shape.cells[l];
        if (p.tile != c.tile || (p.attribute & s.mask) != (c.attribute & s.mask)) continue;
        *m = {};
        // An anchor at x 100 in a cell with dx 8 puts the origin at 92. OAM Y is one less than the
        // top line, so Y 49 with dy 0 gives y 50.
        m->x = p.x - cell_dx(shape, c, s.mirror);
        m->y = p.y + 1 - cell_dy(shape, c, s.mirror);
        if (ombrel_walk_shape(oam, shape, m->x, m->y, s, m) >= s.need) return true;
    }
    *m = {};
    return false;
}
