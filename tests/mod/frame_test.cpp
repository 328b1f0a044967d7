// The frame callbacks: the cheats write game RAM only in a recognised
// stage (tile 4 of the table at $0000 with a stage fingerprint), each hot
// key flips its setting once per press, the benchmark runs at the first
// frame only, and the enhanced shot and its line file are written after the
// chosen frame, with their messages when they cannot be.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/picture.h"
#include "mod/compose.h"
#include "mod/frame.h"
#include "mod/game_mod.h"
#include "mod/image_decode.h"
#include "mod_fixture.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace {

using ombrel_test::FLIGHT_TILE;
using ombrel_test::GROUND_TILE;

// All zeros, so it matches neither stage: the control case in which the cheats must leave RAM
// alone.
const std::array<uint8_t, 16> OTHER_TILE = {};

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ombrel_test::reset_mod_state();
        ombrel_enhanced_graphics = 0;  // the console's picture: no artwork load
    }
    void TearDown() override { ombrel_test::reset_mod_state(); }
};

TEST_F(Frame, StageTestsTellTheTwoStagesByTheirTile) {
    const struct {
        const std::array<uint8_t, 16>* tile;
        bool flight, ground;
    } rows[] = {{&FLIGHT_TILE, true, false}, {&GROUND_TILE, false, true}, {&OTHER_TILE, false, false}};
    for (const auto& row : rows) {
        // Each row checks both predicates, so a tile that passed as both stages at once would fail
        // too.
        ombrel_test::boot_with_tile(*row.tile);
        EXPECT_EQ(row.flight, ombrel_scene_is_flight());
        EXPECT_EQ(row.ground, ombrel_scene_is_ground());
    }
}

// Player 1's state varies; player 0's is always 0 (written). States 5 and
// 6, bit 7 ignored, are left alone.
TEST_F(Frame, NoDamageWritesInAStageUnlessThePlayerStateIsFiveOrSix) {
    // The state is paired with whether player 1's bytes are to be written. 0x85 and 0x86 count as
    // 5 and 6 once bit 7 is dropped, while 0x80 counts as 0 and is written.
    const std::pair<uint8_t, bool> states[] = {{0x00, true}, {0x04, true}, {0x05, false}, {0x06, false},
                                               {0x07, true}, {0x85, false}, {0x86, false}, {0x80, true}};
    for (const auto* tile : {&FLIGHT_TILE, &GROUND_TILE, &OTHER_TILE}) {
        for (const auto& [state, written] : states) {
            ombrel_test::boot_with_tile(*tile);
            uint8_t* ram = cyc_hw.ram;
            ram[0x78] = 0x00, ram[0x79] = state;
            // The starting values 0x37 and 0x11 differ from the 2 and 0 that the cheat writes, so
            // an untouched byte can be told from a written one.
            ram[0x5A] = ram[0x5B] = 0x37;
            ram[0x56] = ram[0x57] = 0x11;
            ombrel_no_damage = 1;
            ombrel_frame_begin(nullptr);
            bool stage = tile != &OTHER_TILE;
            SCOPED_TRACE("stage " + std::to_string(stage) + " state " + std::to_string(state));
            // Player 0 uses the lower address of each pair and player 1 the next one. With state 5
            // in a stage, 0x5A becomes 2 while 0x5B stays 0x37, which shows that the players are
            // judged separately.
            EXPECT_EQ(stage ? 2 : 0x37, ram[0x5A]);
            EXPECT_EQ(stage ? 0 : 0x11, ram[0x56]);
            EXPECT_EQ(stage && written ? 2 : 0x37, ram[0x5B]);
            EXPECT_EQ(stage && written ? 0 : 0x11, ram[0x57]);
            ombrel_no_damage = 0;
            // The first call left 2 here in a stage, so the marker is put back; otherwise a second
            // write could not be seen.
            ram[0x5A] = 0x37;
            ombrel_frame_begin(nullptr);
            EXPECT_EQ(0x37, ram[0x5A]) << "without the option nothing is written";
        }
    }
}

TEST_F(Frame, LifeRefillTurnsOneOrTwoIntoThreeInAStage) {
    // Zero is not raised, so a player who is out stays out, and 4 is not lowered to 3. 0xFF guards
    // against a signed comparison, in which it would be -1 and pass for less than 3.
    const std::pair<uint8_t, uint8_t> lives[] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {0xFF, 0xFF}};
    for (const auto* tile : {&FLIGHT_TILE, &GROUND_TILE, &OTHER_TILE}) {
        for (const auto& [before, after] : lives) {
            ombrel_test::boot_with_tile(*tile);
            cyc_hw.ram[0x58] = before;
            ombrel_infinite_lives = 1;
            ombrel_frame_begin(nullptr);
            EXPECT_EQ(tile != &OTHER_TILE ? after : before, cyc_hw.ram[0x58]) << int(before);
        }
    }
}

