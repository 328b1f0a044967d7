// The recognisers built on row templates: the two heroes and the wyvern.
// Each tries every anchor sprite in every row of every pose it may stand
// in and keeps the candidate with the most sprites found (at least four);
// a special form ends the search at once.
#include "match_cells.h"
#include "recognisers.h"

namespace {

// count is the number of rows in use. Shorter poses leave the rest of the twelve rows zeroed, and
// such a row would read as tile 0 at the corner, so the walks stop at count.
struct template_pose {
    int count;
    ombrel_sprite_template rows[12];
};

// The position in this table is part of the result, because ombrel_match_hero_flight derives
// variant and pose from it: entries 0-2 are variants 0-2 in pose 0, entries 3-7 are variant 0 in
// poses 1-5.
constexpr template_pose FLIGHT_POSES[] = {
    {12, {{0, 0, 0x00, 0x02}, {0, 8, 0x02, 0x02}, {8, 0, 0x01, 0x02}, {8, 8, 0x03, 0x02},
         {8, 16, 0x04, 0x00}, {8, 24, 0x05, 0x00}, {16, 0, 0x01, 0x42}, {16, 8, 0x03, 0x42},
         {16, 16, 0x04, 0x40}, {16, 24, 0x05, 0x40}, {24, 0, 0x00, 0x42}, {24, 8, 0x02, 0x42}}},
    {12, {{0, 8, 0x07, 0x02}, {0, 16, 0x09, 0x02}, {8, 0, 0x06, 0x02}, {8, 8, 0x08, 0x02},
         {8, 16, 0x0A, 0x00}, {8, 24, 0x0B, 0x00}, {16, 0, 0x06, 0x42}, {16, 8, 0x08, 0x42},
         {16, 16, 0x0A, 0x40}, {16, 24, 0x0B, 0x40}, {24, 8, 0x07, 0x42}, {24, 16, 0x09, 0x42}}},
    {12, {{0, 0, 0x0C, 0x02}, {0, 8, 0x0E, 0x02}, {8, 0, 0x0D, 0x02}, {8, 8, 0x0F, 0x02},
         {8, 16, 0x04, 0x00}, {8, 24, 0x05, 0x00}, {16, 0, 0x0D, 0x42}, {16, 8, 0x0F, 0x42},
         {16, 16, 0x04, 0x40}, {16, 24, 0x05, 0x40}, {24, 0, 0x0C, 0x42}, {24, 8, 0x0E, 0x42}}},
    {10, {{0, 0, 0x1B, 0x02}, {0, 8, 0x1D, 0x02}, {8, 0, 0x1C, 0x02}, {8, 8, 0x1E, 0x02},
         {8, 16, 0x1F, 0x02}, {16, 0, 0x1C, 0x42}, {16, 8, 0x1E, 0x42}, {16, 16, 0x1F, 0x42},
         {24, 0, 0x1B, 0x42}, {24, 8, 0x1D, 0x42}}},
    {12, {{0, 0, 0x1B, 0x02}, {0, 8, 0x1D, 0x02}, {8, 0, 0x1C, 0x02}, {8, 8, 0x1E, 0x02},
         {8, 16, 0x1F, 0x02}, {8, 24, 0x05, 0x00}, {16, 0, 0x1C, 0x42}, {16, 8, 0x1E, 0x42},
         {16, 16, 0x1F, 0x42}, {16, 24, 0x05, 0x40}, {24, 0, 0x1B, 0x42}, {24, 8, 0x1D, 0x42}}},
    {10, {{0, 0, 0x1B, 0x02}, {0, 8, 0x1D, 0x02}, {8, 0, 0x1C, 0x02}, {8, 8, 0x1E, 0x02},
         {8, 16, 0x04, 0x00}, {16, 0, 0x1C, 0x42}, {16, 8, 0x1E, 0x42}, {16, 16, 0x04, 0x40},
         {24, 0, 0x1B, 0x42}, {24, 8, 0x1D, 0x42}}},
    {10, {{0, 0, 0x1B, 0x02}, {0, 8, 0x02, 0x02}, {8, 0, 0x1C, 0x02}, {8, 8, 0x03, 0x02},
         {8, 16, 0x1F, 0x02}, {16, 0, 0x1C, 0x42}, {16, 8, 0x03, 0x42}, {16, 16, 0x1F, 0x42},
         {24, 0, 0x1B, 0x42}, {24, 8, 0x02, 0x42}}},
    {10, {{0, 0, 0x00, 0x02}, {0, 8, 0x1D, 0x02}, {8, 0, 0x01, 0x02}, {8, 8, 0x1E, 0x02},
         {8, 16, 0x1F, 0x02}, {16, 0, 0x01, 0x42}, {16, 8, 0x1E, 0x42}, {16, 16, 0x1F, 0x42},
         {24, 0, 0x00, 0x42}, {24, 8, 0x1D, 0x42}}},
};
// Entry j takes its variant and pose from GROUND_VARIANT and GROUND_POSE, so a new entry needs a
// value in both and a larger loop bound. Some poses put two rows at one place, such as tiles 0x06
// and 0x07 at (0, 8); the tile number tells the two sprites apart.
constexpr template_pose GROUND_POSES[] = {
    {10, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {0, 16, 0x16, 0x40},
         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x15, 0x40}, {8, 24, 0x18, 0x40},
         {16, 8, 0x04, 0x42}, {16, 24, 0x17, 0x40}}},
    {11, {{-8, 5, 0x1B, 0x42}, {0, 0, 0x19, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x1A, 0x42},
         {0, 16, 0x16, 0x40}, {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x15, 0x40},
         {8, 24, 0x18, 0x40}, {16, 8, 0x04, 0x42}, {16, 24, 0x17, 0x40}}},
    {12, {{-8, 0, 0x1E, 0x42}, {-8, 8, 0x1D, 0x02}, {0, 0, 0x1C, 0x42}, {0, 8, 0x06, 0x40},
         {0, 8, 0x1D, 0x42}, {0, 16, 0x16, 0x40}, {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40},
         {8, 16, 0x15, 0x40}, {8, 24, 0x18, 0x40}, {16, 8, 0x04, 0x42}, {16, 24, 0x17, 0x40}}},
    {10, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {0, 16, 0x16, 0x40},
         {8, 0, 0x1F, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x15, 0x40}, {8, 24, 0x18, 0x40},
         {16, 8, 0x04, 0x42}, {16, 24, 0x17, 0x40}}},
    {4, {{0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x40}, {8, 8, 0x05, 0x40}, {16, 8, 0x04, 0x42}}},
    {9, {{8, 8, 0x43, 0x42}, {8, 16, 0x45, 0x42}, {8, 0, 0x40, 0x42}, {8, 24, 0x48, 0x42},
         {0, 0, 0x41, 0x42}, {16, 8, 0x42, 0x42}, {0, 8, 0x44, 0x42}, {0, 16, 0x46, 0x42},
         {16, 24, 0x47, 0x42}}},
    {9, {{8, 8, 0x43, 0x42}, {8, 16, 0x45, 0x42}, {8, 0, 0x40, 0x42}, {8, 24, 0x18, 0x40},
         {0, 0, 0x41, 0x42}, {16, 8, 0x42, 0x42}, {0, 8, 0x44, 0x42}, {0, 16, 0x46, 0x42},
         {16, 24, 0x17, 0x40}}},
    {9, {{8, 8, 0x43, 0x42}, {8, 16, 0x15, 0x40}, {8, 0, 0x40, 0x42}, {8, 24, 0x48, 0x42},
         {0, 0, 0x41, 0x42}, {16, 8, 0x42, 0x42}, {0, 8, 0x44, 0x42}, {0, 16, 0x46, 0x40},
         {16, 24, 0x17, 0x42}}},
    {10, {{0, 0, 0x41, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x40}, {0, 16, 0x46, 0x42},
         {8, 0, 0x40, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x45, 0x42}, {8, 24, 0x48, 0x42},
         {16, 8, 0x04, 0x42}, {16, 24, 0x47, 0x42}}},
    {7, {{0, 0, 0x0D, 0x42}, {0, 7, 0x07, 0x42}, {0, 8, 0x0F, 0x40}, {8, 0, 0x0C, 0x42},
         {8, 8, 0x0E, 0x40}, {16, 7, 0x04, 0x42}, {8, 24, 0x0A, 0x40}}},
    {9, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {0, 16, 0x09, 0x40},
         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {8, 24, 0x0A, 0x40}, {16, 8, 0x04, 0x42},
         {-8, 21, 0x0B, 0x40}}},
    {9, {{0, 0, 0x0D, 0x42}, {0, 7, 0x07, 0x42}, {0, 8, 0x0F, 0x40}, {0, 16, 0x11, 0x40},
         {1, 24, 0x12, 0x40}, {8, 0, 0x0C, 0x42}, {8, 8, 0x0E, 0x40}, {8, 16, 0x10, 0x40},
         {16, 7, 0x04, 0x42}}},
    {10, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {0, 16, 0x14, 0x40},
         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x13, 0x40}, {10, 24, 0x0A, 0x40},
         {16, 8, 0x04, 0x42}, {-8, 21, 0x0B, 0x40}}},
    {6, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {8, 0, 0x02, 0x42},
         {8, 8, 0x05, 0x40}, {16, 8, 0x04, 0x42}}},
    {10, {{0, 0, 0x0D, 0x42}, {0, 7, 0x07, 0x42}, {0, 8, 0x0F, 0x40}, {8, 0, 0x0C, 0x42},
         {8, 8, 0x0E, 0x40}, {16, 7, 0x04, 0x42}, {0, 16, 0x4B, 0x40}, {8, 16, 0x4A, 0x40},
         {0, 24, 0x4C, 0x40}, {8, 24, 0x0A, 0x40}}},
    {8, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {8, 0, 0x02, 0x42},
         {8, 8, 0x05, 0x40}, {16, 8, 0x04, 0x42}, {0, 16, 0x4E, 0x40}, {8, 16, 0x4D, 0x40}}},
    {10, {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42}, {0, 16, 0x09, 0x40},
         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {8, 16, 0x4F, 0x40}, {8, 24, 0x0A, 0x40},
         {16, 8, 0x04, 0x42}, {-8, 21, 0x0B, 0x40}}},
    {9, {{8, 8, 0x43, 0x42}, {8, 16, 0x45, 0x42}, {8, 0, 0x1F, 0x42}, {8, 24, 0x48, 0x42},
         {0, 0, 0x03, 0x42}, {16, 8, 0x42, 0x42}, {0, 8, 0x44, 0x42}, {0, 16, 0x46, 0x42},
         {16, 24, 0x47, 0x42}}},
};

