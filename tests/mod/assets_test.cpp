// The artwork loader over PNG files made here: the empty folder, missing,
// truncated and undecodable files, every size rule with its message,
// boxes (the empty box included), extents, resampled frames, the cavern
// tiles and the ribs mask's parts, and the once-per-process load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/app/png.h"
#include "mod/assets.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

struct rgba {
    uint8_t r, g, b, a;
    bool operator==(const rgba&) const = default;
};

constexpr rgba CLEAR = {0, 0, 0, 0};
constexpr rgba RED = {255, 0, 0, 255};
constexpr rgba GREEN = {0, 200, 0, 255};
constexpr rgba BLUE = {0, 0, 255, 255};

struct picture {
    int width, height;
    std::vector<uint8_t> bytes;
    picture(int w, int h, rgba fill = CLEAR) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) set(x, y, fill);
    }
    picture& set(int x, int y, rgba c) {
        std::memcpy(&bytes[(size_t(y) * size_t(width) + size_t(x)) * 4], &c, 4);
        return *this;
    }
    picture& fill(int x0, int y0, int w, int h, rgba c) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) set(x, y, c);
        return *this;
    }
};

rgba pixel_of(const uint8_t* frame, int width, int x, int y) {
    rgba c;
    std::memcpy(&c, frame + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return c;
}

rgba pixel_of(const ombrel_image& img, int x, int y) { return pixel_of(img.rgba, img.width, x, y); }

// Pixels with any alpha.
size_t seen_pixels(const uint8_t* frame, int width, int height) {
    size_t n = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) n += frame[4 * i + 3] != 0;
    return n;
}

size_t nonzero_bytes(const uint8_t* data, size_t size) {
    return size_t(std::count_if(data, data + size, [](uint8_t b) { return b != 0; }));
}

class Assets : public ::testing::Test {
protected:
    void SetUp() override {
        ombrel_assets_release();
        fs::create_directories(scratch.path / "assets");
    }
    void TearDown() override { ombrel_assets_release(); }

    void write(const char* name, const picture& p) {
        cyc_test::write_bytes(file(name), cyc_png_encode(p.bytes.data(), p.width, p.height, 4));
    }
    fs::path file(const char* name) const { return scratch.path / "assets" / name; }
    // The hero sheets in place, so that only the files under test speak.
    void heroes(int w = 8, int h = 8) {
        for (const char* name : {"hero-v1.png", "hero-down-v1.png", "hero-level-v1.png"}) write(name, picture(w, h));
    }
    // The load, with what it said on standard error.
    std::string load() {
        ::testing::internal::CaptureStderr();
        ombrel_assets_load_from((scratch.path.string() + "/").c_str());
        return ::testing::internal::GetCapturedStderr();
    }
    std::string unavailable(const char* name) const {
        return "Enhanced animation asset unavailable: " + file(name).string() + "\n";
    }

    cyc_test::scratch_folder scratch;
};

TEST_F(Assets, EmptyFolderReportsOnlyTheHeroSheets) {
    EXPECT_EQ(unavailable("hero-v1.png") + unavailable("hero-down-v1.png") + unavailable("hero-level-v1.png"), load());
    const char* name = nullptr;
    ombrel_image* img = nullptr;
    for (int i = 0; ombrel_asset_entry(i, &name, &img); i++) {
        EXPECT_EQ(nullptr, img->rgba) << name;
        EXPECT_EQ(0, img->width + img->height) << name;
        ASSERT_LT(i, OMBREL_ASSET_COUNT);
    }
    EXPECT_EQ(0u, nonzero_bytes(ombrel_art_cavern_tiles, sizeof ombrel_art_cavern_tiles));
}

