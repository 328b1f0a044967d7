// The artwork layers, each drawn from artwork whose pixels encode their
// own coordinates: a canvas pixel shows which source pixel the layer chose
// (placement, box, scaling, turning and mirroring), and pixels a layer must
// leave alone keep the canvas colour. Then the colour rules: palette tint,
// the boss glow's disc and the cannon left to the mechanical boss.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "art_fixture.h"
#include "mod/layers.h"
#include "mod/priority.h"
#include "mod/sprite_lists.h"
#include "picture_double.h"

namespace ombrel_test {
namespace {

// Fills the mod's object lists by hand, calls ombrel_draw_layers and reads single canvas pixels
// back. Most layers are covered by a table whose setups load coordinate-coded artwork, its box or
// cells, and one or two objects; separate tests cover clipping, priority, repetition, tint and the
// glow. Objects are placed in picture pixels and probed in canvas pixels, two per picture pixel
// each way, on a canvas 512 wide. Artwork, lists, counts, picture and canvas are shared globals,
// so they must be set up afresh between cases, and palette or mask changes are followed by snap()
// before drawing.
constexpr coord UNTOUCHED = {-1, -1};

// Source coordinates start at 0, so the (-1, -1) of UNTOUCHED cannot be mistaken for a sampled
// pixel.
struct probe {
    int cx, cy;
    coord expected;  // UNTOUCHED: the canvas colour stays
};

struct layer_case {
    const char* name;
    // Takes the base class, so a setup casts to layers to reach its helpers. The cast holds
    // because the test passes its own fixture object.
    std::function<void(art_scene&)> setup;
    std::vector<probe> probes;
};

// Its helpers are public because the setups in CASES are lambdas outside the class.
class layers : public art_scene {
public:
    using art_scene::coord_art;
    // Frames lie one after another in memory. For 16 x 32 frames, pixel (3, 2) of frame 1 starts
    // at byte ((32 + 2) * 16 + 3) * 4 = 2188.
    void coord_frames(uint8_t* frames, int width, int height, int frame) {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                uint32_t c = coord_colour(x, y);
                uint8_t* t = frames + ((size_t(frame) * height + y) * width + x) * 4;
                // Unpacks ARGB into R, G, B, A bytes and makes the pixel opaque.
                t[0] = uint8_t(c >> 16), t[1] = uint8_t(c >> 8), t[2] = uint8_t(c), t[3] = 255;
            }
    }
    void set_palette(int entry, uint32_t argb) {
        picture.palette[entry] = argb;
        snap();
    }
};

// The claimed sprite gives the object its place in the priority order, and for some layers it also
// limits where artwork may appear. The flag and player arguments are reused by certain layers for
// flip or attribute bits.
ombrel_match record(int variant, int x, int y, int claimed_sprite, uint8_t flag = 0, int player = 0) {
    ombrel_match m = {};
    m.variant = variant, m.x = x, m.y = y, m.flag = flag, m.player = player;
    m.claimed[claimed_sprite] = 1;
    return m;
}

const layer_case CASES[] = {
    {"serpent variant 1: its box over 32 x 32",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_serpent, 2124, 612);
         // Picture (50, 40) is canvas (100, 80), so 32 columns end at 131 and the probe at 132 is
         // the first one outside.
         ombrel_serpents[0] = record(1, 50, 40, 4);
         ombrel_serpent_count = 1;
     },
     {{110, 85, {1199, 190}}, {132, 80, UNTOUCHED}}},
    {"burst variant 4 is variant 2 turned by 180 degrees",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_burst, 2152, 549);
         ombrel_bursts[0] = record(4, 10, 10, 1);
         // Its last pixel, offset (31, 31), must show the same source pixel as the first pixel of
         // the turned burst.
         ombrel_bursts[1] = record(2, 60, 10, 2);
         ombrel_burst_count = 2;
     },
     {{20, 20, {934, 536}}, {120 + 31, 20 + 31, {934, 536}}, {20 + 31, 20 + 31, {593, 180}}}},
    {"wyvern: centred scaling, pixels outside its box skipped",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_wyvern, 1885, 682);
         ombrel_wyverns[0] = record(0, 60, 60, 3);
         ombrel_wyvern_count = 1;
     },
     {{128, 143, {449, 299}}, {120, 143, UNTOUCHED}}},
    {"guardian variant 2: third cell of the sheet",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_guardian, 2172, 661);
         // The sheet's 2172 columns make three cells of 724, so variant 2 starts at 1448.
         ombrel_guardians[0] = record(2, 30, 30, 5);
         ombrel_guardian_count = 1;
     },
     {{60, 60, {35 + 1448, 111}}}},
    {"sideways shot mirrored by its sprite's flip",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_shot, 8, 12);
         ombrel_art_shot_box = {0, 8, 0, 12};
         // At y 255 the sprite is below the picture and contributes only its attributes: bit 6 of
         // 0x42 is the horizontal flip. Shot columns 2 and 13 therefore show source columns 3 and
         // 0, in falling order.
         picture_sprite(4, 20, 255, 0x49, 0x42);
         ombrel_shots[0] = {20, 30, 2, 4};
         ombrel_shot_count = 1;
     },
     {{42, 67, {3, 11}}, {53, 64, {0, 0}}}},
    {"orb frame 1: the right half of the sheet",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_orb, 64, 32);
         ombrel_art_orb_box = {2, 28, 1, 30};
         // Frame 1 starts at source column 32, so offset (16, 16) samples (48, 16).
         ombrel_orbs[0] = {40, 40, 1, 7};
         ombrel_orb_count = 1;
     },
     {{96, 96, {48, 16}}}},
    {"pod mirrored, only under a claimed sprite, that sprite's priority",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_pod, 128, 32);
         ombrel_art_pod_box = {4, 24, 2, 28};
         picture_sprite(9, 70, 69, 0, 0);
         ombrel_pods[0] = record(1, 70, 70, 9, 1);
         ombrel_pod_count = 1;
     },
     {{140, 140, {91, 2}}, {160, 140, UNTOUCHED}}},
    {"flying mask variant 2: the third cell, 32 wide",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_flying_mask, 2100, 700);
         ombrel_flying_masks[0] = record(2, 30, 30, 0);
         ombrel_flying_mask_count = 1;
     },
     {{64, 84, {1540, 374}}}},
    {"treasure variant 3 drawn below line 208 (full height)",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_bonus_treasures, 2000, 620);
         ombrel_treasures[0] = record(3, 40, 220, 0);
         ombrel_treasure_count = 1;
     },
     {{111, 471, {1942, 587}}}},
    {"green orb: odd variant turned, mirrored by flag and by the anchor's flip",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_green_orb, 100, 100);
         ombrel_art_green_orb_box = {10, 64, 20, 64};
         // The last argument, 0x80, is the vertical flip bit of a sprite's attributes.
         ombrel_green_orbs[0] = record(1, 20, 20, 0, 1, 0x80);
         ombrel_green_orb_count = 1;
     },
     {{43, 45, {15, 80}}}},
    {"swirl variant 3 turned, drawn only on a cell holding a claimed sprite",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_swirl, 96, 96);
         // Variant 3 uses cell 2. The corners are inclusive: 95 is the last column and row of a 96
         // x 96 image.
         ombrel_art_swirl_cells[2] = {0, 0, 95, 95};
         static_cast<layers&>(s).set_palette(31, 0xFFFFFFFF);
         picture_sprite(6, 50, 49, 0, 0);
         ombrel_swirls[0] = record(3, 50, 50, 6);
         ombrel_swirl_count = 1;
     },
     {{102, 105, {84, 4}}, {120, 105, UNTOUCHED}}},
    {"flash of three rows stretched over 48 canvas rows",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_flash, 16, 16);
         ombrel_art_flash_extent = {0, 0, 15, 15};
         static_cast<layers&>(s).set_palette(27, 0xFFFFFFFF);
         ombrel_flashes[0] = record(3, 20, 20, 0);
         ombrel_flash_count = 1;
     },
     {{45, 87, {5, 15}}, {40, 64, {0, 8}}}},
    {"turret: drawn where a claimed sprite covers it",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_turret, 200, 48);
         ombrel_art_turret_cells[1] = {100, 0, 195, 47};
         // Covers canvas columns 176-191. Column 162 belongs to the turret but not to this sprite,
         // so it stays untouched.
         picture_sprite(11, 88, 79, 0, 0);
         ombrel_turrets[0] = record(1, 80, 80, 11);
         ombrel_turret_count = 1;
     },
     {{180, 163, {140, 6}}, {162, 163, UNTOUCHED}}},
    {"guardian dart flipped both ways, full height",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_frames(ombrel_art_guardian_dart_grid, 16, 32, 0);
         static_cast<layers&>(s).set_palette(29, 0xFF00EC00);
         // Variant 0x40 and flag 1 together flip both axes, so the first canvas pixel shows the
         // last source pixel, (15, 31).
         ombrel_guardian_darts[0] = record(0x40, 30, 225, 0, 1);
         ombrel_guardian_dart_count = 1;
     },
     {{60, 450, {15, 31}}, {75, 451, {0, 30}}}},
    {"mechanical boss cannon sampled from the boss image",
     [](art_scene& s) {
         static_cast<layers&>(s).coord_art(ombrel_art_mechanical_boss, 1024, 1536);
         static_cast<layers&>(s).coord_art(ombrel_art_boss_cannon, 8, 8);
         static_cast<layers&>(s).set_palette(1, 0xFFECECEC);
         // The expected source (357, 780) lies far outside the 8 x 8 cannon image, so only the
         // boss image can supply it.
         ombrel_boss_cannons[0] = record(0, 40, 40, 0, 0, 64);
         ombrel_boss_cannons[1] = record(0, 120, 40, 1, 0, 32);  // left to the boss image
         ombrel_boss_cannon_count = 2;
     },
     {{112, 112, {357, 780}}, {240, 80, UNTOUCHED}}},
};

