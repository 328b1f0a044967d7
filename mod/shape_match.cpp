// The recognisers built on small sets of cells: each tries its anchors in
// a fixed order and returns the first group with enough sprites found,
// except the swirl, which keeps the best of all.
#include "match_cells.h"
#include "recognisers.h"

namespace {

constexpr int FLIP_H = 0x40, FLIP_V = 0x80, FLIPS = 0xC0;

// Cells are given row by row: top left, top right, bottom left, bottom right.
constexpr ombrel_shape grid2(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3, uint8_t a0, uint8_t a1, uint8_t a2,
                             uint8_t a3) {
    const uint8_t tiles[4] = {t0, t1, t2, t3}, attributes[4] = {a0, a1, a2, a3};
    return ombrel_grid(2, 2, tiles, attributes);
}

// One tile in all four quadrants, flipped so the group is symmetric.
constexpr ombrel_shape mirrored_four(uint8_t tile, uint8_t attribute) {
    // The flips are ORed in, so the attribute has to come without them, or quadrants would no
    // longer mirror each other.
    return grid2(tile, tile, tile, tile, attribute, uint8_t(attribute | FLIP_H), uint8_t(attribute | FLIP_V),
                 uint8_t(attribute | FLIPS));
}

constexpr ombrel_shape plain4(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3, uint8_t attribute) {
    return grid2(t0, t1, t2, t3, attribute, attribute, attribute, attribute);
}

// The leading numbers are the cell count and the largest dx and dy, both zero for a lone cell.
constexpr ombrel_shape single(uint8_t tile) { return {1, 0, 0, {{0, 0, tile, 0}}}; }

// A lone tile must be there itself; larger shapes ask for two sprites, so a partly missing group
// can still qualify.
int need_for(const ombrel_shape& shape) { return shape.count == 1 ? 1 : 2; }

// Leaves both switches off; the pod and blue orb matchers write their rules out because each turns
// one of them on.
ombrel_search search(int mask, int max_y, int need) { return {mask, max_y, need, 0, false, false}; }

bool palette_is(const ombrel_oam_sprite& s, int palette) { return (s.attribute & 3) == palette; }

// Anchors in OAM order, then the shapes in order: the first placement
// with enough sprites; `variant` is the shape's index.
bool anchors_then_shapes(const uint8_t* oam, const ombrel_shape* shapes, int count, int mask, int max_y,
                         int palette, ombrel_match* out) {
    // The anchor loop is the outer one, so an earlier sprite that fits a late shape beats a later
    // sprite that fits an early one.
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        if (s.y > max_y || !palette_is(s, palette)) continue;
        for (int v = 0; v < count; v++)
            if (ombrel_place_shape(oam, a, shapes[v], search(mask, max_y, need_for(shapes[v])), out)) {
                out->variant = v;
                return true;
            }
    }
    *out = {};
    return false;
}

// A vertical column of one tile: up from the anchor while a sprite stands
// exactly 8 lines higher, then counted down from that top while the next
// top line is at most 207.
bool column(const uint8_t* oam, int tile, int attribute, int mask, int x, int top, ombrel_match* out) {
    // OAM Y is the drawn line minus one, hence top - 9 for the sprite 8 lines higher: from top 100
    // it looks for Y 91 and moves top to 92.
    ombrel_search s = search(mask, OMBREL_BAND_SHORT, 1);
    while (ombrel_find_sprite(oam, x, top - 9, tile, attribute, s) >= 0) top -= 8;
    if (top > OMBREL_BAND_SHORT + 1) return false;
    *out = {};
    out->x = x;
    out->y = top;
    for (int line = top; line <= OMBREL_BAND_SHORT + 1; line += 8) {
        int i = ombrel_find_sprite(oam, x, line - 1, tile, attribute, s);
        if (i < 0) break;
        out->claimed[i] = 1;
        out->variant++;
    }
    return out->variant >= 1;
}

bool first_column(const uint8_t* oam, int tile, bool (*anchor_ok)(int attribute), int mask, ombrel_match* out) {
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        // The column is searched with the anchor's own attribute, so sprites that differ from it
        // in the masked bits do not extend the column.
        if (s.y > OMBREL_BAND_SHORT || s.tile != tile || !anchor_ok(s.attribute)) continue;
        if (column(oam, tile, s.attribute, mask, s.x, s.y + 1, out)) return true;
    }
    *out = {};
    return false;
}

// Pods: the spindle (pass A), a 2x2 of tile 0x83 over 0x84; else a pod of
// four tiles from 0x85 or 0x89, mirrored as a whole.
constexpr ombrel_shape SPINDLE = grid2(0x83, 0x83, 0x84, 0x84, 0, FLIP_H, 0, FLIP_H);

