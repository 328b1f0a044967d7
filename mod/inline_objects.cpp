/*
 * Turns loose 8x8 sprites of the frame's OAM into object records. A finder takes an anchor tile,
 * derives the group's top-left corner from it and checks the cells around it, often through walk
 * and first_at, which collect the hits in a scratch array. Once enough cells are found, append or
 * append_small stores the record and copies the scratch marks into ombrel_claimed. These claims
 * are shared between the steps: a later step that asks for unclaimed sprites passes over those
 * already taken, so the order of calls decides who gets a tile two steps accept.
 */
#include "inline_objects.h"

#include <algorithm>

#include "assets.h"
#include "match_cells.h"
#include "picture_source.h"
#include "snapshot.h"
#include "sprite_lists.h"

namespace {

// Bits 6 and 7 of an OAM attribute. They are added to a palette number to form expected values, so
// 0x43 is palette 3 mirrored left to right.
constexpr int FLIP_H = 0x40, FLIP_V = 0x80;
// The largest OAM Y a sprite may have and still count; sprites below it are passed over as anchors
// and as cells.
constexpr int BAND = OMBREL_BAND_TALL, SHORT = OMBREL_BAND_SHORT;

ombrel_oam_sprite sprite(int i) { return ombrel_sprite_at(ombrel_picture.oam(), i); }
// Asked at the moment of use, because claims grow while a finder's loop runs: a sprite taken with
// an earlier anchor's group must not start a group of its own.
bool unclaimed(int i) { return ombrel_claimed[i] == 0; }
int palette(const ombrel_oam_sprite& s) { return s.attribute & 3; }
// Gives 0 or 1 rather than the bit itself, so that 8 * h moves a position by one cell.
int flip_h(const ombrel_oam_sprite& s) { return s.attribute & FLIP_H ? 1 : 0; }
int flip_v(const ombrel_oam_sprite& s) { return s.attribute & FLIP_V ? 1 : 0; }

// OAM Y is one less than the picture line where the sprite's top row shows, hence the - 1 and + 1
// between places and record positions. Either value may lie outside the picture when the anchor is
// near an edge.
struct place {
    int x, y;  // column and OAM Y
};

// The first sprite in OAM order with Y <= max_y at (x, y), unclaimed
// unless any_claim, for which fits(sprite) holds; or -1.
template <typename Fits>
int first_at(place p, int max_y, bool any_claim, Fits fits) {
    for (int i = 0; i < OMBREL_SPRITES; i++) {
        ombrel_oam_sprite s = sprite(i);
        if (s.y > max_y || s.x != p.x || s.y != p.y || (!any_claim && !unclaimed(i))) continue;
        // A misfit at the right place does not end the search: two sprites can share a spot, and
        // the later one may be the one wanted.
        if (fits(s)) return i;
    }
    return -1;
}

// Cells 0 .. cells - 1 at place_of(k), each fitting fits(k, sprite); an
// on-screen cell without its sprite ends the walk with -1, else the
// number found (marked in claimed).
template <typename Place, typename Fits>
int walk(int cells, int max_y, bool any_claim, Place place_of, Fits fits, uint8_t* claimed) {
    int found = 0;
    for (int k = 0; k < cells; k++) {
        place p = place_of(k);
        // A cell outside the picture is neither required nor counted, so a group cut by the edge
        // still matches with fewer sprites. The callers' minimum count keeps one leftover sprite
        // from passing as a group.
        if (ombrel_off_screen(p.x, p.y, max_y)) continue;
        int i = first_at(p, max_y, any_claim, [&](const ombrel_oam_sprite& s) { return fits(k, s); });
        // Marks of earlier cells stay in claimed on this exit, so a caller must test the result
        // before it uses the array.
        if (i < 0) return -1;
        claimed[i] = 1;
        found++;
    }
    return found;
}

void claim_all(const uint8_t* claimed) {
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (claimed[i]) ombrel_claimed[i] = 1;
}

// The list must have room for one more record: the count is advanced here without a test, and the
// finders' loop conditions provide the room.
void append(ombrel_match* list, int32_t* count, const ombrel_match& m) {
    list[(*count)++] = m;
    claim_all(m.claimed);
}

// A small record keeps the lowest claimed sprite index instead of the whole set; the drawing uses
// that index as the object's priority.
void append_small(ombrel_small_object* list, int32_t* count, int x, int y, int frame, const uint8_t* claimed) {
    list[(*count)++] = {x, y, frame, ombrel_lowest_sprite(claimed)};
    claim_all(claimed);
}

// Two-column groups: cell k in column k & 1 (mirrored when h), row k / 2.
auto two_columns(int x, int y, int h = 0) {
    // Captured by value, since the returned function outlives these parameters. With x = 100, y =
    // 50 and h = 1, cell 0 is at column 108, OAM Y 49, and cell 3 at column 100, OAM Y 57.
    return [=](int k) { return place{x + 8 * ((k & 1) ^ h), y - 1 + 8 * (k / 2)}; };
}

// Treasures: 2x2 chests, one row of four quadrant tiles per look; a row's
// kind and the alternate row whose tiles may stand in for its own.
constexpr uint8_t TREASURE_ROWS[7][4] = {{0x8A, 0x8B, 0x8C, 0x8D}, {0x96, 0x97, 0x98, 0x99}, {0x9E, 0x9F, 0x80, 0x81},
                                         {0x92, 0x93, 0x94, 0x95}, {0x8E, 0x8F, 0x90, 0x91}, {0x9A, 0x9B, 0x9C, 0x9D},
                                         {0x82, 0x83, 0x84, 0x85}};
constexpr int TREASURE_KIND[7] = {0, 1, 2, 3, 0, 1, 2};
// Paired rows have the same kind, so a chest may mix tiles from both and still be one record. Row
// 3 has no partner, hence -1.
constexpr int TREASURE_ALTERNATE[7] = {4, 5, 6, -1, 0, 1, 2};

// Any of the four quadrants can be the anchor, so a chest is found even when its first tile is off
// the screen. Tile 0x8D at column 108, OAM Y 57 is quadrant 3 of row 0: the corner becomes x = 108
// - 8 = 100 and y = 57 + 1 - 8 = 50.
void treasure_anchor(const ombrel_oam_sprite& a) {
    for (int r = 0; r < 7; r++)
        for (int q = 0; q < 4 && ombrel_treasure_count < ombrel_treasures_capacity; q++) {
            // No tile stands twice in the table, so an anchor gets past this test for at most one
            // row and quadrant.
            if (a.tile != TREASURE_ROWS[r][q]) continue;
            ombrel_match m = {};
            m.variant = TREASURE_KIND[r];
            m.x = a.x - 8 * (q & 1);
            m.y = a.y + 1 - 8 * (q / 2);
            int alt = TREASURE_ALTERNATE[r];
            auto fits = [&](int c, const ombrel_oam_sprite& s) {
                bool tile = s.tile == TREASURE_ROWS[r][c] || (alt >= 0 && s.tile == TREASURE_ROWS[alt][c]);
                return tile && palette(s) == palette(a);
            };
            if (walk(4, BAND, false, two_columns(m.x, m.y), fits, m.claimed) >= 2)
                append(ombrel_treasures, &ombrel_treasure_count, m);
        }
}

// Flying masks, forms 0 and 1: a 3x3 grid whose middle column holds the
// odd tiles and whose right column mirrors the left.
void flying_mask_grid(const ombrel_oam_sprite& a, int form) {
    // The anchor is the middle cell of the top row, base + 1, which is why the grid starts 8
    // pixels to its left. Form 0 expects 0x97, 0x98, 0x97 in the top row and 0x99, 0x9A, 0x99 in
    // the next.
    int base = form == 0 ? 0x97 : 0x9D;
    ombrel_match m = {};
    m.variant = form;
    m.x = a.x - 8;
    m.y = a.y + 1;
    // For these records player holds the palette number.
    m.player = palette(a);
    auto place_of = [&](int k) { return place{m.x + 8 * (k % 3), m.y - 1 + 8 * (k / 3)}; };
    auto fits = [&](int k, const ombrel_oam_sprite& s) {
        int col = k % 3;
        int tile = base + 2 * (k / 3) + (col == 1 ? 1 : 0);
        int attribute = palette(a) + (col == 2 ? FLIP_H : 0);
        // 0xC3 keeps both flips and the palette and leaves out bit 5, so it does not matter
        // whether the sprite lies behind the background.
        return s.tile == tile && (s.attribute & 0xC3) == attribute;
    };
    if (walk(9, BAND, false, place_of, fits, m.claimed) >= 3) append(ombrel_flying_masks, &ombrel_flying_mask_count, m);
}

// Form 2: two columns of tiles 0x37-0x3C in palette 3.
void flying_mask_column(const ombrel_oam_sprite& a) {
    int h = flip_h(a);
    ombrel_match m = {};
    m.variant = 2;
    // Mirrored, cell 0 stands in the right column, so the group starts one cell left of the
    // anchor. An anchor at 108 gives x = 100, and tile 0x38 is then expected at 100.
    m.x = a.x - 8 * h;
    m.y = a.y + 1;
    m.player = 3;
    m.flag = uint8_t(h);
    auto fits = [&](int k, const ombrel_oam_sprite& s) {
        return s.tile == 0x37 + k && (s.attribute & 0xC3) == 0x03 + FLIP_H * h;
    };
    if (walk(6, BAND, false, two_columns(m.x, m.y, h), fits, m.claimed) >= 2)
        append(ombrel_flying_masks, &ombrel_flying_mask_count, m);
}

// Spring jumpers: three forms of two columns, tiles and attributes by cell.
struct jumper_cell {
    int tile, attribute;
};

// Two, three and four rows for forms 0 to 2. The drawing takes its height, 16 * variant + 32
// canvas pixels, from the same progression.
int jumper_rows(int form) { return form + 2; }

// Gives the upright group. Form 0 repeats its row flipped vertically; form 1 ends in one tile used
// twice, the right one mirrored; form 2 is its own upper half flipped below. Its cell 7, at the
// bottom right, is tile 0xEB with 0x43 + 0x80 = 0xC3.
jumper_cell jumper(int form, int k) {
    int col = k & 1, row = k / 2;
    if (form == 0) return {0xE4 + col, row == 1 ? 0x83 : 0x03};
    if (form == 1) return {row < 2 ? 0xE6 + k : 0xEA, row == 2 && col == 1 ? 0x43 : 0x03};
    bool end = row == 0 || row == 3;
    return {end ? 0xEB : 0xEC + col, (end && col == 1 ? 0x43 : 0x03) + (row >= 2 ? 0x80 : 0)};
}

int jumper_form(int tile) {
    if (tile >= 0xE4 && tile <= 0xE5) return 0;
    if (tile >= 0xE6 && tile <= 0xEA) return 1;
    if (tile >= 0xEB && tile <= 0xED) return 2;
    return -1;
}

// True when a group was listed from anchor a.
bool jumper_anchor(const ombrel_oam_sprite& a, int form) {
    int rows = jumper_rows(form);
    // Upright is tried first. Forms 0 and 2 look the same upside down, so the first pass already
    // takes them and flag 1 can come only from form 1.
    for (int upside_down = 0; upside_down < 2; upside_down++) {
        // Cells keep their upright numbers and just move: upside down, cell 4 of form 1 goes from
        // row 2 to row 0.
        auto drawn_row = [&](int k) { return upside_down ? rows - 1 - k / 2 : k / 2; };
        auto expected = [&](int k) {
            jumper_cell c = jumper(form, k);
            return jumper_cell{c.tile, upside_down ? c.attribute ^ FLIP_V : c.attribute};
        };
        for (int l = 0; l < 2 * rows; l++) {
            jumper_cell e = expected(l);
            // The tile alone does not fix the cell: 0xE4 stands in both rows of form 0 and the
            // flip tells which. Should a candidate cell fail in walk, the loop goes on to the
            // next.
            if (e.tile != a.tile || e.attribute != (a.attribute & 0xE3)) continue;
            ombrel_match m = {};
            m.variant = form;
            m.x = a.x - 8 * (l & 1);
            m.y = a.y + 1 - 8 * drawn_row(l);
            m.flag = uint8_t(upside_down);
            auto place_of = [&](int k) { return place{m.x + 8 * (k & 1), m.y - 1 + 8 * drawn_row(k)}; };
            auto fits = [&](int k, const ombrel_oam_sprite& s) {
                jumper_cell c = expected(k);
                return s.tile == c.tile && (s.attribute & 0xE3) == c.attribute;
            };
            if (walk(2 * rows, SHORT, false, place_of, fits, m.claimed) >= 2) {
                append(ombrel_spring_jumpers, &ombrel_spring_jumper_count, m);
                return true;
            }
        }
    }
    return false;
}

// Shots: one sprite each, by kind: tile, the attribute it needs under a
// mask, and the art and fingerprint that permit it.
struct shot_kind {
    // The mask decides what is left open: 0xE3 fixes palette, flips and background bit, while 0xA3
    // drops bit 6, so kinds 2 and 3 fit mirrored or not.
    int tile, mask, attribute;
    bool flight;  // else ground
    const ombrel_image* art;
    int fingerprint_tile;
    uint32_t fingerprint;
};

// An entry's index is stored as the record's frame and picks the matching entry in the drawing's
// own table, so the two orders must stay alike. The split between entries 3 and 4 is the one
// ombrel_find_shots makes.
const shot_kind SHOT_KINDS[8] = {
    {0xFE, 0xE3, 0x00, true, &ombrel_art_pellet, 254, 0xFBB582E5},
    {0x3D, 0xE3, 0x00, true, &ombrel_art_shot, 61, 0xEAFFCCBD},
    {0x49, 0xA3, 0x02, false, &ombrel_art_shot, 73, 0xDC638C05},
    {0x57, 0xA3, 0x00, false, &ombrel_art_impact, 87, 0x0BA8ECB3},
    {0x5C, 0xE3, 0x00, true, &ombrel_art_pellet, 0x5C, 0x8845BE7D},
    {0x5D, 0xE3, 0x00, true, &ombrel_art_impact, 0x5D, 0xFA1C0E66},
    {0xC5, 0xE3, 0x01, false, &ombrel_art_pellet, 0xC5, 0xBD786F95},
    {0xCA, 0xE3, 0x02, false, &ombrel_art_flash, 0xCA, 0x09A18705},
};

bool shot_permitted(const shot_kind& k, bool flight) {
    bool scene = k.flight ? flight : ombrel_scene_ground == 1;
    return scene && k.art->rgba && ombrel_fingerprint_is(k.fingerprint_tile, k.fingerprint);
}

bool shot_fits(const shot_kind& k, int i) {
    ombrel_oam_sprite s = sprite(i);
    return unclaimed(i) && s.y <= SHORT && s.tile == k.tile && (s.attribute & k.mask) == k.attribute;
}

void add_shot(int i, int frame) {
    ombrel_oam_sprite s = sprite(i);
    uint8_t claimed[OMBREL_SPRITES] = {};
    claimed[i] = 1;
    append_small(ombrel_shots, &ombrel_shot_count, s.x, s.y + 1, frame, claimed);
}

// Entry n belongs to tile 0x60 + n.
constexpr uint32_t STATUS_TEXT[11] = {0x0F0C016D, 0x0C9DF18D, 0x06731430, 0x5F6A0CC8, 0x83FC2279, 0x92C1A0EF,
                                      0x25FAFD95, 0x72F11AAD, 0x5553CB88, 0x9F77A9F5, 0x133DEB22};
constexpr int STATUS_FIRST_TILE = 0x60, STATUS_TOP = 208;

// Upper tile, then lower. Numbers are listed because they jump from 0xFF to 0xC0 inside the third
// form.
constexpr uint8_t EYE_TILES[5][2] = {{0xFB, 0xFC}, {0xFD, 0xFE}, {0xFF, 0xC0}, {0xC1, 0xC2}, {0xC3, 0xC4}};

}  // namespace

