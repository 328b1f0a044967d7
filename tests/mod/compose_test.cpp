// The compositor's frame: the picture double against the live picture API
// on the project's scene program, the background sample against the PPU's
// own picture, the stock layer's repainted cells, Scale2x with the scene's
// colours, the proximity mask, and the order of one present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <vector>

#include "cyc/machine/machine.h"
#include "cyc/runtime/picture.h"
#include "enhanced_fixture.h"
#include "mod/compose.h"
#include "mod/game_mod.h"
#include "mod/picture_source.h"
#include "mod/pictures.h"
#include "mod/scale.h"
#include "mod/snapshot.h"
#include "mod/sprite_lists.h"
#include "mod/stock_layer.h"
#include "mod_fixture.h"
#include "support/program_run.h"

namespace {

using namespace ombrel_test;

int skip_odd(int sprite, int x, int, int* draw_x, void*) {
    *draw_x = x;
    return sprite % 2 == 0;
}

using layer = std::vector<uint32_t>;

layer sprites_of(const ombrel_picture_source& api, cyc_sprite_filter filter) {
    layer out(256 * 240, 0);
    api.draw_sprites(out.data(), 256, 240, 0, api.bg_opaque(), filter, nullptr);
    return out;
}

class LiveScene : public ::testing::Test {
protected:
    void SetUp() override {
        reset_mod_state();
        ASSERT_TRUE(cyc_test::start_program("mod_scene"));
        cyc_test::run_frames(12);
        picture_copy_live();
    }
    void TearDown() override {
        picture_uninstall();
        reset_mod_state();
    }
};

// The double is what the tests build scenes on: it must redraw sprites
// exactly as the live API does (flips, behind the background, the left
// column, a sprite at Y 239, the filter), and an enhanced present over it
// must be the one over the live machine.
TEST_F(LiveScene, DoubleDrawsAsTheLiveApi) {
    for (cyc_sprite_filter filter : {static_cast<cyc_sprite_filter>(nullptr), skip_odd}) {
        layer live = sprites_of(ombrel_picture_live, filter);
        picture_install();
        layer fake = sprites_of(ombrel_picture, filter);
        picture_uninstall();
        EXPECT_EQ(live, fake);
        EXPECT_GT(std::count_if(live.begin(), live.end(), [](uint32_t p) { return p != 0; }), 100);
    }
    int w, h;
    ombrel_enhanced_graphics = 1;
    const uint32_t* p = ombrel_present(nullptr, &w, &h);
    std::vector<uint32_t> live(p, p + 512 * 480);
    picture_install();
    p = ombrel_present(nullptr, &w, &h);
    std::vector<uint32_t> fake(p, p + 512 * 480);
    EXPECT_EQ(live, fake);
}

// Where no sprite pixel lies, the background sample is the pixel the PPU
// drew: both nametables, the split's scroll, the hidden left columns.
TEST_F(LiveScene, BackgroundSampleIsWhatThePpuDrew) {
    picture_install();
    ombrel_take_snapshot();
    layer sprites = sprites_of(ombrel_picture, nullptr);
    const uint32_t* frame = picture.frame.data();
    int compared = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) {
            if (sprites[y * 256 + x] != 0) continue;
            ASSERT_EQ(frame[y * 256 + x], ombrel_sample_background(x, y)) << x << "," << y;
            compared++;
        }
    EXPECT_GT(compared, 60000);
}

class Compositor : public Enhanced {};

TEST_F(Compositor, EnhancedOffHandsBackTheConsoleFrame) {
    picture.frame[5] = 0xFF123456;
    picture.chr[0] = 0xAA;
    ombrel_ppu_snapshot.chr[0] = 0;
    ombrel_enhanced_graphics = 0;
    int w = 0, h = 0;
    const uint32_t* p = ombrel_present(nullptr, &w, &h);
    EXPECT_EQ(picture.frame.data(), p);
    EXPECT_EQ(256, w);
    EXPECT_EQ(240, h);
    EXPECT_EQ(0, ombrel_ppu_snapshot.chr[0]);  // no snapshot taken
    present_enhanced();
    EXPECT_EQ(0xAA, ombrel_ppu_snapshot.chr[0]);
}