// Palette 0, in front of the background and not flipped vertically; the horizontal flip is left
// open because it selects the mirrored pod.
bool pod_anchor(const ombrel_oam_sprite& s) { return s.y <= OMBREL_BAND_TALL && (s.attribute & 0xA3) == 0; }

bool pod_pass(const uint8_t* oam, bool spindle, ombrel_match* out) {
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        if (!pod_anchor(s)) continue;
        int h = (s.attribute & FLIP_H) ? 1 : 0;
        ombrel_search rule = {0xE3, OMBREL_BAND_TALL, 1, 0, true, false};
        if (spindle) {
            if (s.tile != 0x83 && s.tile != 0x84) continue;
            if (!ombrel_place_shape(oam, a, SPINDLE, rule, out)) continue;
            // Variants 0 and 1 belong to the two four-tile pods, so the spindle takes 2.
            out->variant = 2;
            return true;
        }
        if (s.tile < 0x85 || s.tile > 0x8C) continue;
        // Finds the first tile of the anchor's set of four: 0x8A is 5 past 0x85, so the base is
        // 0x89 and the variant 1.
        int base = 0x85 + 4 * ((s.tile - 0x85) / 4);
        uint8_t attribute = uint8_t(h * FLIP_H);
        ombrel_shape pod = plain4(uint8_t(base), uint8_t(base + 1), uint8_t(base + 2), uint8_t(base + 3), attribute);
        // A mirrored pod needs both parts: the flip bit in each cell's attribute and the mirrored
        // placement of the cells.
        rule.mirror = h;
        if (!ombrel_place_shape(oam, a, pod, rule, out)) continue;
        out->variant = (s.tile - 0x85) / 4;
        out->flag = uint8_t(h);
        return true;
    }
    *out = {};
    return false;
}

// Guardians: variants 0 and 1 (also upside down), 2 and 3.
constexpr ombrel_shape GUARDIAN_SHAPES[4][2] = {
    {grid2(0xB6, 0xB6, 0xB7, 0xB7, 0x23, 0x63, 0x23, 0x63), grid2(0xB7, 0xB7, 0xB6, 0xB6, 0xA3, 0xE3, 0xA3, 0xE3)},
    {grid2(0xBA, 0xBA, 0xB7, 0xB7, 0x23, 0x63, 0x23, 0x63), grid2(0xB7, 0xB7, 0xBA, 0xBA, 0xA3, 0xE3, 0xA3, 0xE3)},
    {mirrored_four(0xBC, 0x23), {}},
    {plain4(0xA0, 0xA1, 0xA2, 0xA3, 0x03), {}},
};

// The zero attributes are replaced by the anchor's when matching. Shapes 4 and 5 are shapes 2 and
// 3 with the top right and bottom left tiles exchanged.
constexpr ombrel_shape GREEN_ORB_SHAPES[6] = {
    {16, 24, 24, {{0, 0, 0x84, 0}, {8, 0, 0x85, 0}, {16, 0, 0x86, 0}, {24, 0, 0x87, 0},
                  {0, 8, 0x88, 0}, {8, 8, 0x89, 0}, {16, 8, 0x8A, 0}, {24, 8, 0x8B, 0},
                  {0, 16, 0x8C, 0}, {8, 16, 0x8D, 0}, {16, 16, 0x8E, 0}, {24, 16, 0x8F, 0},
                  {0, 24, 0x90, 0}, {8, 24, 0x91, 0}, {16, 24, 0x92, 0}, {24, 24, 0x93, 0}}},
    {16, 24, 24, {{0, 0, 0x94, 0}, {8, 0, 0x95, 0}, {16, 0, 0x86, 0}, {24, 0, 0x96, 0},
                  {0, 8, 0x97, 0}, {8, 8, 0x98, 0}, {16, 8, 0x99, 0}, {24, 8, 0x9A, 0},
                  {0, 16, 0x9B, 0}, {8, 16, 0x9C, 0}, {16, 16, 0x9D, 0}, {24, 16, 0x9E, 0},
                  {0, 24, 0x9F, 0}, {8, 24, 0xA7, 0}, {16, 24, 0xA8, 0}, {24, 24, 0xA9, 0}}},
    plain4(0xD5, 0xD6, 0xD7, 0xD8, 0),
    plain4(0xD9, 0xDA, 0xDB, 0xDC, 0),
    plain4(0xD5, 0xD7, 0xD6, 0xD8, 0),
    plain4(0xD9, 0xDB, 0xDA, 0xDC, 0),
};