TEST_F(layers, EachLayerSamplesItsArtwork) {
    for (const layer_case& k : CASES) {
        SCOPED_TRACE(k.name);
        // The cases share one test body, so the fixture is cycled by hand; otherwise the objects
        // of earlier cases would still be in their lists and be drawn again.
        TearDown();
        SetUp();
        k.setup(*this);
        ombrel_draw_layers();
        for (const probe& p : k.probes) {
            SCOPED_TRACE(::testing::Message() << "canvas " << p.cx << "," << p.cy);
            // Compares the raw colour, because coord_at would decode the fill colour as if it were
            // a coordinate.
            if (p.expected == UNTOUCHED) EXPECT_EQ(ombrel_canvas[p.cy * 512 + p.cx], CANVAS_FILL);
            else EXPECT_EQ(coord_at(p.cx, p.cy), p.expected);
        }
    }
}

TEST_F(layers, MostLayersStopAtLine208) {
    coord_art(ombrel_art_bolt, 16, 32);
    ombrel_art_bolt_box = {0, 16, 0, 32};
    // Its 32 canvas rows would run from 400 to 431; row 415 shows source row 15 and row 416 is cut
    // off.
    ombrel_bolts[0] = {10, 200, 0, 0};
    ombrel_bolt_count = 1;
    ombrel_draw_layers();
    EXPECT_EQ(coord_at(20, 415), (coord{0, 15}));
    EXPECT_EQ(ombrel_canvas[416 * 512 + 20], CANVAS_FILL);
}