// A truncated or undecodable file, or a folder of the file's name, counts
// as missing: null and 0 x 0, silent but for the hero sheets.
TEST_F(Assets, UnreadableFilesCountAsMissing) {
    picture p(6, 4, RED);
    std::vector<uint8_t> png = cyc_png_encode(p.bytes.data(), 6, 4, 4);
    cyc_test::write_bytes(file("hero-v1.png"), std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)));
    cyc_test::write_bytes(file("hero-down-v1.png"), std::string("not an image at all"));
    fs::create_directories(file("hero-level-v1.png"));
    cyc_test::write_bytes(file("orb-v1.png"), std::vector<uint8_t>(png.begin(), png.end() - 20));
    cyc_test::write_bytes(file("title-v1.png"), std::vector<uint8_t>());
    write("bolt-v1.png", p);
    EXPECT_EQ(unavailable("hero-v1.png") + unavailable("hero-down-v1.png") + unavailable("hero-level-v1.png"), load());
    for (const ombrel_image* img : {&ombrel_art_hero, &ombrel_art_hero_down, &ombrel_art_orb, &ombrel_art_title}) {
        EXPECT_EQ(nullptr, img->rgba);
        EXPECT_EQ(0, img->width + img->height);
    }
    ASSERT_NE(nullptr, ombrel_art_bolt.rgba) << "a whole file beside them loads";
    EXPECT_EQ(RED, pixel_of(ombrel_art_bolt, 5, 3));
}

// Wrong sizes, in load order, with their messages; then the right sizes,
// silently kept. A refused image keeps its decoded size.
TEST_F(Assets, SizeRules) {
    struct rule {
        const char* name;
        ombrel_image* image;
        int good_w, good_h, bad_w, bad_h;
        const char* message;
    };
    const rule rules[] = {
        {"ground-v1.png", &ombrel_art_ground, 2172, 724, 2171, 724,
         "Ground artwork registration requires its original 2172x724 canvas\n"},
        {"wyvern-v1.png", &ombrel_art_wyvern, 2172, 724, 2172, 723,
         "Wyvern registration requires its original 2172x724 canvas\n"},
        {"guardian-v1.png", &ombrel_art_guardian, 2172, 724, 724, 2172,
         "Guardian registration requires its original 2172x724 canvas\n"},
        {"serpent-v1.png", &ombrel_art_serpent, 2172, 724, 2173, 724,
         "Serpent registration requires its original 2172x724 canvas\n"},
        {"burst-v1.png", &ombrel_art_burst, 2172, 724, 1, 1,
         "Burst registration requires its original 2172x724 canvas\n"},
        {"grounded-cutout-v1.png", &ombrel_art_grounded_cutout, 1536, 1024, 1536, 1023, ""},
        {"walk-v1.png", &ombrel_art_walk, 2172, 724, 2172, 725, ""},
        {"cavern-ribs-public-v1.png", &ombrel_art_cavern_ribs_public, 256, 128, 128, 256, ""},
    };
    for (bool good : {false, true}) {
        ombrel_assets_release();
        heroes();
        std::string messages;
        for (const rule& r : rules) {
            write(r.name, picture(good ? r.good_w : r.bad_w, good ? r.good_h : r.bad_h, RED));
            if (!good) messages += r.message;
        }
        EXPECT_EQ(messages, load());
        for (const rule& r : rules) {
            EXPECT_EQ(good, r.image->rgba != nullptr) << r.name;
            EXPECT_EQ(good ? r.good_w : r.bad_w, r.image->width) << r.name;
            EXPECT_EQ(good ? r.good_h : r.bad_h, r.image->height) << r.name;
        }
    }
}

// Sheets 1 and 2 must have sheet 0's size (0 x 0 when it is missing).
TEST_F(Assets, HeroSheetsMustShareTheFirstSheetsSize) {
    write("hero-down-v1.png", picture(8, 8, RED));
    write("hero-level-v1.png", picture(8, 8, RED));
    EXPECT_EQ(unavailable("hero-v1.png") + "Animation canvas dimensions differ: " + file("hero-down-v1.png").string() +
                  "\nAnimation canvas dimensions differ: " + file("hero-level-v1.png").string() + "\n",
              load());
    EXPECT_EQ(nullptr, ombrel_art_hero_down.rgba);
    EXPECT_EQ(nullptr, ombrel_art_hero_level.rgba);
    EXPECT_EQ(8, ombrel_art_hero_level.width);
    EXPECT_EQ(0, ombrel_art_hero_box.width) << "no kept sheet: no box";

    ombrel_assets_release();
    write("hero-v1.png", picture(8, 8));
    write("hero-level-v1.png", picture(8, 9));
    EXPECT_EQ("Animation canvas dimensions differ: " + file("hero-level-v1.png").string() + "\n", load());
    EXPECT_NE(nullptr, ombrel_art_hero_down.rgba);
}