// The blue orb's 2x2 (palettes 0-2) and the power-up sprite that may sit
// inside it.
constexpr ombrel_shape BLUE_ORB = grid2(0x56, 0x5A, 0x5A, 0x5A, 0x00, 0x00, 0xC0, 0x80);
constexpr int POWERUP_TILE = 0x5B;

// Swirls: square shapes of consecutive tiles.
struct swirl_shape {
    int side;
    uint8_t base;
};
// The tile ranges follow each other without overlap (0x20, 0x21-0x24, 0x25-0x2D, 0x2E-0x36), so a
// tile belongs to one swirl at most.
constexpr swirl_shape SWIRLS[4] = {{1, 0x20}, {2, 0x21}, {3, 0x25}, {3, 0x2E}};

// Upper and lower tiles pair up by index, and the index becomes the variant.
constexpr uint8_t EYE_UPPER[5] = {0xFB, 0xFD, 0xFF, 0xC1, 0xC3};
constexpr uint8_t EYE_LOWER[5] = {0xFC, 0xFE, 0xC0, 0xC2, 0xC4};

// Three cells on top and two centred below, hence the 4 pixel shift. Only the lower tile depends
// on r, and the two rows use different palettes.
constexpr ombrel_shape turret(int r) {
    uint8_t low = uint8_t(0xC8 + r);
    return {5, 16, 8,
            {{0, 0, 0xC6, 0x01}, {8, 0, 0xC7, 0x01}, {16, 0, 0xC6, 0x41}, {4, 8, low, 0x02}, {12, 8, low, 0x42}}};
}
constexpr ombrel_shape TURRETS[2] = {turret(0), turret(1)};

// The first serpent's lower row is its upper row flipped vertically.
constexpr ombrel_shape SERPENTS[3] = {
    {6, 16, 8, {{0, 0, 0xB0, 0}, {8, 0, 0xB1, 0}, {16, 0, 0xB2, 0}, {0, 8, 0xB0, 0x80}, {8, 8, 0xB1, 0x80},
                {16, 8, 0xB2, 0x80}}},
    mirrored_four(0xB4, 0),
    mirrored_four(0xB5, 0),
};

// Shapes 4 and 5 are shapes 2 and 3 turned by 180 degrees: the tile order is reversed and both
// flips are set.
constexpr ombrel_shape BURSTS[9] = {
    single(0x7D),
    mirrored_four(0x7E, 0),
    plain4(0x7F, 0x70, 0x71, 0x72, 0),
    plain4(0x73, 0x74, 0x75, 0x76, 0),
    plain4(0x72, 0x71, 0x70, 0x7F, FLIPS),
    plain4(0x76, 0x75, 0x74, 0x73, FLIPS),
    plain4(0x77, 0x78, 0x79, 0x7A, 0),
    single(0x7B),
    single(0x7C),
};

}  // namespace

bool ombrel_match_pod(const uint8_t* oam, ombrel_match* out) {
    // The spindle pass covers the whole OAM first, so a spindle wins even over a pod whose sprites
    // have lower indices.
    return pod_pass(oam, true, out) || pod_pass(oam, false, out);
}

bool ombrel_match_guardian(const uint8_t* oam, ombrel_match* out) {
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        if (s.y > OMBREL_BAND_TALL || !palette_is(s, 3)) continue;
        for (int v = 0; v < 4; v++)
            for (int down = 0; down < 2; down++) {
                const ombrel_shape& shape = GUARDIAN_SHAPES[v][down];
                // Variants 2 and 3 have no upside-down form; their second entry is empty and must
                // not be placed.
                if (shape.count == 0) continue;
                if (!ombrel_place_shape(oam, a, shape, search(0xE3, OMBREL_BAND_TALL, 2), out)) continue;
                // Variants 0 and 1 share the 0xB7 pair, so where that pair alone is enough,
                // variant 0 is reported.
                out->variant = v;
                out->flag = uint8_t(down);
                return true;
            }
    }
    *out = {};
    return false;
}

