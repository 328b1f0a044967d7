// The enhanced picture end to end: the project's stage program (its
// pattern memory given a flight or a ground stage's tiles) run under the
// frame loop, and the game mod's present over the live picture API, with
// made-up artwork loaded from an assets folder. Each picture is checked at
// the places that show a step's work and pinned by its hash; with
// OMBREL_PICTURE_DIR set it is also written there, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cyc/app/png.h"
#include "cyc/state/hash.h"
#include "mod/assets.h"
#include "mod/compose.h"
#include "mod_fixture.h"
#include "picture_double.h"
#include "stage_scene.h"
#include "support/program_run.h"
#include "support/scratch.h"

namespace ombrel_test {
namespace {

namespace fs = std::filesystem;

class stage_picture : public ::testing::Test {
protected:
    void SetUp() override {
        reset_mod_state();
        picture_uninstall();
        stage_artwork(folder_.path);
        ASSERT_TRUE(cyc_test::start_program("ombrel_stage"));
        stage_common_tiles();
    }
    void TearDown() override { ombrel_assets_release(); }

    const uint32_t* present(const char* name) {
        cyc_test::run_frames(8);
        int width = 0, height = 0;
        const uint32_t* canvas = ombrel_present(nullptr, &width, &height);
        EXPECT_EQ(width, 512);
        EXPECT_EQ(height, 480);
        if (const char* dir = std::getenv("OMBREL_PICTURE_DIR"))
            cyc_png_write((fs::path(dir) / (std::string(name) + ".png")).c_str(), canvas, width, height);
        return canvas;
    }
    static uint32_t hash(const uint32_t* canvas) {
        return cyc_fnv1a32(reinterpret_cast<const uint8_t*>(canvas), size_t(512) * 480 * 4);
    }

    cyc_test::scratch_folder folder_;
};

TEST_F(stage_picture, FlightStage) {
    stage_flight_tiles();
    const uint32_t* canvas = present("flight_stage");
    auto at = [&](int x, int y) { return canvas[y * 512 + x]; };
    EXPECT_EQ(at(203, 203), 0xFFF0E040u);  // the bolt's artwork
    EXPECT_EQ(at(2 * 8 + 4, 2 * 96 + 3), 0xFFF5DA9Eu);  // the letter, in the text colour
    EXPECT_EQ(at(2 * 200 + 4, 2 * 216 + 4), 0xFFF5DA9Eu);  // the status digit "1"
    EXPECT_EQ(hash(canvas), 0x88ED4562u);
}

TEST_F(stage_picture, GroundStage) {
    stage_ground_tiles();
    const uint32_t* canvas = present("ground_stage");
    auto at = [&](int x, int y) { return canvas[y * 512 + x]; };
    EXPECT_EQ(at(2 * 150 + 16, 2 * 60 + 16), 0xFFE0C020u);  // the treasure's artwork
    EXPECT_EQ(at(2 * 16, 2 * 112), 0xFFB54C29u);  // bright red turned brick red, lit from the top left
    EXPECT_EQ(hash(canvas), 0x8D4D06A0u);
}

}  // namespace
}  // namespace ombrel_test