// The box spans the opaque pixels of every kept sheet; each kept sheet gets
// its 80 x 72 frame over it. Sheet 0's one opaque pixel, the box's top-left
// corner, covers output columns 0-3 (20 source columns to 80) and rows 0-4
// (16 rows to 72: row 16*j/72 is 0 for j up to 4).
TEST_F(Assets, HeroBoxAndFrames) {
    write("hero-v1.png", picture(40, 36).set(10, 5, RED).set(12, 7, {9, 9, 9, 127}));
    write("hero-down-v1.png", picture(40, 36).set(29, 20, GREEN));
    write("hero-level-v1.png", picture(40, 36, {50, 60, 70, 100}));
    EXPECT_EQ("", load());
    EXPECT_EQ(10, ombrel_art_hero_box.x);
    EXPECT_EQ(20, ombrel_art_hero_box.width);
    EXPECT_EQ(5, ombrel_art_hero_box.y);
    EXPECT_EQ(16, ombrel_art_hero_box.height);
    const size_t frame = size_t(OMBREL_HERO_FRAME_W) * OMBREL_HERO_FRAME_H * 4;
    const uint8_t* f0 = ombrel_art_hero_frames;
    for (int j = 0; j < OMBREL_HERO_FRAME_H; j++)
        for (int i = 0; i < OMBREL_HERO_FRAME_W; i++) {
            rgba want = i < 4 && j < 5 ? RED : CLEAR;
            if (i >= 8 && i < 12 && j >= 9 && j < 14) want = {9, 9, 9, 127};  // (12, 7): translucent, not opaque
            ASSERT_EQ(want, pixel_of(f0, OMBREL_HERO_FRAME_W, i, j)) << i << "," << j;
        }
    EXPECT_EQ(GREEN, pixel_of(f0 + frame, OMBREL_HERO_FRAME_W, 79, 71));
    EXPECT_EQ(16u, seen_pixels(f0 + frame, OMBREL_HERO_FRAME_W, OMBREL_HERO_FRAME_H))
        << "sheet 1's pixel covers the last 4 columns and 4 rows";
    EXPECT_EQ((rgba{50, 60, 70, 100}), pixel_of(f0 + 2 * frame, OMBREL_HERO_FRAME_W, 40, 36))
        << "a sheet without opaque pixels still gets its frame";
}


bool same_box(const ombrel_art_box& b, int x, int width, int y, int height) {
    return b.x == x && b.width == width && b.y == y && b.height == height;
}

bool same_extent(const ombrel_art_extent& e, int left, int top, int right, int bottom) {
    return e.left == left && e.top == top && e.right == right && e.bottom == bottom;
}

// Opaque means alpha 128 or more. Orb and pod: both half-width cells over
// one another (an odd last column is not scanned). Empty: the orb and bolt
// stay with a negative box, the others are freed.
TEST_F(Assets, OpaqueBoxes) {
    heroes();
    write("orb-v1.png", picture(21, 10).set(2, 3, RED).set(13, 7, RED).set(20, 9, RED).set(0, 0, {1, 1, 1, 127}));
    write("pod-v1.png", picture(20, 10).set(19, 9, BLUE));
    write("bolt-v1.png", picture(7, 5, {1, 2, 3, 127}));
    write("shot-v1.png", picture(7, 5));
    write("spindle-v1.png", picture(9, 6).set(4, 0, {0, 0, 0, 128}).set(6, 5, RED));
    write("green-orb-v1.png", picture(3, 3));
    EXPECT_EQ("", load());
    EXPECT_TRUE(same_box(ombrel_art_orb_box, 2, 2, 3, 5));
    EXPECT_TRUE(same_box(ombrel_art_pod_box, 9, 1, 9, 1));
    EXPECT_TRUE(same_box(ombrel_art_bolt_box, 7, -7, 5, -5));
    EXPECT_NE(nullptr, ombrel_art_bolt.rgba) << "kept when empty";
    EXPECT_TRUE(same_box(ombrel_art_shot_box, 7, -7, 5, -5));
    EXPECT_EQ(nullptr, ombrel_art_shot.rgba) << "freed when empty";
    EXPECT_EQ(7, ombrel_art_shot.width);
    EXPECT_TRUE(same_box(ombrel_art_spindle_box, 4, 3, 0, 6));
    EXPECT_NE(nullptr, ombrel_art_spindle.rgba);
    EXPECT_EQ(nullptr, ombrel_art_green_orb.rgba);

    ombrel_assets_release();
    heroes();
    write("orb-v1.png", picture(4, 4));
    load();
    EXPECT_TRUE(same_box(ombrel_art_orb_box, 4, -4, 4, -4));
    EXPECT_NE(nullptr, ombrel_art_orb.rgba);
}

