// The sprite priority map and the pixel claim: the claim rule as a table,
// the map built from the frame's sprites (claimed, off-line, clipped and
// behind-background pixels left out), and artwork kept behind a stock
// sprite of lower index but in front of one of higher index.
#include <gtest/gtest.h>

#include <cstring>

#include "art_fixture.h"
#include "mod/layers.h"
#include "mod/priority.h"
#include "mod/sprite_lists.h"
#include "picture_double.h"

namespace ombrel_test {
namespace {

struct claim_case {
    const char* name;
    unsigned priority;
    int x, y;
    uint8_t owner;  // map value before
    uint8_t mask;   // of picture line y / 2
    bool claimed;
    uint8_t owner_after;
};

constexpr claim_case CLAIMS[] = {
    {"free pixel", 5, 200, 100, 64, 0x1E, true, 5},
    {"equal priority claims again", 5, 200, 100, 5, 0x1E, true, 5},
    {"lower number in front", 3, 200, 100, 5, 0x1E, true, 3},
    {"higher number behind", 5, 200, 100, 3, 0x1E, false, 3},
    {"no claimed sprite", 64, 200, 100, 64, 0x1E, false, 64},
    {"right of the canvas", 0, 512, 100, 64, 0x1E, false, 64},
    {"below the canvas", 0, 200, 480, 64, 0x1E, false, 64},
    {"left of the canvas", 0, -1, 100, 64, 0x1E, false, 64},
    {"sprites off on the line", 0, 200, 100, 64, 0x0E, false, 64},
    {"left columns clipped", 0, 15, 100, 64, 0x1A, false, 64},
    {"first column past the clip", 0, 16, 100, 64, 0x1A, true, 0},
};

class priority : public art_scene {};

TEST_F(priority, ClaimRule) {
    for (const claim_case& k : CLAIMS) {
        SCOPED_TRACE(k.name);
        std::memset(ombrel_priority_map, 64, sizeof ombrel_priority_map);
        int x = std::clamp(k.x, 0, 511), y = std::clamp(k.y, 0, 479);
        ombrel_priority_map[y * 512 + x] = k.owner;
        ombrel_ppu_snapshot.line_mask[y / 2] = k.mask;
        EXPECT_EQ(ombrel_claim_pixel(ombrel_priority_map, k.priority, k.x, k.y), k.claimed);
        EXPECT_EQ(ombrel_priority_map[y * 512 + x], k.owner_after);
        ombrel_ppu_snapshot.line_mask[y / 2] = 0x1E;
    }
}

// Tile 1 of the $0000 table: every pixel opaque.
void solid_tile() { std::memset(&picture.chr[16], 0xFF, 16); }

TEST_F(priority, MapTakesTheFrontStockSpritePerPixel) {
    solid_tile();
    picture_sprite(3, 100, 49, 1, 0x00);  // lines 50-57
    picture_sprite(7, 104, 49, 1, 0x00);  // overlaps on the right: 3 wins
    picture_sprite(2, 100, 49, 1, 0x00);  // claimed: left out
    picture_sprite(1, 0, 99, 1, 0x20);    // behind an opaque background at columns 0-3
    std::fill_n(&picture.bg_opaque[100 * 256], 4, 1);
    picture.mask[53] = 0x0E;  // no sprites on line 53
    picture.mask[100] = 0x1A;  // sprites clipped at the left on line 100
    snap();
    ombrel_claimed[2] = 1;
    ombrel_build_sprite_priority(ombrel_priority_map, ombrel_claimed);
    auto map = [](int x, int y) { return int(ombrel_priority_map[y * 512 + x]); };
    EXPECT_EQ(map(200, 100), 3);
    EXPECT_EQ(map(215, 115), 3);
    EXPECT_EQ(map(223, 115), 7);
    EXPECT_EQ(map(224, 100), 64);
    EXPECT_EQ(map(200, 106), 64);  // line 53
    EXPECT_EQ(map(6, 200), 64);    // behind the background, then clipped
    EXPECT_EQ(map(12, 202), 1);    // line 101, column 6: transparent background, no clip
    EXPECT_EQ(map(200, 99), 64);
}

// A bolt (16 x 32 canvas pixels) over stock sprite 3.
void bolt_over_sprite_3(int first_sprite) {
    ombrel_bolts[0] = {100, 50, 0, first_sprite};
    ombrel_bolt_count = 1;
    ombrel_draw_layers();
}

TEST_F(priority, StockSpriteOfLowerIndexStaysInFront) {
    solid_tile();
    picture_sprite(3, 100, 49, 1, 0x00);
    coord_art(ombrel_art_bolt, 16, 32);
    ombrel_art_bolt_box = {0, 16, 0, 32};
    snap();
    bolt_over_sprite_3(5);
    EXPECT_EQ(ombrel_canvas[100 * 512 + 200], CANVAS_FILL);
    EXPECT_EQ(coord_at(200, 116), (coord{0, 16}));  // below the sprite
    bolt_over_sprite_3(2);
    EXPECT_EQ(coord_at(200, 100), (coord{0, 0}));
    EXPECT_EQ(coord_at(215, 131), (coord{15, 31}));
}

TEST_F(priority, EveryVisibleSpriteClaimedLeavesTheMapFree) {
    solid_tile();
    picture_sprite(0, 100, 49, 1, 0x00);
    snap();
    ombrel_claimed[0] = 1;
    ombrel_build_sprite_priority(ombrel_priority_map, ombrel_claimed);
    for (uint8_t v : ombrel_priority_map) ASSERT_EQ(v, 64);
}

}  // namespace
}  // namespace ombrel_test