bool ombrel_match_green_orb(const uint8_t* oam, ombrel_match* out) {
    // Here the shape loop is the outer one: a lower variant anywhere in the OAM is preferred to a
    // higher one at an earlier anchor.
    for (int v = 0; v < 6; v++)
        for (int a = 0; a < OMBREL_SPRITES; a++) {
            ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
            if (s.y > OMBREL_BAND_SHORT || !palette_is(s, 3)) continue;
            // A copy, because the attributes are filled in per anchor and the table is constant.
            ombrel_shape shape = GREEN_ORB_SHAPES[v];
            for (int l = 0; l < shape.count; l++) shape.cells[l].attribute = uint8_t(s.attribute);
            // The full mask fits because the cells carry the anchor's exact attribute, palette and
            // flips included.
            ombrel_search rule = search(0xFF, OMBREL_BAND_SHORT, 1);
            // Bit 0 mirrors horizontally and bit 1 vertically, so attribute 0xC3 gives 3 and turns
            // the whole group round.
            rule.mirror = (s.attribute & FLIP_H ? 1 : 0) | (s.attribute & FLIP_V ? 2 : 0);
            if (!ombrel_place_shape(oam, a, shape, rule, out)) continue;
            out->variant = v;
            out->player = s.attribute;
            out->flag = s.attribute & FLIP_H ? 1 : 0;
            return true;
        }
    *out = {};
    return false;
}

bool ombrel_match_blue_orb(const uint8_t* oam, ombrel_match* out) {
    // The mask leaves out the palette bits because palettes 0 to 2 are all accepted; the anchor's
    // palette is reported in player.
    ombrel_search rule = {0xE0, OMBREL_BAND_SHORT, 2, 0, false, true};
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        if (s.y > OMBREL_BAND_SHORT || palette_is(s, 3)) continue;
        if (!ombrel_place_shape(oam, a, BLUE_ORB, rule, out)) continue;
        out->player = s.attribute & 3;
        for (int i = 0; i < OMBREL_SPRITES; i++) {
            ombrel_oam_sprite p = ombrel_sprite_at(oam, i);
            bool fits = p.tile == POWERUP_TILE && p.attribute < 0x20 && !palette_is(p, 3);
            if (p.y > OMBREL_BAND_SHORT || !fits) continue;
            if (p.x != out->x + 4 || p.y != out->y + 3) continue;
            out->variant = 1;
            out->claimed[i] = 1;
            // One power-up at most is claimed; the orb counts as found without it.
            break;
        }
        return true;
    }
    *out = {};
    return false;
}

bool ombrel_match_flash(const uint8_t* oam, ombrel_match* out) {
    // Palette 2 in front of the background, with or without horizontal flip but never flipped
    // vertically.
    auto anchor = [](int attribute) { return (attribute & 0xE3) == 0x02 || (attribute & 0xE3) == 0x42; };
    if (!first_column(oam, 0x5F, anchor, 0xE3, out)) return false;
    out->player = 2;
    return true;
}

bool ombrel_match_flight_flash(const uint8_t* oam, ombrel_match* out) {
    // Mask 0xE1 drops the upper palette bit, so palettes 0 and 2 both pass, and a column may mix
    // them.
    auto anchor = [](int attribute) { return (attribute & 0xE1) == 0; };
    return first_column(oam, 0x53, anchor, 0xE1, out);
}

bool ombrel_match_swirl(const uint8_t* oam, ombrel_match* out) {
    *out = {};
    int best = 0;
    for (int v = 0; v < 4; v++)
        for (int rotated = 0; rotated < 2; rotated++) {
            const swirl_shape& w = SWIRLS[v];
            int attribute = rotated ? 0xC3 : 0x03;
            // No minimum is asked of the search, since the rows are counted below.
            ombrel_search rule = search(0xE3, OMBREL_BAND_SHORT, 0);
            for (int a = 0; a < OMBREL_SPRITES; a++) {
                ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
                int cell = s.tile - w.base;
                if (s.y > OMBREL_BAND_SHORT || (s.attribute & 0xE3) != attribute) continue;
                if (cell < 0 || cell >= w.side * w.side) continue;
                int last = w.side - 1;
                // Works back from the anchor's tile to the group's origin. In the 3x3 from 0x25,
                // tile 0x2A is cell 5: column 2, row 1. At X 100, Y 79 this puts the origin at
                // (84, 72). Rotated, the same tile lies in column 0.
                int dc = rotated ? last - cell % w.side : cell % w.side;
                int dr = rotated ? last - cell / w.side : cell / w.side;
                ombrel_match c = {};
                c.variant = v;
                c.flag = uint8_t(rotated);
                c.x = s.x - 8 * dc;
                c.y = s.y + 1 - 8 * dr;
                // Rows complete or, after the first, empty, with no finds after an empty row.
                int found = 0;
                bool empty_seen = false, ok = true;
                for (int r = 0; r < w.side && ok; r++) {
                    int row_found = 0, row_missing = 0;
                    for (int col = 0; col < w.side; col++) {
                        int x = c.x + 8 * (rotated ? last - col : col);
                        int y = c.y - 1 + 8 * (rotated ? last - r : r);
                        // A cell off the screen counts neither as found nor as missing, so a swirl
                        // cut by the edge can still have complete rows.
                        if (ombrel_off_screen(x, y, OMBREL_BAND_SHORT)) continue;
                        int i = ombrel_find_sprite(oam, x, y, w.base + r * w.side + col, attribute, rule);
                        if (i < 0) {
                            row_missing++;
                            continue;
                        }
                        c.claimed[i] = 1;
                        row_found++;
                    }
                    // Rows go in tile order, so a rotated swirl starts with its bottom row. Finds
                    // of 3, 3, 0 pass with 6 sprites; 3, 0, 3 and 3, 2, 0 fail when the other
                    // cells are on the screen.
                    if (row_found > 0 && (empty_seen || row_missing > 0)) ok = false;
                    if (row_found == 0 && row_missing > 0) {
                        if (r == 0) ok = false;
                        empty_seen = true;
                    }
                    found += row_found;
                }
                // At least one side's worth of sprites is required, even when the edge cuts the
                // group. The strict comparison leaves a tie with the earlier shape, then the
                // unrotated form, then the earlier anchor.
                if (ok && found >= w.side && found > best) {
                    *out = c;
                    best = found;
                }
            }
        }
    return best > 0;
}