// The flight hero's special form; rows 6-11 take their tiles per variant,
// row 1 may be missing.
constexpr template_pose FLIGHT_SPECIAL = {12, {{0, 8, 0x23, 0}, {0, 24, 0x29, 0}, {8, 0, 0x20, 0}, {8, 8, 0x24, 0},
                                               {8, 16, 0x27, 0}, {8, 24, 0x2A, 0}, {16, 0, 0x21, 0}, {16, 8, 0x25, 0},
                                               {16, 16, 0x28, 0}, {16, 24, 0x2B, 0}, {24, 0, 0x22, 0},
                                               {24, 8, 0x26, 0}}};
// Column i replaces the tile of row 6 + i in a copy of FLIGHT_SPECIAL; for variant 1, row 6
// becomes 0x2C and row 11 becomes 0x2F.
constexpr uint8_t FLIGHT_SPECIAL_TILES[3][6] = {
    {0x21, 0x25, 0x28, 0x2B, 0x22, 0x26}, {0x2C, 0x2E, 0x30, 0x31, 0x2D, 0x2F}, {0x32, 0x34, 0x36, 0x37, 0x33, 0x35}};
constexpr int FLIGHT_SPECIAL_OPTIONAL_ROW = 1;

// The ground hero's special form: rows 0-5 per variant (rows 4 and 5 at one
// place: two sprites drawn over each other), rows 6-11 shared.
constexpr uint8_t GROUND_SPECIAL_TILES[3][6] = {
    {0x22, 0x26, 0x21, 0x25, 0x28, 0x2B}, {0x2D, 0x2F, 0x2C, 0x2E, 0x30, 0x31}, {0x33, 0x35, 0x32, 0x34, 0x36, 0x37}};