// Cells of N are [width*c/N, width*(c+1)/N). An extent's right and bottom
// start from what it holds (zero at load), its left at the cell's end.
TEST_F(Assets, CellExtents) {
    heroes();
    write("turret-v1.png", picture(10, 6).set(1, 2, RED).set(3, 4, RED).set(7, 1, RED));
    write("chamber-eyes-v2.png", picture(11, 4).set(0, 3, RED).set(3, 1, RED).set(9, 2, RED));  // cell 2 empty
    write("spring-jumper-v1.png", picture(9, 5).set(1, 1, {0, 0, 0, 192}).set(2, 2, {0, 0, 0, 191}).set(8, 4, RED));
    write("jump-v1.png", picture(10, 4).set(4, 0, RED).set(5, 3, RED));
    write("swirl-v1.png", picture(9, 3).set(0, 0, RED).set(4, 1, RED).set(8, 2, RED));
    write("powerup-v1.png", picture(5, 5).set(2, 1, RED).set(3, 3, RED));
    write("death-halo-v1.png", picture(5, 5));
    EXPECT_EQ("", load());
    EXPECT_TRUE(same_extent(ombrel_art_turret_cells[0], 1, 2, 3, 4));
    EXPECT_TRUE(same_extent(ombrel_art_turret_cells[1], 7, 1, 7, 1));
    EXPECT_NE(nullptr, ombrel_art_turret.rgba);
    // Chamber eyes: cells [0,2) [2,4) [4,6) [6,8) [8,11); the empty third
    // frees the image and the last two are not scanned.
    EXPECT_EQ(nullptr, ombrel_art_chamber_eyes.rgba);
    EXPECT_TRUE(same_extent(ombrel_art_chamber_eyes_cells[0], 0, 3, 0, 3));
    EXPECT_TRUE(same_extent(ombrel_art_chamber_eyes_cells[1], 3, 1, 3, 1));
    EXPECT_TRUE(same_extent(ombrel_art_chamber_eyes_cells[2], 6, 4, 0, 0));
    EXPECT_TRUE(same_extent(ombrel_art_chamber_eyes_cells[3], 0, 0, 0, 0));
    // Spring jumper: alpha 192 counts, 191 does not; an empty cell is kept.
    EXPECT_TRUE(same_extent(ombrel_art_spring_jumper_cells[0], 1, 1, 1, 1));
    EXPECT_TRUE(same_extent(ombrel_art_spring_jumper_cells[1], 6, 5, 0, 0));
    EXPECT_TRUE(same_extent(ombrel_art_spring_jumper_cells[2], 8, 4, 8, 4));
    EXPECT_NE(nullptr, ombrel_art_spring_jumper.rgba);
    // Jump and swirl in sheet columns.
    EXPECT_TRUE(same_extent(ombrel_art_jump_cells[0], 4, 0, 4, 0));
    EXPECT_TRUE(same_extent(ombrel_art_jump_cells[1], 5, 3, 5, 3));
    EXPECT_TRUE(same_extent(ombrel_art_swirl_cells[0], 0, 0, 0, 0));
    EXPECT_TRUE(same_extent(ombrel_art_swirl_cells[1], 4, 1, 4, 1));
    EXPECT_TRUE(same_extent(ombrel_art_swirl_cells[2], 8, 2, 8, 2));
    EXPECT_NE(nullptr, ombrel_art_swirl.rgba);
    EXPECT_TRUE(same_extent(ombrel_art_powerup_extent, 2, 1, 3, 3));
    EXPECT_TRUE(same_extent(ombrel_art_death_halo_extent, 5, 5, 0, 0));
    EXPECT_EQ(nullptr, ombrel_art_death_halo.rgba) << "freed when empty";
}

