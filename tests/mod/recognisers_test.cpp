// The sprite-group recognisers on hand-built sprite tables: each member's
// groups upright and mirrored, cut by the screen's edges, with rows
// missing, hidden sprites and ties between equal candidates.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mod/recognisers.h"
#include "sprite_rows.h"

namespace {

// Plain ints, so that a group placed over an edge can hold positions such as x 256 or top 246;
// they are cut to bytes only when the table is written.
struct spr {
    int x, top, tile, attribute;  // top: the sprite's top line (OAM Y + 1)
};

using oam_table = std::array<uint8_t, 256>;

// List position becomes OAM index, counted from first, so the order of a list decides which sprite
// has the lower index. Entries not written keep Y 255 and are hidden. The list must fit in the 64
// entries.
oam_table table_of(const std::vector<spr>& sprites, int first = 0) {
    oam_table o;
    o.fill(0xFF);
    int i = first;
    for (const spr& s : sprites) {
        // Narrowing wraps: a sprite at x 256 is stored as x 0, and a top of 256 as Y 255, which is
        // hidden.
        o[4 * i] = uint8_t(s.top - 1);
        o[4 * i + 1] = uint8_t(s.tile);
        o[4 * i + 2] = uint8_t(s.attribute);
        o[4 * i + 3] = uint8_t(s.x);
        i++;
    }
    return o;
}

// Adds the flags themselves, so the sum is a sprite count only while each flag is 0 or 1; a flag
// left with some other value shows up as a wrong count.
int claimed_count(const ombrel_match& m) {
    int n = 0;
    for (uint8_t c : m.claimed) n += c;
    return n;
}

// Changes the Y byte alone and leaves tile, attribute and X in place, so a recogniser called again
// on the table has to pass over these sprites by their Y.
void hide_claimed(oam_table& o, const ombrel_match& m) {
    for (int i = 0; i < 64; i++)
        if (m.claimed[i]) o[4 * i] = 0xFF;
}

using ombrel_test::FLIGHT_POSE_0;
using ombrel_test::GROUND_POSE_0;
using ombrel_test::with_palette;
using row = ombrel_test::sprite_row;

// Puts a group's rows at an origin. Mirroring reflects dx about a width of three columns, so 0
// becomes 16, 8 stays and 16 becomes 0: the group covers the same box and the expected x is the
// same either way round. The flip bit is toggled, not set, so a row that was already flipped turns
// plain.
std::vector<spr> place(const std::vector<row>& rows, int x, int y, bool mirrored = false) {
    std::vector<spr> out;
    for (const row& r : rows) {
        int dx = mirrored ? 16 - r.dx : r.dx;
        out.push_back({x + dx, y + r.dy, r.tile, mirrored ? r.attribute ^ 0x40 : r.attribute});
    }
    return out;
}

// The expected values are written in this field order: {true, 0, 100, 50, 1, 0, 0, 12} is variant
// 0 at (100, 50), player 1, pose 0, flag 0, twelve sprites claimed. The defaults let {false} stand
// for a complete miss.
struct outcome {
    bool found = false;
    int variant = 0, x = 0, y = 0, player = 0, pose = 0, flag = 0, sprites = 0;
};

outcome run(ombrel_recogniser match, const oam_table& o) {
    ombrel_match m;
    // Filled with junk first, so that a recogniser which returns without writing the record fails
    // the comparison instead of passing on zeros that happened to be there.
    std::memset(&m, 0xAB, sizeof m);
    bool found = match(o.data(), &m);
    return {found, m.variant, m.x, m.y, m.player, m.pose, m.flag, claimed_count(m)};
}

// Uses EXPECT throughout, so one wrong case doesn't stop the rest of a table, and the name tells
// which one it was. On a miss the player, pose and flag are not compared.
void expect_outcome(const outcome& want, const outcome& got, const std::string& name) {
    EXPECT_EQ(want.found, got.found) << name;
    if (!want.found) {
        EXPECT_EQ(0, got.sprites + got.x + got.y + got.variant) << name << ": a miss leaves the record zero";
        return;
    }
    EXPECT_EQ(want.variant, got.variant) << name;
    EXPECT_EQ(want.x, got.x) << name;
    EXPECT_EQ(want.y, got.y) << name;
    EXPECT_EQ(want.player, got.player) << name;
    EXPECT_EQ(want.pose, got.pose) << name;
    EXPECT_EQ(want.flag, got.flag) << name;
    EXPECT_EQ(want.sprites, got.sprites) << name;
}

TEST(FlightHero, PosesPalettesAndEdges) {
    // The palette number in the attribute is what comes back as the player: palette 1, player 1.
    std::vector<spr> second = place(with_palette(FLIGHT_POSE_0, 1), 100, 50);
    std::vector<spr> bottom = place(FLIGHT_POSE_0, 100, 222);  // the rows of dy 24 below line 239
    // Rows at dy 24 land on top 246, past the last line, and the match is still good with the ten
    // sprites that remain.
    std::vector<spr> right = place(FLIGHT_POSE_0, 240, 50);    // two columns on screen
    // Columns at dx 16 would start at x 256, so only those at 240 and 248 can be claimed, six
    // sprites in all.
    std::vector<spr> missing = place(FLIGHT_POSE_0, 100, 50);
    // This row would be on screen, unlike the ones cut off by an edge, so its absence refuses the
    // group.
    missing.erase(missing.begin() + 3);
    std::vector<spr> corner = place(FLIGHT_POSE_0, 240, 232);  // two rows on screen
    const struct {
        const char* name;
        std::vector<spr> sprites;
        outcome want;
    } cases[] = {
        {"whole", place(FLIGHT_POSE_0, 100, 50), {true, 0, 100, 50, 0, 0, 0, 12}},
        {"second palette", second, {true, 0, 100, 50, 1, 0, 0, 12}},
        {"cut at the bottom", bottom, {true, 0, 100, 222, 0, 0, 0, 10}},
        {"cut at the right", right, {true, 0, 240, 50, 0, 0, 0, 6}},
        {"a row missing", missing, {false}},
        {"two rows on screen", corner, {false}},
    };
    for (const auto& c : cases) expect_outcome(c.want, run(ombrel_match_hero_flight, table_of(c.sprites)), c.name);
}

// Finds two equal heroes one after the other by hiding each once it is found. The record must name
// x 20 first, although that group was built second, because it was inserted at the front of the
// list. The third call finds nothing, though all 24 sprites still have their tiles.
TEST(FlightHero, EqualCandidatesGoToTheLowerAnchorAndHiddenSpritesNeverMatch) {
    std::vector<spr> both = place(FLIGHT_POSE_0, 100, 50);
    std::vector<spr> first = place(FLIGHT_POSE_0, 20, 120);
    both.insert(both.begin(), first.begin(), first.end());  // the hero at x 20 holds sprites 0-11
    oam_table o = table_of(both);
    ombrel_match m;
    ASSERT_TRUE(ombrel_match_hero_flight(o.data(), &m));
    EXPECT_EQ(20, m.x);
    hide_claimed(o, m);
    ASSERT_TRUE(ombrel_match_hero_flight(o.data(), &m));
    EXPECT_EQ(100, m.x);
    hide_claimed(o, m);
    EXPECT_FALSE(ombrel_match_hero_flight(o.data(), &m));
}

TEST(FlightHero, SpecialFormNeedsOneSpriteBesidesItsOptionalRow) {
    // Variant 1, anchor tile 0x20 at (X, Y): the origin is X - 8, Y + 1.
    std::vector<row> rows = {{0, 8, 0x23, 0},   {8, 0, 0x20, 0},   {8, 8, 0x24, 0},   {8, 16, 0x27, 0},
                             {8, 24, 0x2A, 0},  {16, 0, 0x2C, 0},  {16, 8, 0x2E, 0},  {16, 16, 0x30, 0},
                             {16, 24, 0x31, 0}, {24, 0, 0x2D, 0},  {24, 8, 0x2F, 0}};  // row 1 (0, 24) left out
    // The anchor row (8, 0) lands at x 68, top 80, which is OAM Y 79; the origin is then 68 - 8 =
    // 60 and 79 + 1 = 80. Palette 2 comes back as player 2. The eleven rows suffice although the
    // cell at (0, 24) is on screen and empty.
    std::vector<spr> s = place(with_palette(rows, 2), 60, 80);
    expect_outcome({true, 1, 60, 80, 2, 8, 0, 11}, run(ombrel_match_hero_flight, table_of(s)), "special");
    // A flipped anchor is no special form; the tiles are none of the poses'.
    s[1].attribute |= 0x40;
    expect_outcome({false}, run(ombrel_match_hero_flight, table_of(s)), "flipped anchor");
}

TEST(GroundHero, OrientationsPalettesAndLayeredRows) {
    // Attributes 0x42 and 0x40 differ in palette only, 2 and 0, and both belong to player 0. The
    // pose reported for this group is 3, not 5.
    const std::vector<row> pose5 = {{8, 8, 0x43, 0x42},  {8, 16, 0x45, 0x42}, {8, 0, 0x40, 0x42},
                                    {8, 24, 0x48, 0x42}, {0, 0, 0x41, 0x42},  {16, 8, 0x42, 0x42},
                                    {0, 8, 0x44, 0x42},  {0, 16, 0x46, 0x40}, {16, 24, 0x47, 0x42}};
    std::vector<row> loose = pose5;
    loose[7].attribute = 0x42;  // tile 0x46 in the pair's other palette
    // Two sprites stand one line apart in the left column, at dy 7 and dy 8, so rows can't be
    // treated as a grid of cells: each is a sprite of its own, and all ten have to be claimed.
    std::vector<row> walk14 = {{0, 0, 0x0D, 0x42}, {0, 7, 0x07, 0x42}, {0, 8, 0x0F, 0x40}, {8, 0, 0x0C, 0x42},
                               {8, 8, 0x0E, 0x40}, {16, 7, 0x04, 0x42}, {0, 16, 0x4B, 0x40}, {8, 16, 0x4A, 0x40},
                               {0, 24, 0x4C, 0x40}, {8, 24, 0x0A, 0x40}};
    const struct {
        const char* name;
        std::vector<spr> sprites;
        outcome want;
    } cases[] = {
        {"upright", place(GROUND_POSE_0, 80, 100), {true, 0, 80, 100, 0, 0, 0, 10}},
        {"mirrored", place(GROUND_POSE_0, 80, 100, true), {true, 0, 80, 100, 0, 0, 1, 10}},
        {"second palette", place(with_palette(GROUND_POSE_0, 1), 80, 100), {true, 0, 80, 100, 1, 0, 0, 10}},
        {"pose 5", place(pose5, 80, 100), {true, 0, 80, 100, 0, 3, 0, 9}},
        {"pose 5, tile 0x46 in palette 2", place(loose, 80, 100), {true, 0, 80, 100, 0, 3, 0, 9}},
        {"pose 14: the jump sheet", place(walk14, 80, 100), {true, 8, 80, 100, 0, 0, 0, 10}},
        {"cut at the bottom", place(GROUND_POSE_0, 80, 220), {true, 0, 80, 220, 0, 0, 0, 8}},
    };
    for (const auto& c : cases) expect_outcome(c.want, run(ombrel_match_hero_ground, table_of(c.sprites)), c.name);
}

TEST(GroundHero, SpecialFormInBothOrientations) {
    // Tiles 0x36 and 0x37 share the cell (8, 16); both count towards the twelve.
    std::vector<row> rows = {{0, 0, 0x33, 0x40},  {0, 8, 0x35, 0x40},  {8, 0, 0x32, 0x40},  {8, 8, 0x34, 0x40},
                             {8, 16, 0x36, 0x40}, {8, 16, 0x37, 0x40}, {16, 0, 0x20, 0x40}, {16, 8, 0x24, 0x40},
                             {16, 16, 0x27, 0x40}, {16, 24, 0x2A, 0x40}, {24, 8, 0x23, 0x40}, {24, 24, 0x29, 0x40}};
    // Orientation 1: rows at X - 16 + dx from the anchor at dx 16; x = X - 8.
    expect_outcome({true, 2, 88, 60, 1, 8, 0, 12},
                   run(ombrel_match_hero_ground, table_of(place(with_palette(rows, 1), 80, 60))), "flipped sprites");
    std::vector<spr> plain;
    // The same reflection as in a mirrored placement at x 80: the anchor goes to 96 - 16 = 80,
    // which is also the expected x, and the row at dx 24 reaches 72. Attribute 0x01 has no flip
    // and keeps palette 1, so the player stays 1 while the flag turns to 1.
    for (const row& r : rows) plain.push_back({96 - r.dx, 60 + r.dy, r.tile, 0x01});
    expect_outcome({true, 2, 80, 60, 1, 8, 1, 12}, run(ombrel_match_hero_ground, table_of(plain)), "plain sprites");
}

// The rows use palette 1 but the expected player is 0: this recogniser doesn't report the palette.
// Mirroring changes the flag alone, not the origin.
TEST(Wyvern, BothSetsAndOrientations) {
    std::vector<row> set1 = {{0, 8, 0xF2, 0x01}, {0, 16, 0xF5, 0x01}, {0, 24, 0xF7, 0x01}, {8, 8, 0xF9, 0x01},
                             {8, 16, 0xF6, 0x01}, {8, 24, 0xF8, 0x01}, {16, 8, 0xFA, 0x01}};
    std::vector<row> part = set1;
    part.resize(5);
    std::vector<spr> cut = place(set1, 30, 100);
    cut.erase(cut.begin() + 2);  // an on-screen row missing from set 1 ends that candidate
    expect_outcome({true, 1, 30, 100, 0, 0, 0, 7}, run(ombrel_match_wyvern, table_of(place(set1, 30, 100))), "set 1");
    expect_outcome({true, 1, 30, 100, 0, 0, 1, 7}, run(ombrel_match_wyvern, table_of(place(set1, 30, 100, true))),
                   "set 1 mirrored");
    expect_outcome({false}, run(ombrel_match_wyvern, table_of(cut)), "a row missing");
}

// Each case brings its own recogniser, so one table covers them all. The player field of the
// outcome differs in use between them: the green orb cases expect the whole attribute byte there,
// such as 0x43, the flash column and halo cases the palette, 2 for attribute 0x42, and the
// guardian and swirl cases 0 even with palette 3.
struct object_case {
    const char* name;
    ombrel_recogniser match;
    std::vector<spr> sprites;
    outcome want;
};

TEST(ObjectRecognisers, GroupsFoundAndRefused) {
    // The expected x and y are the group's top left corner, not the first sprite listed. The
    // spindle at (50, 40) gives (42, 32), since it sits 8 pixels into its group both ways, and the
    // rotated swirl starts at (48, 48) but reports (40, 40). The corner may lie off screen: a
    // flipped halo half at x 4 is the right one, so x is 4 - 8 = -4. At the right edge, a half at
    // 250 is enough because its partner would start at 258.
    const object_case cases[] = {
        // Pods: the spindle alone in an empty place; refused when a sprite stands in a cell.
        {"spindle, one sprite", ombrel_match_pod, {{50, 40, 0x84, 0x40}}, {true, 2, 42, 32, 0, 0, 0, 1}},
        {"spindle, cell taken", ombrel_match_pod, {{50, 40, 0x84, 0x40}, {42, 40, 0x11, 0}}, {false}},
        {"pod 1, mirrored", ombrel_match_pod,
         {{58, 40, 0x89, 0x40}, {50, 40, 0x8A, 0x40}, {58, 48, 0x8B, 0x40}, {50, 48, 0x8C, 0x40}},
         {true, 1, 50, 40, 0, 0, 1, 4}},
        {"pod 0 at the bottom", ombrel_match_pod, {{50, 236, 0x85, 0}, {58, 236, 0x86, 0}},
         {true, 0, 50, 236, 0, 0, 0, 2}},
        // Guardians: upright and upside down, palette 3 behind the background.
        {"guardian 1", ombrel_match_guardian,
         {{20, 30, 0xBA, 0x23}, {28, 30, 0xBA, 0x63}, {20, 38, 0xB7, 0x23}, {28, 38, 0xB7, 0x63}},
         {true, 1, 20, 30, 0, 0, 0, 4}},
        {"guardian 0 upside down at the right edge", ombrel_match_guardian,
         {{248, 30, 0xB7, 0xA3}, {248, 38, 0xB6, 0xA3}}, {true, 0, 248, 30, 0, 0, 1, 2}},
        {"guardian with a cell missing", ombrel_match_guardian,
         {{20, 30, 0xB6, 0x23}, {28, 30, 0xB6, 0x63}, {20, 38, 0xB7, 0x23}}, {false}},
        {"guardian, one sprite", ombrel_match_guardian, {{20, 30, 0xBC, 0x23}}, {false}},
        // Green orbs: a flipped anchor mirrors the shape; the exact attribute byte.
        {"green orb 2 mirrored", ombrel_match_green_orb,
         {{108, 60, 0xD5, 0x43}, {100, 60, 0xD6, 0x43}, {108, 68, 0xD7, 0x43}, {100, 68, 0xD8, 0x43}},
         {true, 2, 100, 60, 0x43, 0, 1, 4}},
        {"green orb at the right edge", ombrel_match_green_orb, {{248, 60, 0xD5, 0x03}, {248, 68, 0xD7, 0x03}},
         {true, 2, 248, 60, 0x03, 0, 0, 2}},
        {"green orb, one attribute unlike", ombrel_match_green_orb,
         {{100, 60, 0xD5, 0x03}, {108, 60, 0xD6, 0x23}, {100, 68, 0xD7, 0x03}, {108, 68, 0xD8, 0x03}}, {false}},
        // Blue orbs: with the power-up inside, the power-up form.
        {"blue orb with power-up", ombrel_match_blue_orb,
         {{70, 90, 0x56, 0x01}, {78, 90, 0x5A, 0x02}, {70, 98, 0x5A, 0xC1}, {78, 98, 0x5A, 0x80},
          {74, 94, 0x5B, 0x00}},
         {true, 1, 70, 90, 1, 0, 0, 5}},
        {"blue orb of palette 3", ombrel_match_blue_orb, {{70, 90, 0x56, 0x03}, {78, 90, 0x5A, 0x03}}, {false}},
        // Flash columns: found from any of their sprites, up to line 207.
        {"flash column", ombrel_match_flash, {{90, 120, 0x5F, 0x42}, {90, 104, 0x5F, 0x42}, {90, 112, 0x5F, 0x42}},
         {true, 3, 90, 104, 2, 0, 0, 3}},
        {"flash past line 207", ombrel_match_flash, {{90, 200, 0x5F, 0x02}, {90, 208, 0x5F, 0x02}},
         {true, 1, 90, 200, 2, 0, 0, 1}},
        {"flight flash", ombrel_match_flight_flash, {{9, 30, 0x53, 0x02}, {9, 38, 0x53, 0x00}},
         {true, 2, 9, 30, 0, 0, 0, 2}},
        // Swirls: rotated; a later row may be empty, the first may not.
        {"swirl 1 rotated", ombrel_match_swirl,
         {{48, 48, 0x21, 0xC3}, {40, 48, 0x22, 0xC3}, {48, 40, 0x23, 0xC3}, {40, 40, 0x24, 0xC3}},
         {true, 1, 40, 40, 0, 0, 1, 4}},
        {"swirl 2, last row empty", ombrel_match_swirl,
         {{40, 40, 0x25, 3}, {48, 40, 0x26, 3}, {56, 40, 0x27, 3}, {40, 48, 0x28, 3}, {48, 48, 0x29, 3},
          {56, 48, 0x2A, 3}},
         {true, 2, 40, 40, 0, 0, 0, 6}},
        {"swirl 2, first row short", ombrel_match_swirl, {{40, 40, 0x25, 3}, {48, 40, 0x26, 3}, {40, 48, 0x28, 3}},
         {false}},
        // Death halos: cut by either edge.
        {"halo at the left edge", ombrel_match_death_halo, {{4, 70, 0x5E, 0x42}}, {true, 0, -4, 70, 2, 0, 0, 1}},
        {"halo at the right edge", ombrel_match_death_halo, {{250, 70, 0x5E, 0x02}}, {true, 0, 250, 70, 2, 0, 0, 1}},
        {"halo, half missing", ombrel_match_death_halo, {{100, 70, 0x5E, 0x02}}, {false}},
        {"chamber eyes 3 at the right edge", ombrel_match_chamber_eyes, {{248, 30, 0xC1, 0x00}, {248, 38, 0xC2, 0x00}},
         {true, 3, 248, 30, 0, 0, 0, 2}},
        {"turret, second pass", ombrel_match_turret,
         {{244, 50, 0xC6, 0x01}, {252, 50, 0xC7, 0x01}, {248, 58, 0xC9, 0x02}}, {true, 1, 244, 50, 0, 0, 0, 3}},
        {"serpent 0", ombrel_match_serpent,
         {{240, 10, 0xB0, 0x00}, {248, 10, 0xB1, 0x00}, {240, 18, 0xB0, 0x80}, {248, 18, 0xB1, 0x80}},
         {true, 0, 240, 10, 0, 0, 0, 4}},
        {"serpent 2 at the band's foot", ombrel_match_serpent, {{10, 207, 0xB5, 0x40}, {2, 207, 0xB5, 0x00}},
         {true, 2, 2, 207, 0, 0, 0, 2}},
        {"burst 0, one sprite", ombrel_match_burst, {{10, 10, 0x7D, 0x00}}, {true, 0, 10, 10, 0, 0, 0, 1}},
        {"burst 4, rotated", ombrel_match_burst, {{10, 207, 0x72, 0xC0}, {18, 207, 0x71, 0xC0}},
         {true, 4, 10, 207, 0, 0, 0, 2}},
        {"burst, one sprite of a pair", ombrel_match_burst, {{10, 10, 0x77, 0x00}}, {false}},
    };
    // Tops near 207 test the limit: 207 is stored as Y 206 and still counts, while 208 is stored
    // as Y 207 and is left out of the flash column.
    for (const auto& c : cases) expect_outcome(c.want, run(c.match, table_of(c.sprites)), c.name);
}

// Sprites below Y 207 count only for the tall band's recognisers; a
// hidden sprite (Y 255) never counts.
TEST(ObjectRecognisers, BandsAndHiddenSprites) {
    expect_outcome({true, 0, 50, 232, 0, 0, 0, 2},
                   run(ombrel_match_guardian, table_of({{50, 232, 0xB6, 0x23}, {58, 232, 0xB6, 0x63}})), "tall band");
    // The same two positions as the guardian above, refused here because of the lower limit on Y.
    expect_outcome({false}, run(ombrel_match_chamber_eyes, table_of({{50, 232, 0xFB, 0}, {58, 232, 0xFB, 0x40}})),
                   "short band");
    oam_table o = table_of({{50, 40, 0xB6, 0x23}, {58, 40, 0xB6, 0x63}});
    // Overwrites the Y byte of sprite 0 only; its tile, attribute and X stay as they were written.
    o[0] = 0xFF;
    expect_outcome({false}, run(ombrel_match_guardian, o), "hidden");
}

}  // namespace
