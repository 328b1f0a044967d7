// Two synthetic stage frames through the whole present, pinned by the
// hash of the canvas: a flight scene (sky, sand, a hero, an orb, a shot
// and an enemy the compositor leaves alone) and a ground scene (a hero
// and a wyvern over graded earth). The artwork is every image as a small
// opaque square, so the orb and the shot show as white squares and the
// hero, whose frames are never derived from it, as the background that
// replaced it. Set OMBREL_PICTURE_DIR to get the pictures as PNG files to
// look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "enhanced_fixture.h"
#include "fingerprint.h"
#include "mod/picture_source.h"
#include "mod/pictures.h"
#include "mod/snapshot.h"
#include "mod/sprite_lists.h"
#include "sprite_rows.h"

namespace {

using namespace ombrel_test;

// Patterns for the tiles the scenes use: a few shapes, by tile number.
void pattern(int tile, uint8_t low, uint8_t high, bool stripes = false) {
    for (int r = 0; r < 8; r++) {
        picture.chr[16 * tile + r] = stripes && (r & 1) ? uint8_t(~low) : low;
        picture.chr[16 * tile + 8 + r] = stripes && (r & 2) ? uint8_t(~high) : high;
    }
}

// The console frame the double's state would give: background, then
// sprites over it as the PPU orders them.
void render_console_frame() {
    ombrel_take_snapshot();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) {
            uint32_t c = ombrel_sample_background(x, y);
            picture.frame[y * 256 + x] = c;
            picture.bg_opaque[y * 256 + x] = c != picture.palette[0];
        }
    ombrel_picture.draw_sprites(picture.frame.data(), 256, 240, 0, picture.bg_opaque.data(), nullptr, nullptr);
}

class Scenes : public Enhanced {};

TEST_F(Scenes, FlightStage) {
    give_all_art();
    const uint32_t palette[32] = {0xFF0818B0, 0xFFC89040, 0xFF806020, 0xFFF0D0A0, 0xFF0818B0, 0xFF2060E0,
                                  0xFFA0C0F0, 0xFFFFFFFF, 0xFF0818B0, 0xFF10A020, 0xFF086010, 0xFF90E070,
                                  0xFF0818B0, 0, 0, 0, 0xFF0818B0, 0xFFF8F8F8, 0xFFD02020, 0xFFF0A000,
                                  0xFF0818B0, 0xFF30D0F0, 0xFF1060A0, 0xFFFFFFFF, 0xFF0818B0, 0xFFE040E0,
                                  0xFF802080, 0xFFFFC0FF, 0, 0, 0, 0};
    std::memcpy(picture.palette.data(), palette, sizeof palette);
    for (int t = 0; t < 8; t++) pattern(t, uint8_t(0x3C ^ t * 17), uint8_t(0x66 + t), true);
    pattern(0x81, 0x3C, 0x7E);
    pattern(0x3D, 0x18, 0x18);
    pattern(0x70, 0xFF, 0x81);
    flight_stage();
    // Background (table $1000): clouds in the sky, sand dunes below.
    pattern(256 + 1, 0xFF, 0x00);
    pattern(256 + 2, 0xAA, 0x55, true);
    pattern(256 + 3, 0x0F, 0xF0);
    picture.flags.fill(0x10);
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            int tile = row >= 22 ? 1 + (row + col) % 3 : (row % 7 == 2 && col % 9 < 3) ? 3 : 0;
            picture.nametables[row * 32 + col] = uint8_t(tile);
        }
    for (int i = 0; i < 64; i++) picture.nametables[0x3C0 + i] = i < 40 ? 0x55 : 0x00;
    for (int y = 0; y < 240; y++) picture.scroll_y[y] = y + 16;
    int next = put_rows(0, FLIGHT_POSE_0, 100, 90);
    next = put_rows(next, {{0, 0, 0x81, 0}, {8, 0, 0x81, 0x40}, {0, 8, 0x81, 0x80}, {8, 8, 0x81, 0xC0}}, 180, 60);
    set_tile_hash(0x3D, 0xEAFFCCBD);
    next = put_rows(next, {{0, 0, 0x3D, 0}}, 150, 100);
    put_rows(next, {{0, 0, 0x70, 1}, {8, 0, 0x70, 0x41}}, 40, 140);
    render_console_frame();
    const uint32_t* c = present_enhanced();
    keep_picture("flight-console", picture.frame.data(), 256, 240);
    keep_picture("flight-enhanced", c, 512, 480);
    EXPECT_EQ(1, ombrel_hero_count);
    EXPECT_EQ(1, ombrel_orb_count);
    EXPECT_EQ(1, ombrel_shot_count);
    EXPECT_EQ(0x53D3BCCBu, picture_hash(c, 512, 480));
}

TEST_F(Scenes, GroundStage) {
    give_all_art();
    const uint32_t palette[32] = {0xFF101010, 0xFFA05030, 0xFF603018, 0xFFE0B080, 0xFF101010, 0xFF4080E0,
                                  0xFF204080, 0xFFC0C0C0, 0xFF101010, 0xFF808080, 0xFF404040, 0xFFF0F0F0,
                                  0xFF101010, 0, 0, 0, 0xFF101010, 0xFFF8F8F8, 0xFF2040F0, 0xFFF0C080,
                                  0xFF101010, 0xFF20C040, 0xFF106020, 0xFFE0FFE0, 0, 0, 0, 0,
                                  0, 0, 0, 0};
    std::memcpy(picture.palette.data(), palette, sizeof palette);
    for (int t = 0; t < 0x20; t++) pattern(t, uint8_t(0x5A ^ t * 29), uint8_t(0x3C + t), true);
    for (int t = 0xF0; t <= 0xFA; t++) pattern(t, 0x7E, uint8_t(t), true);
    ground_stage();
    pattern(256 + 1, 0xFF, 0xFF);
    pattern(256 + 2, 0xCC, 0x33, true);
    pattern(256 + 3, 0x81, 0x7E);
    picture.flags.fill(0x10);
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            int tile = row >= 24 ? 1 : row >= 20 ? 2 : (col % 6 == 0 ? 3 : 0);
            picture.nametables[row * 32 + col] = uint8_t(tile);
        }
    for (int i = 0; i < 64; i++) picture.nametables[0x3C0 + i] = i < 24 ? 0xAA : i < 48 ? 0x55 : 0x00;
    for (int y = 0; y < 240; y++) picture.scroll_x[y] = 3;
    int next = put_rows(0, GROUND_POSE_0, 60, 128);
    put_rows(next, {{0, 8, 0xF2, 1}, {0, 16, 0xF5, 1}, {0, 24, 0xF7, 1}, {8, 0, 0xF0, 1}, {8, 8, 0xF3, 1},
               {8, 16, 0xF6, 1}, {8, 24, 0xF8, 1}, {16, 0, 0xF1, 1}, {16, 8, 0xF4, 1}},
        170, 90);
    render_console_frame();
    const uint32_t* c = present_enhanced();
    keep_picture("ground-console", picture.frame.data(), 256, 240);
    keep_picture("ground-enhanced", c, 512, 480);
    EXPECT_EQ(1, ombrel_hero_count);
    EXPECT_EQ(1, ombrel_wyvern_count);
    EXPECT_EQ(0xD7DABBA6u, picture_hash(c, 512, 480));
}

}  // namespace