TEST_F(Assets, JumpAndSwirlWidthsAndEmptyCells) {
    const struct {
        int jump_w, swirl_w;
        bool kept;
    } rows[] = {{9, 10, false}, {10, 9, true}};
    for (const auto& row : rows) {
        ombrel_assets_release();
        heroes();
        write("jump-v1.png", picture(row.jump_w, 2, RED));
        write("swirl-v1.png", picture(row.swirl_w, 2, RED));
        EXPECT_EQ("", load());
        EXPECT_EQ(row.kept, ombrel_art_jump.rgba != nullptr) << row.jump_w;
        EXPECT_EQ(row.kept, ombrel_art_swirl.rgba != nullptr) << row.swirl_w;
    }
    ombrel_assets_release();
    heroes();
    write("jump-v1.png", picture(10, 2).fill(0, 0, 5, 2, RED));
    write("swirl-v1.png", picture(9, 2).fill(3, 0, 6, 2, RED));
    load();
    EXPECT_EQ(nullptr, ombrel_art_jump.rgba) << "cell 1 empty";
    EXPECT_TRUE(same_extent(ombrel_art_jump_cells[1], 5, 2, 0, 0)) << "scanned, in cell columns";
    EXPECT_EQ(nullptr, ombrel_art_swirl.rgba) << "cell 0 empty";
    EXPECT_TRUE(same_extent(ombrel_art_swirl_cells[1], 0, 0, 0, 0)) << "not scanned";
}

// Frames that are the source pixel for pixel, and one downsampling, where
// the colour is the alpha-weighted mean and the alpha the mean alpha.
TEST_F(Assets, FramesOverTheirSources) {
    heroes();
    // Late guardian: two 96 x 96 cells, plain windows.
    picture guardian(192, 96);
    guardian.set(0, 0, RED).set(95, 95, GREEN).set(96, 0, BLUE).set(191, 95, {1, 2, 3, 4});
    write("late-guardian-v1.png", guardian);
    // Gateway: two 448-column halves over the top 328 * 732 / 749 = 320 rows.
    picture gateway(896, 328);
    gateway.set(447, 319, RED).set(448, 0, GREEN).set(10, 325, BLUE);
    write("flight-gateway-v1.png", gateway);
    // Flight turret: cell 0 a 32 x 32 block at (4, 2), cell 1 empty.
    picture turret(80, 40);
    turret.fill(4, 2, 32, 32, {10, 20, 30, 200}).set(4, 2, RED);
    write("flight-turret-v1.png", turret);
    // Boss cannon: cell 1 holds the only block, 64 x 64.
    picture cannon(160, 70);
    cannon.fill(90, 3, 64, 64, GREEN).fill(90, 3, 2, 2, RED);
    write("boss-cannon-v1.png", cannon);
    EXPECT_EQ("", load());

    const int G = OMBREL_LATE_GUARDIAN_FRAME;
    const uint8_t* g1 = ombrel_art_late_guardian_frames + ombrel_frame_bytes(G, G);
    EXPECT_EQ(RED, pixel_of(ombrel_art_late_guardian_frames, G, 0, 0));
    EXPECT_EQ(GREEN, pixel_of(ombrel_art_late_guardian_frames, G, 95, 95));
    EXPECT_EQ(BLUE, pixel_of(g1, G, 0, 0));
    EXPECT_EQ((rgba{1, 2, 3, 4}), pixel_of(g1, G, 95, 95));
    EXPECT_EQ(2u, seen_pixels(g1, G, G));

    const int W = OMBREL_GATEWAY_FRAME_W, H = OMBREL_GATEWAY_FRAME_H;
    const uint8_t* w1 = ombrel_art_flight_gateway_frames + ombrel_frame_bytes(W, H);
    EXPECT_EQ(RED, pixel_of(ombrel_art_flight_gateway_frames, W, 447, 319));
    EXPECT_EQ(GREEN, pixel_of(w1, W, 0, 0));
    EXPECT_EQ(1u, seen_pixels(ombrel_art_flight_gateway_frames, W, H)) << "row 325 lies below the used rows";

    const int S = OMBREL_SMALL_FRAME;
    EXPECT_TRUE(same_extent(ombrel_art_flight_turret_cells[0], 4, 2, 35, 33));
    EXPECT_TRUE(same_extent(ombrel_art_flight_turret_cells[1], 80, 40, 0, 0));
    EXPECT_EQ(RED, pixel_of(ombrel_art_flight_turret_frames, S, 0, 0));
    EXPECT_EQ((rgba{10, 20, 30, 200}), pixel_of(ombrel_art_flight_turret_frames, S, 31, 31));
    EXPECT_EQ(0u, seen_pixels(ombrel_art_flight_turret_frames + ombrel_frame_bytes(S, S), S, S))
        << "no frame for an empty cell";

    const int C = OMBREL_CANNON_FRAME;
    EXPECT_EQ(0u, seen_pixels(ombrel_art_boss_cannon_frames64, C, C)) << "cell 0 is empty";
    const uint8_t* big = ombrel_art_boss_cannon_frames64 + ombrel_frame_bytes(C, C);
    const uint8_t* small = ombrel_art_boss_cannon_frames32 + ombrel_frame_bytes(S, S);
    EXPECT_EQ(RED, pixel_of(big, C, 1, 1));
    EXPECT_EQ(GREEN, pixel_of(big, C, 2, 1));
    EXPECT_EQ(RED, pixel_of(small, S, 0, 0)) << "the 2 x 2 red corner is one pixel at half size";
    EXPECT_EQ(GREEN, pixel_of(small, S, 31, 31));
}