// The zero tiles of rows 0-5 are filled in a copy before anything is compared. Bit 6 is set in all
// rows, so the unmirrored form is the one whose sprites carry the horizontal flip.
constexpr template_pose GROUND_SPECIAL = {12, {{0, 0, 0, 0x40}, {0, 8, 0, 0x40}, {8, 0, 0, 0x40}, {8, 8, 0, 0x40},
                                               {8, 16, 0, 0x40}, {8, 16, 0, 0x40}, {16, 0, 0x20, 0x40},
                                               {16, 8, 0x24, 0x40}, {16, 16, 0x27, 0x40}, {16, 24, 0x2A, 0x40},
                                               {24, 8, 0x23, 0x40}, {24, 24, 0x29, 0x40}}};

// Entries 10 and 16 both give variant 5 in pose 0. Entry 16 is entry 10 plus tile 0x4F at (8, 16):
// with that sprite present it scores 10 against 9, and when the sprite is missing on screen only
// entry 10 can match.
constexpr int8_t GROUND_VARIANT[18] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 3, 5, 6, 7, 4, 8, 9, 5, 0};
constexpr int8_t GROUND_POSE[18] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 7};
constexpr int GROUND_LOOSE_POSE = 5;   // from this pose on, tile 0x46 takes either palette of a pair
constexpr uint8_t GROUND_LOOSE_TILE = 0x46;