void ombrel_find_treasures() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_treasure_count < ombrel_treasures_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        if (unclaimed(i) && a.y <= BAND) treasure_anchor(a);
    }
}

void ombrel_find_flying_masks() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_flying_mask_count < ombrel_flying_masks_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        // An attribute above 0x3F has a flip set, which the grid's middle column never has.
        if (!unclaimed(i) || a.y > BAND || a.attribute > 0x3F) continue;
        if (a.tile == 0x98) flying_mask_grid(a, 0);
        if (a.tile == 0x9E) flying_mask_grid(a, 1);
    }
    // A second pass puts all grids in the list before any column, whatever their OAM order, and
    // gives grids the room first.
    for (int i = 0; i < OMBREL_SPRITES && ombrel_flying_mask_count < ombrel_flying_masks_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        if (unclaimed(i) && a.y <= BAND && a.tile == 0x37 && (a.attribute & 0x83) == 0x03) flying_mask_column(a);
    }
}

void ombrel_find_orbs() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_orb_count < ombrel_orbs_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        if (!unclaimed(i) || a.y > BAND || (a.tile != 0x81 && a.tile != 0x82) || palette(a) != 0) continue;
        // The four cells use one tile, so the anchor's flips tell its quadrant. With both set at
        // column 108, OAM Y 57, the orb starts at column 100, OAM Y 49.
        int left = flip_h(a) ? a.x - 8 : a.x;
        int top = flip_v(a) ? a.y - 8 : a.y;
        uint8_t claimed[OMBREL_SPRITES] = {};
        // Cells run down the columns here, so k / 2 is the horizontal flip and k & 1 the vertical
        // one.
        auto place_of = [&](int k) { return place{left + 8 * (k / 2), top + 8 * (k & 1)}; };
        auto fits = [&](int k, const ombrel_oam_sprite& s) {
            return s.tile == a.tile && (s.attribute & 0xC3) == FLIP_H * (k / 2) + FLIP_V * (k & 1);
        };
        if (walk(4, BAND, true, place_of, fits, claimed) >= 2)
            append_small(ombrel_orbs, &ombrel_orb_count, left, top + 1, a.tile - 0x81, claimed);
    }
}