TEST_F(Assets, AveragesWeighColourByAlpha) {
    heroes();
    // 4 x 4 source pixels to one pixel of the 96 x 96 guardian frames.
    picture guardian(768, 384);
    guardian.set(0, 0, RED).set(1, 0, BLUE).set(2, 1, {0, 0, 0, 0}).set(3, 3, {0, 255, 0, 51});
    write("late-guardian-v1.png", guardian);
    load();
    // Alphas 255 + 255 + 51 over 16 pixels; red 255*255, blue 255*255, green 255*51 over 561.
    EXPECT_EQ((rgba{115, 23, 115, 35}), pixel_of(ombrel_art_late_guardian_frames, OMBREL_LATE_GUARDIAN_FRAME, 0, 0));
}

// The dart's box is 4 x 6: every source pixel covers 4 columns and 5 or 6
// rows of the 16 x 32 frame; the transparent ones leave theirs untouched.
TEST_F(Assets, DartFrameOverItsOpaqueBox) {
    heroes();
    write("guardian-dart-v1.png", picture(8, 8).set(2, 1, RED).set(5, 6, BLUE).set(7, 7, {5, 5, 5, 100}));
    load();
    const int W = OMBREL_DART_FRAME_W, H = OMBREL_DART_FRAME_H;
    EXPECT_EQ(RED, pixel_of(ombrel_art_guardian_dart_grid, W, 0, 0));
    EXPECT_EQ(RED, pixel_of(ombrel_art_guardian_dart_grid, W, 3, 5));
    EXPECT_EQ(BLUE, pixel_of(ombrel_art_guardian_dart_grid, W, 15, 31));
    EXPECT_EQ(CLEAR, pixel_of(ombrel_art_guardian_dart_grid, W, 4, 0));
    EXPECT_EQ(4u * 6 + 4 * 5, seen_pixels(ombrel_art_guardian_dart_grid, W, H)) << "4 x 6 red, 4 x 5 blue";
}