bool ombrel_match_death_halo(const uint8_t* oam, ombrel_match* out) {
    ombrel_search rule = search(0xE3, OMBREL_BAND_SHORT, 1);
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        int masked = s.attribute & 0xE3;
        if (s.y > OMBREL_BAND_SHORT || s.tile != 0x5E || (masked != 0x02 && masked != 0x42)) continue;
        *out = {};
        // Either half may be the anchor; from the right half the origin lies 8 columns to the
        // left.
        out->x = masked == 0x42 ? s.x - 8 : s.x;
        out->y = s.y + 1;
        out->player = 2;
        // A half beyond the screen edge is not required. A right half at X 4 gives origin -4, so
        // it is accepted alone; an origin of 248 or more needs only the left half.
        bool need_left = out->x >= 0, need_right = out->x < 248;
        int left = need_left ? ombrel_find_sprite(oam, out->x, s.y, 0x5E, 0x02, rule) : -1;
        int right = need_right ? ombrel_find_sprite(oam, out->x + 8, s.y, 0x5E, 0x42, rule) : -1;
        if ((need_left && left < 0) || (need_right && right < 0)) continue;
        if (left >= 0) out->claimed[left] = 1;
        if (right >= 0) out->claimed[right] = 1;
        return true;
    }
    *out = {};
    return false;
}

bool ombrel_match_chamber_eyes(const uint8_t* oam, ombrel_match* out) {
    for (int f = 0; f < 5; f++) {
        ombrel_shape eyes = grid2(EYE_UPPER[f], EYE_UPPER[f], EYE_LOWER[f], EYE_LOWER[f], 0, FLIP_H, 0, FLIP_H);
        for (int a = 0; a < OMBREL_SPRITES; a++) {
            // The anchor's palette is not tested here; the search mask keeps the palette bits for
            // the comparison with the cells.
            if (oam[4 * a] > OMBREL_BAND_SHORT) continue;
            if (!ombrel_place_shape(oam, a, eyes, search(0xE3, OMBREL_BAND_SHORT, 2), out)) continue;
            out->variant = f;
            return true;
        }
    }
    *out = {};
    return false;
}

bool ombrel_match_turret(const uint8_t* oam, ombrel_match* out) {
    // Both turrets have the same top row, so if that row alone is enough, variant 0 is reported.
    for (int r = 0; r < 2; r++)
        for (int a = 0; a < OMBREL_SPRITES; a++) {
            if (oam[4 * a] > OMBREL_BAND_SHORT) continue;
            if (!ombrel_place_shape(oam, a, TURRETS[r], search(0xE3, OMBREL_BAND_SHORT, 2), out)) continue;
            out->variant = r;
            return true;
        }
    *out = {};
    return false;
}

bool ombrel_match_serpent(const uint8_t* oam, ombrel_match* out) {
    return anchors_then_shapes(oam, SERPENTS, 3, 0xE3, OMBREL_BAND_SHORT, 0, out);
}

bool ombrel_match_burst(const uint8_t* oam, ombrel_match* out) {
    // Mask 0xE3 keeps the flip bits, which tell shapes 2 and 4, and likewise 3 and 5, apart
    // although they use the same tiles.
    return anchors_then_shapes(oam, BURSTS, 9, 0xE3, OMBREL_BAND_SHORT, 0, out);
}