TEST_F(layers, LinesWithoutSpritesGetNoArtwork) {
    coord_art(ombrel_art_bolt, 16, 32);
    ombrel_art_bolt_box = {0, 16, 0, 32};
    // Bit 4 of the mask enables sprites and is clear in 0x0E. In 0x1A it is set, but bit 2, which
    // shows sprites in the left 8 pixels, is clear.
    picture.mask[21] = 0x0E;  // sprites off
    picture.mask[30] = 0x1A;  // sprites hidden in the left 8 pixels
    snap();
    // Spans canvas columns 8-23 and rows 40-71, so it crosses both masked lines and the edge at
    // column 16.
    ombrel_bolts[0] = {4, 20, 0, 0};
    ombrel_bolt_count = 1;
    ombrel_draw_layers();
    EXPECT_EQ(ombrel_canvas[42 * 512 + 20], CANVAS_FILL);
    EXPECT_EQ(ombrel_canvas[60 * 512 + 15], CANVAS_FILL);
    EXPECT_EQ(coord_at(16, 60), (coord{8, 20}));
    EXPECT_EQ(coord_at(20, 40), (coord{12, 0}));
}

TEST_F(layers, OverlappingObjectsResolveByPriorityNotOrder) {
    plain_art(ombrel_art_bolt, 16, 32, 200, 0, 0);
    ombrel_art_bolt_box = {0, 16, 0, 32};
    plain_art(ombrel_art_orb, 64, 32, 0, 0, 200);
    ombrel_art_orb_box = {0, 32, 0, 32};
    ombrel_bolts[0] = {50, 50, 0, 2};  // drawn first, in front
    ombrel_bolt_count = 1;
    ombrel_orbs[0] = {50, 50, 0, 9};
    ombrel_orb_count = 1;
    ombrel_draw_layers();
    EXPECT_EQ(ombrel_canvas[100 * 512 + 100], 0xFFC80000u);
    EXPECT_EQ(ombrel_canvas[100 * 512 + 120], 0xFF0000C8u);  // right of the bolt
    ombrel_orbs[0].first_sprite = 2;  // equal: the later layer wins
    ombrel_draw_layers();
    EXPECT_EQ(ombrel_canvas[100 * 512 + 100], 0xFF0000C8u);
}