// The sets share five rows. The second has 0xF9 and 0xFA where the first has 0xF3 and 0xF4, and
// has no cells at (8, 0) and (16, 0); the index becomes the record's variant.
constexpr template_pose WYVERN_SETS[2] = {
    {9, {{0, 8, 0xF2, 0}, {0, 16, 0xF5, 0}, {0, 24, 0xF7, 0}, {8, 0, 0xF0, 0}, {8, 8, 0xF3, 0}, {8, 16, 0xF6, 0},
         {8, 24, 0xF8, 0}, {16, 0, 0xF1, 0}, {16, 8, 0xF4, 0}}},
    {7, {{0, 8, 0xF2, 0}, {0, 16, 0xF5, 0}, {0, 24, 0xF7, 0}, {8, 8, 0xF9, 0}, {8, 16, 0xF6, 0}, {8, 24, 0xF8, 0},
         {16, 8, 0xFA, 0}}},
};

constexpr int SPECIAL_POSE = OMBREL_HERO_SPECIAL_POSE;
// Off-screen rows do not count, so a group with fewer than four rows left on screen is not
// recognised, and the four-row ground entry needs all of its rows visible. flight_special does not
// apply this limit.
constexpr int MIN_FOUND = 4;

// How a template's rows are read: the palette put into rows whose palette
// bits are 0, mirrored (dx becomes 16 - dx and bit 6 toggles), the mask,
// and whether tile 0x46 is compared under 0xE1.
struct row_rule {
    int palette;
    bool mirrored;
    // 0xC3 compares the palette and both flip bits; 0xE3 also compares the priority bit.
    int mask;
    bool loose_46;
};

// The mirror swaps dx 0 and 16 and leaves 8 in place; dx 24 lands at -8, left of the origin.
int row_dx(const ombrel_sprite_template& r, const row_rule& rule) { return rule.mirrored ? 16 - r.dx : r.dx; }

// In palette pass 1 a row of 0x40 becomes 0x41, and 0x01 when mirrored. A row of 0x42 keeps
// palette 2 in either pass and becomes 0x02 when mirrored.
int row_attribute(const ombrel_sprite_template& r, const row_rule& rule) {
    int a = r.attribute;
    if ((a & 3) == 0) a |= rule.palette;
    return rule.mirrored ? a ^ 0x40 : a;
}

int row_mask(const ombrel_sprite_template& r, const row_rule& rule) {
    // 0xE1 drops the upper palette bit, so palettes 0 and 2 compare equal, as do 1 and 3: a row of
    // 0x42 accepts a sprite of 0x40 as well.
    return rule.loose_46 && r.tile == GROUND_LOOSE_TILE ? 0xE1 : rule.mask;
}

// Uses rule.mask and never the loose mask, so a 0x46 sprite that would pass as an ordinary row
// must still have the exact palette to start a candidate.
bool anchor_fits(const ombrel_oam_sprite& a, const ombrel_sprite_template& r, const row_rule& rule) {
    return a.tile == r.tile && (a.attribute & rule.mask) == (row_attribute(r, rule) & rule.mask);
}

// Every row's cell at column x0 + dx, OAM Y y0 + dy; -1 when an on-screen
// row other than the optional one is missing, else the sprites found.
int walk_rows(const uint8_t* oam, const template_pose& t, int x0, int y0, const row_rule& rule, int optional,
              ombrel_match* m) {
    // Claims are written to m as the rows are found and are not undone when a later row fails, so
    // a caller has to drop or clear the record after -1.
    int found = 0;
    for (int i = 0; i < t.count; i++) {
        const ombrel_sprite_template& r = t.rows[i];
        int x = x0 + row_dx(r, rule), y = y0 + r.dy;
        // A row beyond the screen edge is neither missing nor found, which lets a partly visible
        // group match with a lower score: twelve rows with two off screen give 10.
        if (ombrel_off_screen(x, y, OMBREL_BAND_TALL)) continue;
        ombrel_search search = {row_mask(r, rule), OMBREL_BAND_TALL, 0, 0, false, false};
        int s = ombrel_find_sprite(oam, x, y, r.tile, row_attribute(r, rule), search);
        if (s < 0) {
            if (i == optional) continue;
            return -1;
        }
        m->claimed[s] = 1;
        found++;
    }
    return found;
}