// A look at the keyboard per frame: (F6, F7, F5 down) and the settings after.
TEST_F(Frame, HotKeysFlipOncePerPress) {
    // Only this setting is given a start value. The first row also expects background 1 and water
    // 0, which are the values left by reset_mod_state.
    ombrel_enhanced_graphics = 1;
    struct look {
        bool f6, f7, f5;
        int enhanced, background, water;
    };
    // The rows form one sequence: the settings and the keys' previous positions carry over from
    // look to look, so rows cannot be reordered or removed alone. F6 goes down at looks 0, 4, 6
    // and 8, which takes the enhanced setting from 1 to 0, 1, 0 and 1.
    const look looks[] = {
        {true, false, false, 0, 1, 0},   // F6 pressed
        {true, false, false, 0, 1, 0},   // held
        {true, false, false, 0, 1, 0},   // held
        {false, false, false, 0, 1, 0},  // released
        {true, false, false, 1, 1, 0},   // pressed again
        {false, true, true, 1, 0, 1},    // F6 up, F7 and F5 down together
        {true, true, true, 0, 0, 1},     // F6 down with the others held
        {false, false, false, 0, 0, 1},
        {true, true, false, 1, 1, 1},    // F6 and F7 in the same frame
    };
    // Indexed by scancode like SDL's own keyboard state, and zeroed, so every key starts released.
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES);
    for (size_t i = 0; i < std::size(looks); i++) {
        const look& l = looks[i];
        keys[SDL_SCANCODE_F6] = l.f6;
        keys[SDL_SCANCODE_F7] = l.f7;
        keys[SDL_SCANCODE_F5] = l.f5;
        ombrel_hot_keys(keys.data());
        EXPECT_EQ(l.enhanced, ombrel_enhanced_graphics) << "look " << i;
        EXPECT_EQ(l.background, ombrel_background_artwork) << "look " << i;
        EXPECT_EQ(l.water, ombrel_water_motion) << "look " << i;
    }
}

TEST_F(Frame, BenchmarkRunsAtTheFirstFrameOnly) {
    ombrel_test::boot_with_tile(OTHER_TILE);
    // regex_match must cover the whole text, so an extra message fails the row and the empty
    // pattern accepts only silence. A negative count still prints its line, with a minus sign
    // allowed on the time; zero prints nothing.
    const std::pair<int32_t, const char*> rows[] = {
        {3, "presentation benchmark: [0-9]+\\.[0-9]{3} ms/frame \\(3 warm renders, enhanced=0 background=1\\)\n"},
        {-2, "presentation benchmark: -?[0-9]+\\.[0-9]{3} ms/frame \\(-2 warm renders, enhanced=0 background=1\\)\n"},
        {0, ""},
    };
    for (const auto& [renders, pattern] : rows) {
        // ombrel_frame_end advances this count, so starting from 0 makes the next call the first
        // frame and the one after it the second.
        ombrel_frame_count = 0;
        ombrel_benchmark_renders = renders;
        ::testing::internal::CaptureStderr();
        ombrel_frame_end(nullptr);
        std::string first = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::regex_match(first, std::regex(pattern))) << first;
        ::testing::internal::CaptureStderr();
        ombrel_frame_end(nullptr);
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << "only at the first frame";
    }
}

// The line file's expected text: 240 rows without a header, each with the line number, scroll x,
// scroll y, background table and mask. It is read from the machine at the time of the call, so it
// must be built before another frame is run.
std::string expected_lines() {
    std::string text;
    for (int y = 0; y < 240; y++)
        text += std::to_string(y) + "," + std::to_string(cyc_line_scroll_x(y)) + "," +
                std::to_string(cyc_line_scroll_y(y)) + "," + std::to_string(cyc_line_bg_table(y)) + "," +
                std::to_string(cyc_line_mask(y)) + "\n";
    return text;
}

// The PNG holds the present's picture, alpha dropped.
void expect_shot_of_the_frame(const fs::path& png) {
    std::vector<uint8_t> bytes = cyc_test::read_file(png);
    int32_t width = 0, height = 0;
    uint8_t* rgba = ombrel_decode_rgba(bytes.data(), bytes.size(), &width, &height);
    // A fatal assertion leaves only this helper, not the test that called it, so the caller goes
    // on to its next check.
    ASSERT_NE(nullptr, rgba);
    EXPECT_EQ(256, width);
    EXPECT_EQ(240, height);
    const uint32_t* frame = cyc_frame_argb();
    size_t differ = 0;
    // Puts the decoded R, G, B bytes back into a 0xRRGGBB word to compare with the frame's word.
    // Differences are counted so that a wrong picture gives one failure instead of up to 61440.
    for (size_t i = 0; i < size_t(width) * size_t(height); i++)
        differ += (uint32_t(rgba[4 * i]) << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2]) != (frame[i] & 0xFFFFFF);
    EXPECT_EQ(0u, differ);
    ombrel_free_rgba(rgba);
}