void ombrel_find_bolts() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_bolt_count < ombrel_bolts_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        // The vertical flip is left out of the mask because either half of the bolt may be the
        // anchor.
        if (!unclaimed(i) || a.y > BAND || a.tile != 0x80 || (a.attribute & 0x63) != 0) continue;
        int top = flip_v(a) ? a.y - 8 : a.y;
        auto half = [&](int y, int attribute) {
            return first_at({a.x, y}, BAND, true, [&](const ombrel_oam_sprite& s) {
                return s.tile == 0x80 && (s.attribute & 0xE3) == attribute;
            });
        };
        int upper = top >= 0 ? half(top, 0x00) : -1;
        int lower = top <= 230 ? half(top + 8, 0x80) : -1;
        // -1 means both a half that was not asked for and one that was not found, so the range
        // tests are repeated to reject just the second case. With top = -3 the upper half is above
        // the picture, and the lower one at OAM Y 5 is enough.
        if (top >= 0 && upper < 0) continue;
        if (top <= 230 && lower < 0) continue;
        uint8_t claimed[OMBREL_SPRITES] = {};
        if (upper >= 0) claimed[upper] = 1;
        if (lower >= 0) claimed[lower] = 1;
        append_small(ombrel_bolts, &ombrel_bolt_count, a.x, top + 1, 0, claimed);
    }
}