// The candidate of anchor a in row k; found as walk_rows gives it.
int try_anchor(const uint8_t* oam, const ombrel_oam_sprite& a, const template_pose& t, int k, const row_rule& rule,
               ombrel_match* c) {
    const ombrel_sprite_template& r = t.rows[k];
    c->x = a.x - row_dx(r, rule);
    c->y = a.y - r.dy + 1;
    return walk_rows(oam, t, c->x, a.y - r.dy, rule, -1, c);
}

// Looks for tile 0x20, which is row 2 at (8, 0), and tries the three tile sets around it. out is
// cleared before each try and again on failure, so the pose search that follows starts from an
// empty record.
bool flight_special(const uint8_t* oam, ombrel_match* out) {
    for (int a = 0; a < OMBREL_SPRITES; a++) {
        ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
        // An attribute above 63 has a flip bit set, and this form is matched only unflipped.
        if (s.y > OMBREL_BAND_TALL || s.tile != 0x20 || s.attribute > 63) continue;
        for (int v = 0; v < 3; v++) {
            template_pose t = FLIGHT_SPECIAL;
            for (int i = 0; i < 6; i++) t.rows[6 + i].tile = FLIGHT_SPECIAL_TILES[v][i];
            *out = {};
            out->variant = v;
            out->x = s.x - 8;
            out->y = s.y + 1;
            // The palette comes from the anchor itself and not from a pass over 0 and 1; the same
            // bits go into the rule, so the other rows must share it.
            out->player = s.attribute & 3;
            out->pose = SPECIAL_POSE;
            row_rule rule = {s.attribute & 3, false, 0xC3, false};
            // One found row is enough here, since every on-screen row except the optional one must
            // be present anyway.
            if (walk_rows(oam, t, s.x - 8, s.y, rule, FLIGHT_SPECIAL_OPTIONAL_ROW, out) >= 1) return true;
        }
    }
    *out = {};
    return false;
}

// Anchors on tile 0x20 as well, which is row 6 at (16, 0) in this template. The first variant,
// orientation and sprite that fit win, and out is left empty on failure for the pose search.
bool ground_special(const uint8_t* oam, ombrel_match* out) {
    for (int v = 0; v < 3; v++) {
        template_pose t = GROUND_SPECIAL;
        for (int i = 0; i < 6; i++) t.rows[i].tile = GROUND_SPECIAL_TILES[v][i];
        for (int o = 0; o < 2; o++)
            for (int a = 0; a < OMBREL_SPRITES; a++) {
                ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
                if (s.y > OMBREL_BAND_TALL || s.tile != 0x20) continue;
                *out = {};
                out->variant = v;
                out->y = s.y + 1;
                out->player = s.attribute & 3;
                out->pose = SPECIAL_POSE;
                out->flag = uint8_t(o);
                // The reference column lies 8 right of the leftmost cell in both orientations.
                // With the anchor at 100, the unmirrored cells start at 84 and the mirrored ones
                // at 92, giving 92 and 100.
                out->x = o == 0 ? s.x - 8 : s.x;
                row_rule rule = {s.attribute & 3, o == 1, 0xC3, false};
                // The origin is 16 left of the anchor, or at the anchor when mirrored, because 16
                // - 16 is 0.
                if (walk_rows(oam, t, o == 0 ? s.x - 16 : s.x, s.y, rule, -1, out) >= MIN_FOUND) return true;
            }
    }
    *out = {};
    return false;
}

}  // namespace

