// The replacement backgrounds over scenes built in the picture double:
// which pixels a step may repaint (background lines through the $1000
// table, not the clipped left columns, not next to a sprite), the text
// glyphs, the bonus bricks' recolour, the water's steps against a made-up
// cycle count, the gateway found from its marker, the boss's source rows
// at their depths, and the cavern and temple steps with injected tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "art_fixture.h"
#include "cyc/state/hash.h"
#include "fingerprint.h"
#include "mod/background.h"
#include "mod/flight_stage.h"
#include "mod/ground_stages.h"
#include "mod/late_stages.h"
#include "mod/recognition.h"
#include "picture_double.h"

namespace ombrel_test {
namespace {

class backgrounds : public art_scene {
protected:
    void SetUp() override {
        art_scene::SetUp();
        picture.flags.fill(0x10);  // background from $1000 on every line
        for (int y = 0; y < 240; y++) picture.scroll_y[y] = y;  // an unscrolled screen
        snap();
    }
    static uint32_t at(int x, int y) { return ombrel_canvas[y * 512 + x]; }
    static void fill_nametable(int n, uint8_t tile, uint8_t attribute = 0) {
        std::fill_n(&picture.nametables[n * 1024], 960, tile);
        std::fill_n(&picture.nametables[n * 1024 + 960], 64, attribute);
    }
    // The snapshot's own fingerprints of $1000 tiles, as a table.
    static std::vector<uint32_t> prints_of(int first, int count) {
        return {ombrel_ppu_snapshot.tile_hash + 256 + first, ombrel_ppu_snapshot.tile_hash + 256 + first + count};
    }
    std::vector<uint8_t> font_;
};

TEST_F(backgrounds, TextGlyphsOnlyWhereTheBackgroundMayBeRepainted) {
    set_tile_hash(256 + 0x41, 0x3B29D2D7);  // the letter "A"
    fill_nametable(0, 0x41);
    picture.palette[1] = 0xFFFFFFFF;
    picture.mask[10] = 0x16;    // background hidden
    picture.flags[11] = 0x00;   // background from $0000
    picture.mask[12] = 0x1C;    // left 8 columns hidden
    snap();
    ombrel_sprite_proximity[13 * 256 + 40] = 1;
    // The glyph of "A" (code 65: cell column 1, row 2) opaque at its top-left
    // pixel only.
    font_.assign(256 * 96 * 4, 0);
    font_[(32 * 256 + 16) * 4 + 3] = 255;
    ombrel_art_ui_font = {font_.data(), 256, 96};
    ombrel_draw_background_text(false);
    ombrel_art_ui_font = {};
    uint32_t text = 0xFFF5DA9E;  // brightness 255
    EXPECT_EQ(at(16, 2 * 8), text);           // column 8, line 8: wx mod 8 = 0, sy mod 8 = 0
    EXPECT_EQ(at(17, 2 * 8), 0xFF000000u);    // glyph transparent: palette entry 0
    EXPECT_EQ(at(16, 2 * 9), 0xFF000000u);
    EXPECT_EQ(at(16, 2 * 10), CANVAS_FILL);   // hidden background
    EXPECT_EQ(at(16, 2 * 11), CANVAS_FILL);   // $0000 table
    EXPECT_EQ(at(0, 2 * 12), CANVAS_FILL);    // clipped left columns
    EXPECT_EQ(at(16, 2 * 12), 0xFF000000u);
    EXPECT_EQ(at(80, 2 * 13), CANVAS_FILL);   // next to a sprite
    EXPECT_EQ(at(96, 2 * 16), text);
}

TEST_F(backgrounds, TextOverTheBackdropBlendsOverIt) {
    set_tile_hash(256 + 0x41, 0x3B29D2D7);
    fill_nametable(0, 0x41);
    picture.palette[1] = 0xFFFFFFFF;
    snap();
    font_.assign(256 * 96 * 4, 0);
    for (int y = 32; y < 48; y++)
        for (int x = 16; x < 32; x++) font_[(size_t(y) * 256 + size_t(x)) * 4 + 3] = 128;
    ombrel_art_ui_font = {font_.data(), 256, 96};
    ombrel_draw_background_text(true);
    ombrel_art_ui_font = {};
    // (0x10 * 127 + 245 * 255 * 128 / 255) / 255 and so on.
    EXPECT_EQ(at(100, 100), 0xFF827D67u);
}

// 2048 pattern bytes at $1000 whose fingerprint is the bonus stage's.
void bonus_patterns() {
    for (uint8_t seed = 0;; seed++) {
        picture.chr[0x1400] = seed;
        uint32_t state = cyc_fnv1a32(picture.chr.data() + 0x1000, 2044);
        if (fnv_suffix(state, 0x357A966F, picture.chr.data() + 0x17FC)) return;
    }
}

TEST_F(backgrounds, BonusBricksRecolourBrightRed) {
    std::fill_n(&picture.chr[0x1000], 8, 0xFF);  // tile 0: colour 1
    bonus_patterns();
    picture.palette[1] = 0xFFE04030;
    snap();
    ombrel_draw_bonus_bricks();
    EXPECT_EQ(at(20, 20), 0xFFB54C29u);  // (178, 75, 41) * 261 / 256
    EXPECT_EQ(at(21, 20), 0xFFB24B29u);
    EXPECT_EQ(at(20, 21), 0xFFB24B29u);
    EXPECT_EQ(at(21, 21), 0xFFAE4928u);  // * 251 / 256
    picture.palette[1] = 0xFF101010;  // dark: graded, no shading
    snap();
    ombrel_draw_bonus_bricks();
    EXPECT_EQ(at(20, 20), at(21, 21));
    picture.chr[0x17FF] ^= 1;  // another stage
    picture.palette[1] = 0xFFE04030;
    snap();
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    ombrel_draw_bonus_bricks();
    EXPECT_EQ(at(20, 20), CANVAS_FILL);
}

TEST_F(backgrounds, WaterPhasesFollowTheCycleCounter) {
    struct step {
        uint64_t cycles;
        bool moving;
        int across, down;
    };
    const step steps[] = {{0, true, 0, 0},           {178685, true, 0, 0},     {178686, true, 1, 0},
                          {714744, true, 4, 1},      {178686ull * 512, true, 0, 128},
                          {178686ull * 515, true, 3, 128}, {714744ull * 9, false, 0, 0}};
    for (const step& s : steps) {
        ombrel_water_phase w = ombrel_water_phase_at(s.cycles, s.moving);
        EXPECT_EQ(w.across, s.across) << s.cycles;
        EXPECT_EQ(w.down, s.down) << s.cycles;
    }
}

TEST_F(backgrounds, FlightWaterMovesWithItsPhase) {
    set_tile_hashes(256 + 4, ombrel_flight_prints, 4);
    fill_nametable(0, 4);
    for (int i = 0; i < 4; i++) picture.palette[i] = 0xFF1020D5;  // dark blue: water
    snap();
    std::vector<uint8_t> water(256 * 256 * 4);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            uint8_t* t = &water[(size_t(y) * 256 + size_t(x)) * 4];
            t[0] = uint8_t(x), t[1] = uint8_t(y), t[2] = 0, t[3] = 255;
        }
    ombrel_art_flight_water = {water.data(), 256, 256};
    plain_art(ombrel_art_flight_sandstone, 4, 4, 9, 9, 9);
    ombrel_draw_flight_stage(ombrel_flight_prints, {0, 0});
    EXPECT_EQ(at(40, 6), ombrel_argb({40 * 3 / 4, 6 * 3 / 4, 0}));  // kw / 640 = 480 / 640
    ombrel_draw_flight_stage(ombrel_flight_prints, {5, 3});
    EXPECT_EQ(at(40, 6), ombrel_argb({45 * 3 / 4, 9 * 3 / 4, 0}));
    ombrel_draw_flight_stage(ombrel_flight_prints, {300, 0});  // 340: mirrored back to 171
    EXPECT_EQ(at(40, 6), ombrel_argb({171 * 3 / 4, 6 * 3 / 4, 0}));
    ombrel_art_flight_water = {};
}

TEST_F(backgrounds, GatewayFoundFromItsMarkerOrItsColumn) {
    EXPECT_FALSE(ombrel_find_gateway().found);
    uint8_t* nt1 = &picture.nametables[1024];
    auto put = [&](uint8_t* nt, int row, int column, int tile) { nt[row * 32 + column] = uint8_t(tile); };
    put(nt1, 20, 5, 0x58), put(nt1, 20, 6, 0x5A), put(nt1, 21, 5, 0x59), put(nt1, 21, 6, 0x5B);
    snap();
    ombrel_gateway_spot g = ombrel_find_gateway();
    EXPECT_TRUE(g.found);
    EXPECT_EQ(g.nametable, 1);
    EXPECT_EQ(g.row, 6);
    EXPECT_EQ(g.column, 5);
    // Two column tiles in place with their partners outvote the marker.
    uint8_t* nt0 = &picture.nametables[0];
    put(nt0, 3, 12, 128), put(nt0, 3, 13, 130), put(nt0, 4, 12, 129), put(nt0, 4, 13, 131);
    snap();
    g = ombrel_find_gateway();
    EXPECT_EQ(g.nametable, 0);
    EXPECT_EQ(g.row, 3);
    EXPECT_EQ(g.column, 10);
}

TEST_F(backgrounds, GatewayDrawnWhereItsRowsHold) {
    const uint32_t gate[4] = {0xA97B8425, 0xCF9D38C4, 0x9C213A59, 0xCDAC5B50};
    set_tile_hashes(256 + 88, gate, 4);
    set_tile_hash(256 + 160, 0x49EF050E);
    set_tile_hash(256 + 164, 0x3A979D81);
    picture.palette[1] = 0xFFECECEC;
    // The gateway's column from row 2, columns 4 and 6; its last two rows
    // are the marker's left half.
    const int checks[16] = {128, 129, 152, 153, 172, 173, 192, 193, 224, 225, 64, 65, 72, 73, 88, 89};
    for (int k = 0; k < 16; k++) picture.nametables[(2 + k) * 32 + (k < 6 ? 6 : 4)] = uint8_t(checks[k]);
    picture.nametables[16 * 32 + 5] = 0x5A, picture.nametables[17 * 32 + 5] = 0x5B;
    picture.nametables[5 * 32 + 6] = 0;  // row 3 does not hold
    snap();
    plain_art(ombrel_art_flight_gateway, 8, 8, 0, 0, 0);
    for (int y = 0; y < 320; y++)
        for (int x = 0; x < 448; x++) {
            uint32_t c = coord_colour(x, y);
            uint8_t* t = ombrel_art_flight_gateway_frames + ((size_t(320) + size_t(y)) * 448 + size_t(x)) * 4;
            t[0] = uint8_t(c >> 16), t[1] = uint8_t(c >> 8), t[2] = uint8_t(c), t[3] = 255;
        }
    ombrel_draw_gateway(ombrel_gateway_prints);
    std::memset(ombrel_art_flight_gateway_frames, 0, sizeof ombrel_art_flight_gateway_frames);
    // Column 10 is 26 pixels into the gateway (its left edge at 240), line
    // 20 4 lines into it (rows from line 16); the door is open: frame 1.
    EXPECT_EQ(coord_at(20, 40), (coord{52, 10}));
    EXPECT_EQ(coord_at(21, 41), (coord{53, 11}));
    EXPECT_EQ(at(2 * 220, 40), CANVAS_FILL);     // right of the gateway
    EXPECT_EQ(at(20, 2 * 44), CANVAS_FILL);      // its row 3
    EXPECT_EQ(coord_at(20, 2 * 48), (coord{52, 80}));
    EXPECT_EQ(at(20, 2 * 144), CANVAS_FILL);     // below its 128 lines
}

TEST_F(backgrounds, BossSourceRowsAtTheirDepths) {
    set_tile_hashes(128, ombrel_cannon_fingerprints, OMBREL_CANNON_TILES);
    set_tile_hash(468, 0x4E10BFD6);
    set_tile_hash(484, 0xF8EBA9DA);
    set_tile_hash(500, 0x8780C67E);
    picture.palette[1] = 0xFFECECEC;
    snap();
    coord_art(ombrel_art_mechanical_boss, 1024, 1536);
    coord_art(ombrel_art_boss_cannon, 8, 8);
    ombrel_match cannon = {};
    cannon.x = 20 + 26, cannon.y = 10 + 81, cannon.player = 64;
    ombrel_boss_cannons[0] = cannon;
    ombrel_boss_cannon_count = 1;
    ombrel_draw_boss_backdrop(ombrel_boss_screen_prints);
    struct depth {
        int z, row;
    };
    for (depth d : {depth{0, 20}, {81, 373}, {82, 378}, {193, 776}, {194, 780}, {273, 1140}, {274, 1145}, {383, 1506}})
        EXPECT_EQ(coord_at(40 + 6, 20 + d.z), (coord{4 * 6, d.row})) << d.z;
    // Lower down the boss's rectangle would reach line 290: lines 208-239 stay.
    ombrel_boss_cannons[0].y = 100 + 81;
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    ombrel_draw_boss_backdrop(ombrel_boss_screen_prints);
    EXPECT_NE(at(46, 2 * 207), CANVAS_FILL);
    for (int y = 2 * 208; y < 480; y++) ASSERT_EQ(at(46, y), CANVAS_FILL) << y;
}

TEST_F(backgrounds, LateGuardianFrameFollowsTheCycleCount) {
    const uint32_t gate[4] = {0xF3E8CDE0, 0x47A942B0, 0x97F4F0BA, 0x118B278A};
    set_tile_hashes(256 + 128, gate, 4);
    fill_nametable(0, 200, 0x55);  // a late-guardian tile, palette 1
    picture.palette[1] = 0xFFECECEC;
    picture_sprite(0, 90, 80, 55, 0x03);  // the guardian's sprite, near pixel (100, 100)
    snap();
    plain_art(ombrel_art_arena_bricks, 8, 8, 50, 50, 50);
    plain_art(ombrel_art_late_guardian, 8, 8, 0, 0, 0);
    for (int f = 0; f < 2; f++)
        for (int i = 0; i < 96 * 96; i++) {
            uint8_t* t = ombrel_art_late_guardian_frames + (size_t(f) * 96 * 96 + size_t(i)) * 4;
            t[0] = f ? 0 : 200, t[1] = f ? 200 : 0, t[2] = 0, t[3] = 255;
        }
    std::vector<uint32_t> guardian = prints_of(192, OMBREL_LATE_GUARDIAN_PRINTS), bricks(OMBREL_BRICK_PRINTS);
    ombrel_arena_tables tables = {guardian.data(), bricks.data()};
    const uint8_t* oam = picture.oam.data();
    ombrel_draw_arena(tables, oam, 2144231);
    EXPECT_EQ(at(200, 200), 0xFFC80000u);
    ombrel_draw_arena(tables, oam, 2144232);
    EXPECT_EQ(at(200, 200), 0xFF00C800u);
    picture_sprite(0, 90, 255, 55, 0x03);  // no sprite: frame 0
    ombrel_draw_arena(tables, oam, 2144232);
    EXPECT_EQ(at(200, 200), 0xFFC80000u);
    std::memset(ombrel_art_late_guardian_frames, 0, sizeof ombrel_art_late_guardian_frames);
}

class cavern : public backgrounds {
protected:
    void SetUp() override {
        backgrounds::SetUp();
        fill_nametable(0, 5);  // blank tile: colour 0, tissue
        picture.palette[2] = 0xFFFFFFFF;
        picture.palette[5] = 0xFFFFFFFF;
        snap();
        plain_art(ombrel_art_cavern_tissue, 8, 8, 100, 100, 100);
    }
    static constexpr uint32_t TISSUE = 0xFF3C3C3C;  // 100 * 126 / 210
};

TEST_F(cavern, RepaintedWhenItsFirstTwelveTilesMatch) {
    for (int row = 0; row < 30; row++) picture.nametables[row * 32 + 10] = 20;
    snap();
    std::vector<uint32_t> table = prints_of(4, OMBREL_CAVERN_PRINTS);
    table[16] ^= 1;  // tile 20 differs: only its column is left alone
    ombrel_draw_cavern(table.data());
    EXPECT_EQ(at(20, 20), TISSUE);
    EXPECT_EQ(at(2 * 80, 20), CANVAS_FILL);
    table[16] ^= 1;
    table[5] ^= 1;  // tile 9 differs: not the cavern
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    ombrel_draw_cavern(table.data());
    EXPECT_EQ(at(20, 20), CANVAS_FILL);
}

TEST_F(cavern, RibsBlendIntoTheTissueByTheirDistanceToTheEdge) {
    fill_nametable(0, 80, 0x55);  // rib tiles, palette 1
    for (int row = 0; row < 30; row++) picture.nametables[row * 32] = 4;  // not rib: tile below 64
    snap();
    plain_art(ombrel_art_cavern_sandstone, 8, 8, 0, 0, 0);
    plain_art(ombrel_art_cavern_ribs_public, 8, 8, 0, 0, 0);
    for (int i = 0; i < 128 * 128; i++) {
        uint8_t* t = ombrel_art_cavern_tiles + (size_t(128 * 128) + size_t(i)) * 4;  // the brain
        t[0] = t[1] = t[2] = 200, t[3] = 255;
    }
    std::vector<uint32_t> table = prints_of(4, OMBREL_CAVERN_PRINTS);
    ombrel_draw_cavern(table.data());
    std::memset(ombrel_art_cavern_tiles, 0, sizeof ombrel_art_cavern_tiles);
    EXPECT_EQ(at(2 * 8, 200), 0xFF6A6266u);    // one pixel from the edge: weight 92
    EXPECT_EQ(at(2 * 100, 200), 0xFFBCA8B1u);  // no edge within 8 pixels: the rib alone
}

TEST_F(backgrounds, TempleOnlyWhenAllItsTilesMatch) {
    fill_nametable(0, 64);  // a panel tile, palette 0
    picture.palette[1] = 0xFFECECEC;
    snap();
    plain_art(ombrel_art_temple_panel, 64, 64, 90, 80, 70);
    std::vector<uint32_t> table(OMBREL_TEMPLE_PRINTS);
    for (int i = 0; i < OMBREL_TEMPLE_PRINTS; i++) table[i] = ombrel_ppu_snapshot.tile_hash[256 + ombrel_temple_tile(i)];
    ombrel_draw_temple(table.data());
    EXPECT_EQ(at(30, 30), 0xFF5A5046u);
    table[115] ^= 1;
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    ombrel_draw_temple(table.data());
    EXPECT_EQ(at(30, 30), CANVAS_FILL);
}

}  // namespace
}  // namespace ombrel_test