void ombrel_find_shots(bool flight, bool late_kinds) {
    if (!late_kinds) {
        bool permitted[4];
        // Permission does not depend on the sprite, so it is settled before the loop. With sprites
        // in the outer loop, these kinds are listed in OAM order.
        for (int k = 0; k < 4; k++) permitted[k] = shot_permitted(SHOT_KINDS[k], flight);
        for (int i = 0; i < OMBREL_SPRITES; i++)
            for (int k = 0; k < 4; k++)
                if (permitted[k] && shot_fits(SHOT_KINDS[k], i)) add_shot(i, k);
        return;
    }
    // Here the kinds are the outer loop, so the list goes on grouped by kind.
    for (int k = 4; k < 8; k++) {
        if (!shot_permitted(SHOT_KINDS[k], flight)) continue;
        for (int i = 0; i < OMBREL_SPRITES && ombrel_shot_count < ombrel_shots_capacity; i++)
            if (shot_fits(SHOT_KINDS[k], i)) add_shot(i, k);
    }
}

void ombrel_find_spring_jumpers() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_spring_jumper_count < ombrel_spring_jumpers_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        int form = jumper_form(a.tile);
        if (unclaimed(i) && a.y <= SHORT && palette(a) == 3 && form >= 0) jumper_anchor(a, form);
    }
}