TEST_F(layers, FlightFlashRepeatsItsImageEvery16Rows) {
    // Grey rows (kept by the tint), each its own shade.
    plain_art(ombrel_art_flash, 8, 16, 0, 0, 0);
    // The shades run from 5 (0x05) in row 0 to 155 (0x9B) in row 15, so a canvas colour names its
    // source row. Three bytes are set and alpha is kept.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) std::memset(&ombrel_art_flash.rgba[(y * 8 + x) * 4], 10 * y + 5, 3);
    ombrel_art_flash_extent = {0, 0, 7, 15};
    picture.palette[18] = 0xFFFFFFFF;
    snap();
    // Covers canvas rows 80-127: row 95 shows source row 15 and row 96 starts again at row 0. The
    // 8 columns sit centred in 16, from 84 to 91.
    ombrel_flight_flashes[0] = record(3, 40, 40, 0);
    ombrel_flight_flash_count = 1;
    ombrel_draw_layers();
    EXPECT_EQ(ombrel_canvas[80 * 512 + 84], 0xFF050505u);
    EXPECT_EQ(ombrel_canvas[95 * 512 + 84], 0xFF9B9B9Bu);
    EXPECT_EQ(ombrel_canvas[96 * 512 + 84], 0xFF050505u);
    EXPECT_EQ(ombrel_canvas[127 * 512 + 91], 0xFF9B9B9Bu);
    EXPECT_EQ(ombrel_canvas[128 * 512 + 84], CANVAS_FILL);
}

TEST_F(layers, PaletteTint) {
    picture.palette[18] = 0xFF804020;  // colour 2 of sprite palette 0
    picture.palette[19] = 0xFF000000;
    snap();
    EXPECT_EQ(ombrel_argb(ombrel_palette_tint({255, 0, 0}, 0)), 0xFF804020u);
    // The largest channel sets the brightness and the hue is dropped: 128, 64 and 32 times 102/255
    // truncate to 51, 25 and 12.
    EXPECT_EQ(ombrel_argb(ombrel_palette_tint({0, 102, 51}, 0)), 0xFF33190Cu);  // scaled by 102/255
    EXPECT_EQ(ombrel_argb(ombrel_palette_tint({100, 110, 120}, 0)), 0xFF646E78u);  // grey stays
    picture.palette[18] = 0xFF000000;  // both colours black: black, grey too
    snap();
    EXPECT_EQ(ombrel_argb(ombrel_palette_tint({100, 110, 120}, 0)), 0xFF000000u);
}

TEST_F(layers, BossGlowDisc) {
    picture.palette[5] = 0xFFECECEC;
    snap();
    ombrel_boss_glows[0] = record(0, 100, 100, 0);
    ombrel_boss_glow_count = 1;
    ombrel_draw_layers();
    // With offsets dx and dy from the corner, d = (2dx - 15)^2 + (2dy - 15)^2, so offset (7, 7)
    // gives 1 + 1.
    EXPECT_EQ(ombrel_canvas[207 * 512 + 207], 0xFFFFE6FFu);  // centre: d = 2, opaque, bright
    EXPECT_EQ(ombrel_canvas[200 * 512 + 200], CANVAS_FILL);  // corner: outside the disc
    // Edge, d = 15^2 + 1 = 226 > 225: not drawn; d = 13^2 + 7^2 = 218: faded.
    EXPECT_EQ(ombrel_canvas[207 * 512 + 200], CANVAS_FILL);
    // Offset (1, 11) gives 13^2 + 7^2, just inside the limit.
    uint32_t faded = ombrel_canvas[(200 + 11) * 512 + 201];
    EXPECT_NE(faded, CANVAS_FILL);
    EXPECT_NE(faded, 0xFFC323FFu);
    picture.palette[5] = 0xFF000000;  // brightness 0: black
    snap();
    ombrel_draw_layers();
    EXPECT_EQ(ombrel_canvas[207 * 512 + 207], 0xFF000000u);
}

}  // namespace
}  // namespace ombrel_test