// The boss canvas is 2172 units wide; frame 0 shows units -63 to 787, but
// only its part [0, 620) gives colour. Here the image is the canvas, all
// opaque: windows before column 0 stay clear, the window [617, 622) counts
// five columns for three coloured ones, later windows stay clear.
TEST_F(Assets, DragonFramesKeepToTheirPartOfTheCanvas) {
    heroes();
    write("dragon-boss-v3.png", picture(2172, 144, RED));
    load();
    const int W = OMBREL_DRAGON_FRAME_W, H = OMBREL_DRAGON_FRAME_H;
    const uint8_t* f0 = ombrel_art_dragon_boss_frames;
    EXPECT_EQ(CLEAR, pixel_of(f0, W, 11, 0));
    EXPECT_EQ(RED, pixel_of(f0, W, 12, 143));
    EXPECT_EQ(RED, pixel_of(f0, W, 127, 7));
    EXPECT_EQ((rgba{255, 0, 0, 153}), pixel_of(f0, W, 128, 7));
    EXPECT_EQ(CLEAR, pixel_of(f0, W, 129, 7));
    EXPECT_EQ(size_t(117 * H), seen_pixels(f0, W, H));
    const uint8_t* f1 = f0 + ombrel_frame_bytes(W, H);
    EXPECT_EQ(W * H, int(seen_pixels(f1, W, H))) << "frame 1 lies inside its part";
}

// An islet without an opaque pixel is framed over its inverted extent
// (left 40, right 0): the windows run backwards and are cut to the image,
// so the first row and column find nothing.
TEST_F(Assets, IsletWithoutOpaquePixelsStillGetsItsFrame) {
    heroes();
    write("flight-islet-v1.png", picture(40, 40, {7, 8, 9, 100}));
    load();
    const int S = OMBREL_SMALL_FRAME;
    EXPECT_EQ(CLEAR, pixel_of(ombrel_art_flight_islet_grid, S, 0, 5));
    EXPECT_EQ(CLEAR, pixel_of(ombrel_art_flight_islet_grid, S, 5, 0));
    EXPECT_EQ((rgba{7, 8, 9, 100}), pixel_of(ombrel_art_flight_islet_grid, S, 1, 1));
    EXPECT_EQ(size_t(31 * 31), seen_pixels(ombrel_art_flight_islet_grid, S, S));
}

// Tile 0 of the ribs holds greenish parts (G >= 66, 10 R < 18 G), joined by
// their four neighbours: an 8 x 10 block (80 pixels) in the corner, a
// 79-pixel line, a 79-pixel line with a pixel of G 65 after it, and two
// 40-pixel blocks that touch only at a corner. Only the block is set,
// grown by one pixel, cut at the tile's edges: 9 x 11.
TEST_F(Assets, CavernTilesAndTheRibsMask) {
    heroes();
    const rgba green = {10, 66, 0, 255};
    picture ribs(256, 128, {1, 1, 1, 255});
    ribs.fill(0, 0, 8, 10, green);
    ribs.fill(20, 20, 79, 1, green);
    ribs.fill(20, 30, 79, 1, green).set(99, 30, {10, 65, 0, 255});
    ribs.fill(20, 40, 79, 1, green).set(99, 40, {126, 70, 0, 255});
    ribs.fill(20, 60, 8, 5, green).fill(28, 65, 8, 5, green);
    ribs.set(128, 0, RED).set(255, 127, BLUE);
    write("cavern-ribs-public-v1.png", ribs);
    picture brain(64, 64);
    brain.set(0, 0, RED).set(63, 63, GREEN);
    write("cavern-brain-v2.png", brain);
    load();

    const int T = OMBREL_CAVERN_TILE;
    size_t set = 0;
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            bool want = x < 9 && y < 11;
            set += ombrel_art_cavern_ribs_mask[y * T + x];
            ASSERT_EQ(want, ombrel_art_cavern_ribs_mask[y * T + x] == 1) << x << "," << y;
        }
    EXPECT_EQ(99u, set);

    const uint8_t* tile0 = ombrel_art_cavern_tiles;
    const uint8_t* tile1 = tile0 + ombrel_frame_bytes(T, T);
    const uint8_t* tile2 = tile1 + ombrel_frame_bytes(T, T);
    EXPECT_EQ(green, pixel_of(tile0, T, 7, 9));
    EXPECT_EQ(RED, pixel_of(tile2, T, 0, 0));
    EXPECT_EQ(BLUE, pixel_of(tile2, T, 127, 127));
    // The 64-pixel brain: output column i reads source i / 2 when
    // [64 i / 128, 64 (i + 1) / 128) holds a column, which even i never do.
    EXPECT_EQ(CLEAR, pixel_of(tile1, T, 0, 0));
    EXPECT_EQ(RED, pixel_of(tile1, T, 1, 1));
    EXPECT_EQ(GREEN, pixel_of(tile1, T, 127, 127));
    EXPECT_EQ(CLEAR, pixel_of(tile1, T, 126, 127));
}