void ombrel_compute_eye_boxes() {
    for (int f = 0; f < 5; f++) {
        // Starts inside out, so that the first opaque pixel sets all four sides.
        ombrel_eye_box b = {16, 16, 0, 0};
        for (int r = 0; r < 16; r++) {
            int tile = EYE_TILES[f][r < 8 ? 0 : 1];
            // A tile is 16 bytes and its second plane starts at byte 8. Row 11 reads byte 16 *
            // tile + 8 + 3 of the lower tile; bit 7 is the leftmost column.
            int bits = ombrel_ppu_snapshot.chr[16 * tile + 8 + r % 8];
            for (int c = 0; c < 8; c++) {
                if (!(bits >> (7 - c) & 1)) continue;
                b.left = std::min(b.left, c);
                b.top = std::min(b.top, r);
                b.right = std::max(b.right, c);
                b.bottom = std::max(b.bottom, r);
            }
        }
        // One pixel of margin within the 16 x 16 area: opaque columns 2-5 and rows 4-12 become 1-6
        // and 3-13.
        if (b.left > 0) b.left--;
        if (b.top > 0) b.top--;
        if (b.right <= 14) b.right++;
        if (b.bottom <= 14) b.bottom++;
        ombrel_chamber_eye_boxes[f] = b;
    }
}

