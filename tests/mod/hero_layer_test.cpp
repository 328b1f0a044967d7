// The hero layer, the special form's repaint and the status digits: hero
// artwork placed and recoloured (second player, golden poses), two heroes
// ordered by their sprites, the special form's sprites copied back only
// where no artwork in front took the pixel, and a digit redrawn from the
// ui-font with its outline, behind a stock sprite of lower index.
#include <gtest/gtest.h>

#include <cstring>

#include "art_fixture.h"
#include "mod/background.h"
#include "mod/layers.h"
#include "mod/priority.h"
#include "mod/sprite_lists.h"
#include "picture_double.h"

namespace ombrel_test {
namespace {

class hero_layer : public art_scene {
protected:
    void SetUp() override {
        art_scene::SetUp();
        std::memset(ombrel_art_hero_frames, 0, sizeof ombrel_art_hero_frames);
    }
    // Every pixel of hero frame f opaque in one colour, with its row in blue
    // where asked.
    static void fill_frame(int f, uint8_t r, uint8_t g, uint8_t b) {
        for (int i = 0; i < 80 * 72; i++) {
            uint8_t* t = ombrel_art_hero_frames + (size_t(f) * 80 * 72 + size_t(i)) * 4;
            t[0] = r, t[1] = g, t[2] = b, t[3] = 255;
        }
    }
    static void add_hero(int variant, int x, int y, int sprite, int player = 0, int pose = 0) {
        ombrel_match& h = ombrel_heroes[ombrel_hero_count++];
        h = {};
        h.variant = variant, h.x = x, h.y = y, h.player = player, h.pose = pose;
        h.claimed[sprite] = 1;
    }
    static uint32_t at(int x, int y) { return ombrel_canvas[y * 512 + x]; }
};

TEST_F(hero_layer, FlightHeroPlacedAndRecolouredForTheSecondPlayer) {
    fill_frame(0, 200, 40, 100);  // red enough to turn blue
    add_hero(0, 50, 50, 0, 1);
    ombrel_draw_layers();
    EXPECT_EQ(at(91, 96), CANVAS_FILL);
    EXPECT_EQ(at(92, 96), 0xFF3264C8u);  // (B/2, R/2, R)
    EXPECT_EQ(at(171, 167), 0xFF3264C8u);
    EXPECT_EQ(at(172, 167), CANVAS_FILL);
    fill_frame(0, 128, 128, 128);  // grey stays
    ombrel_draw_layers();
    EXPECT_EQ(at(92, 96), 0xFF808080u);
}

TEST_F(hero_layer, GoldenBandsFollowThePose) {
    fill_frame(1, 30, 60, 90);
    add_hero(1, 50, 50, 0, 0, 3);  // bands 1 and 2: rows 0-35
    ombrel_draw_layers();
    uint32_t gold = ombrel_argb({((3 * 60) >> 2) + 60, ((3 * 60) >> 2) + 42, ((60 * 43692) >> 16) + 12});
    EXPECT_EQ(at(100, 96 + 35), gold);
    EXPECT_EQ(at(100, 96 + 36), 0xFF1E3C5Au);
    ombrel_heroes[0].pose = 0;
    ombrel_draw_layers();
    EXPECT_EQ(at(100, 96), 0xFF1E3C5Au);
}

TEST_F(hero_layer, GroundHeroInPose7IsGoldenBelowRow24) {
    coord_art(ombrel_art_ground, 2065, 678);
    ombrel_scene_ground = 1;
    add_hero(0, 60, 100, 0, 0, 7);
    ombrel_draw_layers();
    // Column 56 is the centre column; row r samples 670 + trunc(8.6 (r - 71)).
    EXPECT_EQ(coord_at(2 * 60 - 32 + 56, 2 * 100 - 8 + 10), (coord{387, 146}));
    coord c = coord_at(2 * 60 - 32 + 56, 2 * 100 - 8 + 30);
    EXPECT_NE(c, (coord{387, 318}));
    ombrel_rgb g = ombrel_rgb_of(at(2 * 60 - 32 + 56, 2 * 100 - 8 + 30));
    EXPECT_EQ(g.r - g.g, 12);  // golden monochrome: R = G + 12
}

TEST_F(hero_layer, LowerSpriteIndexHeroInFront) {
    fill_frame(0, 200, 200, 200);
    fill_frame(1, 10, 10, 10);
    add_hero(0, 50, 50, 4);  // first record: drawn last
    add_hero(1, 60, 50, 2);
    ombrel_draw_layers();
    EXPECT_EQ(at(130, 110), 0xFF0A0A0Au);
    ombrel_heroes[1].claimed[2] = 0, ombrel_heroes[1].claimed[4] = 1;  // equal: the first record wins
    ombrel_draw_layers();
    EXPECT_EQ(at(130, 110), 0xFFC8C8C8u);
}

// Tile 1 of the $0000 table: every pixel opaque.
void solid_tile() { std::memset(&picture.chr[16], 0xFF, 16); }

TEST_F(hero_layer, SpecialFormRepaintedWhereNoArtworkInFrontTookIt) {
    solid_tile();
    picture_sprite(4, 100, 99, 1, 0);  // lines 100-107
    snap();
    for (int line = 100; line < 108; line++)
        for (int x = 100; x < 108; x++) ombrel_sprite_layer[line * 256 + x] = 0xFF00FF00;
    ombrel_special_hero = 1;
    ombrel_special_claimed[4] = 1;
    plain_art(ombrel_art_bolt, 16, 32, 200, 0, 0);
    ombrel_art_bolt_box = {0, 16, 0, 32};
    ombrel_bolts[0] = {104, 100, 0, 1};  // columns 208-223: in front of sprite 4
    ombrel_bolt_count = 1;
    ombrel_draw_layers();
    EXPECT_EQ(at(200, 200), 0xFF00FF00u);
    EXPECT_EQ(at(207, 215), 0xFF00FF00u);
    EXPECT_EQ(at(208, 200), 0xFFC80000u);
}

TEST_F(hero_layer, StatusDigitFromTheFontWithItsOutline) {
    std::vector<uint8_t> font(256 * 96 * 4, 0);
    int g = 101 - 80;  // "5"
    font[((size_t(g / 16) * 16 + 4) * 256 + size_t(g % 16) * 16 + 4) * 4 + 3] = 255;
    ombrel_art_ui_font = {font.data(), 256, 96};
    picture.palette[19] = 0xFFFFFFFF;
    solid_tile();
    picture_sprite(5, 60, 209, 101, 0);
    picture_sprite(2, 64, 209, 1, 0);  // a stock sprite in front, from column 128
    snap();
    ombrel_text_sprites[5] = 1;
    ombrel_claimed[5] = 1;
    ombrel_draw_layers();
    // The glyph pixel at (120 + 4, 420 + 4), its outline around it.
    EXPECT_EQ(at(124, 424), 0xFFF5DA9Eu);
    EXPECT_EQ(at(123, 423), 0xFF10121Au);
    EXPECT_EQ(at(125, 425), 0xFF10121Au);
    EXPECT_EQ(at(126, 424), CANVAS_FILL);
    ombrel_art_ui_font = {};
    // Moved under the stock sprite: the sprite stays in front.
    picture_sprite(5, 62, 209, 101, 0);
    snap();
    ombrel_art_ui_font = {font.data(), 256, 96};
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    ombrel_draw_layers();
    EXPECT_EQ(at(128, 424), CANVAS_FILL);
    EXPECT_EQ(at(127, 424), 0xFF10121Au);
    ombrel_art_ui_font = {};
}

}  // namespace
}  // namespace ombrel_test