TEST_F(Assets, RefusedRibsLeaveTheirTilesEmpty) {
    heroes();
    write("cavern-ribs-public-v1.png", picture(256, 127, {10, 200, 0, 255}));
    write("cavern-brain-v2.png", picture(300, 200, RED));
    EXPECT_EQ("", load());
    const size_t tile = ombrel_frame_bytes(OMBREL_CAVERN_TILE, OMBREL_CAVERN_TILE);
    EXPECT_EQ(0u, nonzero_bytes(ombrel_art_cavern_tiles, tile));
    EXPECT_EQ(2 * tile / 4, nonzero_bytes(ombrel_art_cavern_tiles + tile, tile)) << "tile 1 from the brain";
    EXPECT_EQ(0u, nonzero_bytes(ombrel_art_cavern_tiles + 2 * tile, tile));
    EXPECT_EQ(0u, nonzero_bytes(ombrel_art_cavern_ribs_mask, sizeof ombrel_art_cavern_ribs_mask));
}

// Every file one pixel: each rule meets the smallest image without reading
// outside it.
TEST_F(Assets, OnePixelImagesEverywhere) {
    const char* names[] = {
        "hero-v1.png", "hero-down-v1.png", "hero-level-v1.png", "orb-v1.png", "bolt-v1.png", "pod-v1.png",
        "turret-v1.png", "spring-jumper-v1.png", "chamber-eyes-v2.png", "powerup-v1.png", "jump-v1.png",
        "swirl-v1.png", "cavern-brain-v2.png", "dragon-boss-v3.png", "boss-cannon-v1.png", "late-guardian-v1.png",
        "flight-gateway-v1.png", "flight-turret-v1.png", "flight-islet-v1.png", "guardian-dart-v1.png"};
    for (const char* name : names) write(name, picture(1, 1, RED));
    EXPECT_EQ("", load());
    EXPECT_TRUE(same_box(ombrel_art_hero_box, 0, 1, 0, 1));
    EXPECT_EQ(RED, pixel_of(ombrel_art_hero_frames, OMBREL_HERO_FRAME_W, 79, 71));
    EXPECT_EQ(nullptr, ombrel_art_jump.rgba);
    EXPECT_EQ(nullptr, ombrel_art_swirl.rgba);
    EXPECT_NE(nullptr, ombrel_art_turret.rgba) << "cell 0 has no column, but its extent (left 0, right 0) is not empty";
    EXPECT_TRUE(same_extent(ombrel_art_turret_cells[0], 0, 1, 0, 0));
    EXPECT_EQ(0u, nonzero_bytes(ombrel_art_late_guardian_frames, sizeof ombrel_art_late_guardian_frames));
    EXPECT_EQ(RED, pixel_of(ombrel_art_flight_gateway_frames, OMBREL_GATEWAY_FRAME_W, 447, 319))
        << "a window always holds a column and a row";
    EXPECT_EQ(RED, pixel_of(ombrel_art_guardian_dart_grid, OMBREL_DART_FRAME_W, 15, 31));
}

// The program's own load runs once: from the test program's folder, which
// has no artwork, the first call reports the hero sheets, later calls
// nothing at all.
TEST_F(Assets, LoadsOncePerProcess) {
    ::testing::internal::CaptureStderr();
    ombrel_assets_load();
    std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(3, std::count(first.begin(), first.end(), '\n')) << first;
    EXPECT_EQ(1, ombrel_assets_loaded);
    ::testing::internal::CaptureStderr();
    ombrel_assets_load();
    ombrel_assets_load();
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

}  // namespace