void ombrel_mark_status_text() {
    for (int i = 0; i < OMBREL_SPRITES; i++) {
        ombrel_oam_sprite s = sprite(i);
        int glyph = s.tile - STATUS_FIRST_TILE;
        if (glyph < 0 || glyph >= 11 || s.y < STATUS_TOP || s.y > BAND) continue;
        // The tile number is not enough; the pattern loaded at present must be the expected glyph
        // as well.
        if (!ombrel_fingerprint_is(s.tile, STATUS_TEXT[glyph])) continue;
        ombrel_text_sprites[i] = 1;
        ombrel_claimed[i] = 1;
    }
}

void ombrel_find_guardian_darts() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_guardian_dart_count < ombrel_guardian_darts_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        int v = flip_v(a);
        // The anchor is the upper half. A vertical flip swaps the two tiles, so 0xBE is then on
        // top and 0xBF below.
        if (!unclaimed(i) || a.y > BAND || palette(a) != 3 || a.tile != (v ? 0xBE : 0xBF)) continue;
        int partner = first_at({a.x, a.y + 8}, BAND, false, [&](const ombrel_oam_sprite& s) {
            return s.tile == (v ? 0xBF : 0xBE) && s.attribute == a.attribute;
        });
        if (partner < 0 && a.y < 231) continue;
        ombrel_match m = {};
        // The whole attribute byte is kept, since the drawing needs its mirror and background
        // bits.
        m.variant = a.attribute;
        m.x = a.x;
        m.y = a.y + 1;
        m.flag = uint8_t(v);
        m.claimed[i] = 1;
        if (partner >= 0) m.claimed[partner] = 1;
        append(ombrel_guardian_darts, &ombrel_guardian_dart_count, m);
    }
}

void ombrel_find_late_guardians() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_late_guardian_count < OMBREL_LATE_GUARDIAN_LIMIT; i++) {
        ombrel_oam_sprite a = sprite(i);
        if (!unclaimed(i) || a.y > BAND || a.tile != 0x37 || palette(a) != 3) continue;
        int h = flip_h(a);
        uint8_t claimed[OMBREL_SPRITES] = {};
        int found = 0;
        for (int k = 0; k < 6; k++) {
            place p = {a.x - 8 * h + 8 * ((k & 1) ^ h), a.y + 8 * (k / 2)};
            int s = first_at(p, BAND, false, [&](const ombrel_oam_sprite& c) {
                return c.tile == 0x37 + k && c.attribute == a.attribute;
            });
            // Unlike walk, a missing cell is tolerated here, and four of the six are enough.
            if (s < 0) continue;
            claimed[s] = 1;
            found++;
        }
        if (found < 4) continue;
        ombrel_late_guardian_count++;
        claim_all(claimed);
    }
}