// Tries the special form first, then scores all poses in both palette passes. Only a higher score
// replaces the best, so ties keep the earlier candidate: entries 3, 6 and 7 use palette 2
// throughout, match alike in both passes, and are reported with player 0. When nothing fits, out
// stays as flight_special cleared it.
bool ombrel_match_hero_flight(const uint8_t* oam, ombrel_match* out) {
    if (flight_special(oam, out)) return true;
    int best = 0;
    for (int q = 0; q < 2; q++)
        for (int p = 0; p < 8; p++) {
            const template_pose& t = FLIGHT_POSES[p];
            row_rule rule = {q, false, 0xC3, false};
            for (int a = 0; a < OMBREL_SPRITES; a++) {
                ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
                // The pose rows use tiles 0x00-0x1F, so other sprites cannot be anchors; a pose
                // with a higher tile would need this bound raised.
                if (s.y > OMBREL_BAND_TALL || s.tile > 0x1F) continue;
                // A sprite may fit several rows, and each gives a different origin, so all rows
                // are tried.
                for (int k = 0; k < t.count; k++) {
                    if (!anchor_fits(s, t.rows[k], rule)) continue;
                    ombrel_match c = {};
                    c.variant = p < 3 ? p : 0;
                    c.player = q;
                    c.pose = p >= 2 ? p - 2 : 0;
                    int found = try_anchor(oam, s, t, k, rule, &c);
                    if (found >= MIN_FOUND && found > best) {
                        *out = c;
                        best = found;
                    }
                    // No pose has more than twelve rows, so nothing later could score higher, and
                    // out already holds this candidate.
                    if (found == 12) return true;
                }
            }
        }
    return best >= MIN_FOUND;
}

// Like the flight search, but with both orientations and no early end. The score settles poses
// contained in one another: entry 13 is six rows of entry 0, so a full entry 0 figure scores 10
// against 6 and keeps variant 0.
bool ombrel_match_hero_ground(const uint8_t* oam, ombrel_match* out) {
    if (ground_special(oam, out)) return true;
    int best = 0;
    for (int q = 0; q < 2; q++)
        for (int o = 0; o < 2; o++)
            for (int j = 0; j < 18; j++) {
                const template_pose& t = GROUND_POSES[j];
                // Unlike the flight hero, a sprite here must also agree in the priority bit, which
                // is 0 in all rows.
                row_rule rule = {q, o == 1, 0xE3, j >= GROUND_LOOSE_POSE};
                row_rule anchor_rule = {q, o == 1, 0xE3, false};
                for (int a = 0; a < OMBREL_SPRITES; a++) {
                    ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
                    // 0x4F is the highest tile in GROUND_POSES.
                    if (s.y > OMBREL_BAND_TALL || s.tile > 0x4F) continue;
                    for (int k = 0; k < t.count; k++) {
                        if (!anchor_fits(s, t.rows[k], anchor_rule)) continue;
                        ombrel_match c = {};
                        c.variant = GROUND_VARIANT[j];
                        c.pose = GROUND_POSE[j];
                        c.player = q;
                        c.flag = uint8_t(o);
                        int found = try_anchor(oam, s, t, k, rule, &c);
                        // A failed walk gives -1 and is dropped here, together with the claims it
                        // left in c.
                        if (found >= MIN_FOUND && found > best) {
                            *out = c;
                            best = found;
                        }
                    }
                }
            }
    return best >= MIN_FOUND;
}

// Clears out itself, as no special-form search runs before it. Both sets are scored in both
// orientations, and the return value is false when no candidate reached four rows.
bool ombrel_match_wyvern(const uint8_t* oam, ombrel_match* out) {
    *out = {};
    int best = 0;
    for (int o = 0; o < 2; o++)
        for (int set = 0; set < 2; set++) {
            const template_pose& t = WYVERN_SETS[set];
            row_rule rule = {1, o == 1, 0xE3, false};  // attribute 0x01, or 0x41 mirrored
            for (int a = 0; a < OMBREL_SPRITES; a++) {
                ombrel_oam_sprite s = ombrel_sprite_at(oam, a);
                if (s.y > OMBREL_BAND_TALL || s.tile < 0xF0 || s.tile > 0xFA) continue;
                for (int k = 0; k < t.count; k++) {
                    if (!anchor_fits(s, t.rows[k], rule)) continue;
                    ombrel_match c = {};
                    c.variant = set;
                    c.flag = uint8_t(o);
                    int found = try_anchor(oam, s, t, k, rule, &c);
                    if (found >= MIN_FOUND && found > best) {
                        *out = c;
                        best = found;
                    }
                    // A complete set ends the search. out then holds it, unless an earlier
                    // candidate found as many rows or more.
                    if (found == t.count) return true;
                }
            }
        }
    return best >= MIN_FOUND;
}