TEST_F(Frame, ShotAndLinesAfterTheChosenFrameOnly) {
    cyc_test::scratch_folder scratch;
    fs::path png = scratch.path / "shot.png", csv = scratch.path / "lines.csv";
    ombrel_test::boot_with_tile(OTHER_TILE);
    // Draws the one picture that the whole test uses. The later ombrel_frame_end calls only move
    // the mod's count, so the frame and line values stay put and every shot can be compared with
    // them.
    cyc_test::run_frames(1);
    std::snprintf(ombrel_shot_path, OMBREL_PATH_BUFFER, "%s", png.c_str());
    std::snprintf(ombrel_lines_path, OMBREL_PATH_BUFFER, "%s", csv.c_str());
    for (int32_t frame : {1, 3, 301}) {
        ombrel_shot_frame = frame;
        // For frame 301 the count starts at 299, so the loop makes calls 300, 301 and 302: one
        // before, the shot itself and one after, without running through the first 299.
        ombrel_frame_count = frame == 301 ? 299 : 0;
        // The loop goes one frame past the chosen one, to show that the shot is not taken again.
        for (int32_t n = ombrel_frame_count + 1; n <= frame + 1; n++) {
            ombrel_frame_end(nullptr);
            ASSERT_EQ(n == frame, fs::exists(png)) << "after frame " << n << " of " << frame;
            if (n == frame) {
                expect_shot_of_the_frame(png);
                EXPECT_EQ(expected_lines(), cyc_test::read_text(csv));
            }
            // Both files are removed after each call, so a file found after the next one must have
            // been written by it. Removing a file that does not exist is no error.
            fs::remove(png);
            fs::remove(csv);
        }
    }
    // The count reaches 1, 2 and 3 here, so neither zero nor a negative number may be taken for
    // the first frame.
    for (int32_t frame : {0, -1}) {
        ombrel_shot_frame = frame;
        ombrel_frame_count = 0;
        for (int n = 0; n < 3; n++) ombrel_frame_end(nullptr);
        EXPECT_FALSE(fs::exists(png)) << "no shot at frame " << frame;
    }
    // The line path is still set and frame 1 is due, so the empty shot path alone must hold back
    // the line file.
    ombrel_shot_path[0] = '\0';
    ombrel_shot_frame = 1;
    ombrel_frame_count = 0;
    ombrel_frame_end(nullptr);
    EXPECT_FALSE(fs::exists(csv)) << "no line file without a shot";
}

TEST_F(Frame, ShotFailuresAreReportedAndTheRunGoesOn) {
    cyc_test::scratch_folder scratch;
    ombrel_test::boot_with_tile(OTHER_TILE);
    // The folder in the middle is never created, so opening a file below it fails.
    std::string nowhere = (scratch.path / "no folder" / "x").string();
    std::string good = (scratch.path / "good").string();
    const struct {
        std::string shot, lines, err;
    } rows[] = {
        {nowhere, good + ".csv", "Cannot save enhanced capture\n"},
        {good + ".png", nowhere, "Cannot save background line diagnostics\n"},
        {nowhere, nowhere, "Cannot save enhanced capture\nCannot save background line diagnostics\n"},
    };
    for (const auto& row : rows) {
        std::snprintf(ombrel_shot_path, OMBREL_PATH_BUFFER, "%s", row.shot.c_str());
        std::snprintf(ombrel_lines_path, OMBREL_PATH_BUFFER, "%s", row.lines.c_str());
        ombrel_shot_frame = 1;
        ombrel_frame_count = 0;
        ::testing::internal::CaptureStderr();
        ombrel_frame_end(nullptr);
        // The comparison is exact, so it also fixes the order of the messages: the shot's comes
        // before the line file's.
        EXPECT_EQ(row.err, ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(row.shot != nowhere, fs::exists(row.shot));
        EXPECT_EQ(row.lines != nowhere, fs::exists(row.lines)) << "the line file is tried whatever the shot did";
        fs::remove(row.shot);
        fs::remove(row.lines);
    }
}

// The runner calls the frame callbacks around every headless frame: the
// shot of "--enhanced-shot-frame 2" is the second frame's.
TEST_F(Frame, HeadlessRunTakesTheShotThroughTheOptions) {
    cyc_test::scratch_folder scratch;
    fs::path png = scratch.path / "shot.png", csv = scratch.path / "lines.csv";
    // The shot is taken at the last of the two frames, so the machine still holds that picture and
    // its line values when they are compared below. The original graphics keep the shot at
    // 256x240, the size that the comparison expects.
    cyc_test::run_result r = ombrel_test::run_runner(
        {cyc_test::program("terrain_grace").string(), "--headless", "--frames", "2", "--original-graphics",
         "--enhanced-shot", png.string(), "--enhanced-shot-frame", "2", "--background-lines", csv.string()});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(2, ombrel_frame_count);
    expect_shot_of_the_frame(png);
    EXPECT_EQ(expected_lines(), cyc_test::read_text(csv));
}

}  // namespace