void ombrel_find_dragon_bosses() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_dragon_boss_count < ombrel_dragon_bosses_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        if (!unclaimed(i) || a.y > BAND || a.tile != 0x84 || palette(a) != 3) continue;
        ombrel_match m = {};
        int members = 0;
        bool wings = false, high = false;
        for (int j = 0; j < OMBREL_SPRITES; j++) {
            ombrel_oam_sprite s = sprite(j);
            if (!unclaimed(j) || s.y > BAND || s.tile < 0x80 || s.tile > 0xBB || palette(s) != 3) continue;
            // A window of 48 x 72 pixels around the anchor. An anchor at column 100, OAM Y 80
            // takes columns 84-131 and OAM Y 64-135.
            if (s.x < a.x - 16 || s.x >= a.x + 32 || s.y < a.y - 16 || s.y >= a.y + 56) continue;
            m.claimed[j] = 1;
            members++;
            wings |= s.tile >= 0xAB && s.tile <= 0xB2;
            high |= s.tile >= 0xB3;
        }
        if (members < 12) continue;
        // Wing tiles decide first; the high tiles count when no wing was seen.
        m.variant = wings ? 0 : high ? 1 : 2;
        m.x = a.x - 16;
        m.y = a.y - 15;
        append(ombrel_dragon_bosses, &ombrel_dragon_boss_count, m);
    }
}

void ombrel_find_boss_cannons() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_boss_cannon_count < ombrel_boss_cannons_capacity; i++) {
        ombrel_oam_sprite a = sprite(i);
        bool large = a.tile >= 0x84 && a.tile <= 0x87;
        bool small = a.tile == 0x80 || a.tile == 0x8D;
        if (!unclaimed(i) || a.y > SHORT || palette(a) != 3 || (!large && !small)) continue;
        int width = large ? 32 : 16;
        ombrel_match m = {};
        m.variant = a.tile == 0x80 ? 0 : 1;
        // Tiles 0x84-0x87 are one row of four, so 0x86 at column 116 gives x = 100. Flipped
        // vertically, that row is the lowest, and the corner is 24 lines higher.
        m.x = large ? a.x - 8 * (a.tile - 0x84) : a.x;
        m.y = large && flip_v(a) ? a.y + 1 - 24 : a.y + 1;
        // player carries the side of the drawn square in canvas pixels, twice the width in picture
        // pixels.
        m.player = large ? 64 : 32;
        int members = 0;
        for (int j = 0; j < OMBREL_SPRITES; j++) {
            ombrel_oam_sprite s = sprite(j);
            if (!unclaimed(j) || s.y > SHORT || palette(s) != 3) continue;
            if (s.x < m.x || s.x >= m.x + width || s.y + 1 < m.y || s.y + 1 >= m.y + width) continue;
            bool tile = large ? s.tile >= 0x84 && s.tile <= 0x9F : s.tile == a.tile || s.tile == a.tile + 1;
            if (!tile) continue;
            m.claimed[j] = 1;
            members++;
        }
        if (members >= 2) append(ombrel_boss_cannons, &ombrel_boss_cannon_count, m);
    }
}

void ombrel_find_boss_glows() {
    for (int i = 0; i < OMBREL_SPRITES && ombrel_boss_glow_count < ombrel_boss_glows_capacity; i++) {
        ombrel_oam_sprite s = sprite(i);
        if (!unclaimed(i) || s.y > SHORT || s.tile != 0xA8 || palette(s) != 0) continue;
        ombrel_match m = {};
        m.x = s.x;
        m.y = s.y + 1;
        m.claimed[i] = 1;
        // A single sprite makes the record, and the drawing needs no more than its position and
        // index.
        append(ombrel_boss_glows, &ombrel_boss_glow_count, m);
    }
}