TEST_F(Compositor, BackgroundSampleRules) {
    // Tile 1 row 0 opaque with value 1 (low plane), palette group from the
    // attribute; scroll wraps through the four nametables.
    picture.chr[0x10] = 0xFF;
    picture.nametables[0] = 1;          // table 0, tile (0, 0)
    picture.nametables[0x3C0] = 0x02;   // group 2 for the top-left quadrant
    picture.nametables[0x400] = 1;      // table 1
    picture.nametables[0x800 + 32] = 1;  // table 2, tile row 1
    picture.palette[0] = 0xFF000000;
    picture.palette[9] = 0xFF090909;
    picture.palette[1] = 0xFF010101;
    picture.flags.fill(0);
    struct row {
        int mask, scroll_x, scroll_y, x;
        uint32_t expected;
    } rows[] = {
        {0x1E, 0, 0, 3, 0xFF090909},    // table 0, group 2
        {0x16, 0, 0, 3, 0xFF000000},    // background off
        {0x1C, 0, 0, 3, 0xFF000000},    // left columns clipped
        {0x1C, 0, 0, 8, 0xFF000000},    // column 8 is shown, tile 1 is transparent there
        {0x1E, 256, 0, 0, 0xFF010101},  // table 1 (attribute 0: group 0)
        {0x1E, 0, 248, 0, 0xFF010101},  // table 2, line 8 of it: tile row 1
        {0x1E, 510, 0, 2, 0xFF090909},  // wraps to column 0
    };
    for (const row& r : rows) {
        picture.mask[0] = uint8_t(r.mask);
        picture.scroll_x[0] = r.scroll_x;
        picture.scroll_y[0] = r.scroll_y;
        ombrel_take_snapshot();
        EXPECT_EQ(r.expected, ombrel_sample_background(r.x, 0)) << r.mask << " " << r.scroll_x << " " << r.x;
    }
}

// A claimed sprite's cell is repainted with the background (or an
// unclaimed sprite there), clipped at column 255 and line 239.
TEST_F(Compositor, ClaimedCellsAreRepaintedWithinThePicture) {
    picture.frame.fill(0xFF777777);
    picture.palette[0] = 0xFF000000;
    picture.palette[17] = 0xFF110000;
    for (int i = 0; i < 8; i++) picture.chr[0x20 + i] = 0xFF;  // tile 2: value 1 everywhere
    picture_sprite(0, 252, 100, 2, 0);
    picture_sprite(1, 10, 234, 2, 0);
    picture_sprite(2, 40, 50, 2, 0);
    picture_sprite(3, 44, 50, 2, 0);  // unclaimed, over half of sprite 2's cell
    ombrel_take_snapshot();
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    ombrel_claimed[0] = ombrel_claimed[1] = ombrel_claimed[2] = 1;
    ombrel_build_stock_layer(picture.frame.data(), true);
    auto at = [](int x, int y) { return ombrel_base_picture[y * 256 + x]; };
    EXPECT_EQ(0xFF000000u, at(252, 101));
    EXPECT_EQ(0xFF000000u, at(255, 108));
    EXPECT_EQ(0xFF777777u, at(251, 101));
    EXPECT_EQ(0xFF777777u, at(252, 109));
    EXPECT_EQ(0xFF000000u, at(10, 235));
    EXPECT_EQ(0xFF000000u, at(17, 239));
    EXPECT_EQ(0xFF777777u, at(10, 234));
    EXPECT_EQ(0xFF000000u, at(43, 51));
    EXPECT_EQ(0xFF110000u, at(44, 51));  // the unclaimed sprite
    EXPECT_EQ(0u, ombrel_sprite_layer[51 * 256 + 43]);
    EXPECT_EQ(0xFF110000u, ombrel_sprite_layer[51 * 256 + 51]);
    // Without a redraw the base picture is the frame and the layer stays.
    ombrel_build_stock_layer(picture.frame.data(), false);
    EXPECT_EQ(0xFF777777u, at(252, 101));
    EXPECT_EQ(0xFF110000u, ombrel_sprite_layer[51 * 256 + 51]);
}

// Plain Scale2x outside the stages: flat areas doubled, edges rounded,
// the border repeating its own pixels.
TEST_F(Compositor, Scale2xOutsideTheStages) {
    const uint32_t A = 0xFF0000AA, B = 0xFFBB0000;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) picture.frame[y * 256 + x] = (x >= 100 && y >= 100) ? B : A;
    picture.frame[0] = B;  // a corner pixel unlike its neighbours
    const uint32_t* c = present_enhanced();
    auto at = [c](int x, int y) { return c[y * 512 + x]; };
    EXPECT_EQ(A, at(10, 10));
    EXPECT_EQ(B, at(300, 300));
    // The inner corner at source (100, 100): its top-left output takes A.
    EXPECT_EQ(A, at(200, 200));
    EXPECT_EQ(B, at(201, 201));
    // The picture's corner repeats itself above and to the left (B = D = E),
    // so of its four outputs only the one between H and F takes their A.
    EXPECT_EQ(B, at(0, 0));
    EXPECT_EQ(B, at(1, 0));
    EXPECT_EQ(B, at(0, 1));
    EXPECT_EQ(A, at(1, 1));
}

TEST_F(Compositor, FlightColours) {
    flight_stage();
    const uint32_t SKY = 0xFF1020B0, SAND = 0xFFC08030, OTHER = 0xFF306030;
    for (int x = 0; x < 256; x++) {
        picture.frame[10 * 256 + x] = SKY;
        picture.frame[11 * 256 + x] = SAND;
        picture.frame[12 * 256 + x] = OTHER;
    }
    for (int y = 0; y < 240; y++) picture.scroll_y[y] = 40;
    const uint32_t* c = present_enhanced();
    int x = 7, y = 10;
    double w = 3 * std::sin(0.045 * (x + 0.2 * 40)) + 2 * std::sin(0.07 * (40 + 0.3 * x));
    int wi = int(w);
    EXPECT_EQ(0xFF000000u | uint32_t(y / 24 + 8) << 16 | uint32_t(wi + y / 8 + 25) << 8 | uint32_t(wi + y / 5 + 65),
              c[2 * y * 512 + 2 * x + 1]);
    int q = (x - 40) & 3;
    int r = ((58986 * 0xC0) >> 16) + q - 1, g = ((52432 * 0x80) >> 16) + q - 1;
    EXPECT_EQ(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(r / 7 + 20), c[22 * 512 + 2 * x]);
    EXPECT_EQ(OTHER, c[24 * 512 + 2 * x]);
}

TEST_F(Compositor, GroundGradingSparesUnclaimedSprites) {
    struct row {
        uint32_t in;
        int r, g, b;  // before the positional offset
    } rows[] = {
        {0xFF9040A0, ((57 * 0x90) >> 9) + 25, (0x40 >> 2) + 26, ((205 * 0xA0) >> 10) + 45},
        {0xFFC0A080, (0xC0 >> 2) + 150, ((205 * 0xA0) >> 10) + 125, ((205 * 0x80) >> 10) + 95},
        {0xFF80A040, (0x80 >> 2) + 120, ((205 * 0xA0) >> 10) + 85, ((205 * 0x40) >> 10) + 58},
        {0xFF2040C0, ((205 * 0x20) >> 10) + 35, ((205 * 0x40) >> 10) + 50, 0xC0 / 7 + 80},
        {0xFF050505, 13, 20, 33},
        {0xFF306030, 0x30, 0x60, 0x30},
        {0xFFFF0000, 0xFF, 0x00, 0x00},  // rule 6, clamped both ways
    };
    picture.scroll_x[3] = 5;
    picture.scroll_y[3] = 1;
    ombrel_take_snapshot();
    for (const row& r : rows)
        for (int x = 0; x < 4; x++) {
            int q = (x + 5 - 1) & 3;
            auto ch = [q](int v) { return uint32_t(std::clamp(v + q - 1, 0, 255)); };
            EXPECT_EQ(0xFF000000u | ch(r.r) << 16 | ch(r.g) << 8 | ch(r.b), ombrel_grade_ground_color(r.in, x, 3))
                << std::hex << r.in << " " << x;
        }
    // Through the present: the pixel under an unclaimed sprite stays.
    ground_stage();
    picture.frame.fill(0xFF050505);
    for (int i = 0; i < 8; i++) picture.chr[0x20 + i] = 0x80;  // tile 2: one column
    picture.palette[17] = 0xFF050505;
    picture_sprite(0, 60, 60, 2, 0);
    const uint32_t* c = present_enhanced();
    EXPECT_EQ(0xFF050505u, c[2 * 61 * 512 + 2 * 60]);
    EXPECT_NE(0xFF050505u, c[2 * 61 * 512 + 2 * 61]);
}

TEST_F(Compositor, ProximityMarksTheNeighbours) {
    std::memset(ombrel_sprite_layer, 0, sizeof ombrel_sprite_layer);
    ombrel_sprite_layer[0] = 1;               // corner: 2x2
    ombrel_sprite_layer[100 * 256 + 255] = 1;  // right edge: 2x3
    ombrel_mark_sprite_proximity();
    int marked = 0;
    for (uint8_t m : ombrel_sprite_proximity) marked += m;
    EXPECT_EQ(4 + 6, marked);
    EXPECT_EQ(1, ombrel_sprite_proximity[1 * 256 + 1]);
    EXPECT_EQ(1, ombrel_sprite_proximity[99 * 256 + 254]);
    EXPECT_EQ(1, ombrel_sprite_proximity[101 * 256 + 255]);
}

}  // namespace

namespace {

// The sprites are drawn again only when something was claimed or the
// scene is a ground stage; otherwise the layer keeps its last drawing.
TEST_F(Compositor, SpriteLayerRedrawnOnlyWhenNeeded) {
    for (int i = 0; i < 8; i++) picture.chr[0x20 + i] = 0xFF;
    picture.palette[17] = 0xFF00FF00;
    picture_sprite(0, 30, 30, 2, 0);
    std::fill(std::begin(ombrel_sprite_layer), std::end(ombrel_sprite_layer), 0xFF0000FFu);
    flight_stage();  // a stage, but nothing of it found
    present_enhanced();
    EXPECT_EQ(0xFF0000FFu, ombrel_sprite_layer[0]);
    EXPECT_EQ(0xFF0000FFu, ombrel_sprite_layer[31 * 256 + 30]);
    ground_stage();
    present_enhanced();
    EXPECT_EQ(0u, ombrel_sprite_layer[0]);
    EXPECT_EQ(0xFF00FF00u, ombrel_sprite_layer[31 * 256 + 30]);
    EXPECT_EQ(1, ombrel_sprite_proximity[30 * 256 + 29]);
    EXPECT_EQ(0, ombrel_sprite_proximity[29 * 256 + 29]);
}

}  // namespace
