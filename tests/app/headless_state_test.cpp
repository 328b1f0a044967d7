// --save-state and --load-state through the runner: a state saved after
// frame 99 and loaded into a fresh run gives the hash lines of frames
// 100-399 that the uninterrupted run wrote, on public test ROMs (nestest,
// AccuracyCoin through its driver, an MMC3 test) and on the project's
// programs for the boards with the most state; and a save after a load is
// the save the uninterrupted run made at that frame.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/app/options.h"
#include "cyc/cart/cart.h"
#include "../support/run_binary.h"
#include "../support/run_in_process.h"
#include "../support/scratch.h"
#include "../support/state_image.h"
#include "../support/testroms.h"
#include "../support/text_file.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

struct state_row {
    const char* name;
    const char* program;  // one of this build's programs, or
    const char* testrom;  // a public test ROM
    std::vector<std::string> options;
};

std::string row_name(const ::testing::TestParamInfo<state_row>& info) { return info.param.name; }

const state_row rows[] = {
    {"nestest", nullptr, "nestest/nestest.nes", {}},
    {"accuracycoin", nullptr, "AccuracyCoin/AccuracyCoin.nes", {"--acccoin"}},
    {"mmc3_scanline_timing", nullptr, "mmc3_test_2/rom_singles/4-scanline_timing.nes", {}},
    {"mmc5_split", "mmc5_split", nullptr, {}},
    {"vrc6_tones", "vrc6_tones", nullptr, {}},
    {"vrc7_tones", "vrc7_tones", nullptr, {}},
    {"n163_wave", "n163_wave", nullptr, {}},
    {"fme7_5b_sound", "s5b_sound", nullptr, {}},
    {"bandai_eeprom_stream", "eeprom_stream", nullptr, {}},
};

bytes file_bytes(const fs::path& path) { return cyc_test::read_file(path); }

class StateRun : public ::testing::TestWithParam<state_row> {
protected:
    cyc_test::run_result run(const fs::path& image, std::vector<std::string> args) {
        args.insert(args.begin(), image.string());
        const std::vector<std::string>& extra = GetParam().options;
        args.insert(args.end(), extra.begin(), extra.end());
        return cyc_test::run_binary(CYC_RUNNER_BIN, args, scratch.path);
    }
    std::string path(const char* name) const { return (scratch.path / name).string(); }

    cyc_test::scratch_folder scratch;
};

TEST_P(StateRun, GoesOnAsIfNeverStopped) {
    const state_row& row = GetParam();
    fs::path image;
    if (row.program) {
        image = cyc_test::program(row.program);
    } else {
        CYC_REQUIRE_TESTROM(rom, row.testrom);
        image = rom;
    }
    cyc_test::run_result a = run(image, {"--frames", "400", "--hash-out", path("a.hash"), "--save-state",
                                         "99:" + path("s.state"), "--save-state", "100:" + path("a100.state")});
    cyc_test::run_result b = run(image, {"--frames", "400", "--hash-out", path("b.hash"), "--load-state",
                                         path("s.state"), "--save-state", "100:" + path("b100.state")});
    ASSERT_EQ(a.code, b.code) << a.err << b.err;
    EXPECT_NE(std::string::npos, a.out.find("state: saved " + path("s.state") + " after frame 99\n"));
    EXPECT_NE(std::string::npos, b.out.find("state: loaded " + path("s.state") + ", continuing at frame 100\n"));
    const std::vector<std::string> straight = cyc_test::lines_from(cyc_test::read_text(path("a.hash")), 100);
    const std::vector<std::string> loaded = cyc_test::lines_from(cyc_test::read_text(path("b.hash")), 0);
    ASSERT_EQ(300u, straight.size());
    ASSERT_EQ(300u, loaded.size());
    EXPECT_EQ(0u, loaded[0].rfind("100 ", 0));
    for (size_t i = 0; i < straight.size(); i++) ASSERT_EQ(straight[i], loaded[i]) << "frame " << 100 + i;
    EXPECT_EQ(file_bytes(path("a100.state")), file_bytes(path("b100.state")));
}

INSTANTIATE_TEST_SUITE_P(Runner, StateRun, ::testing::ValuesIn(rows), row_name);

// The EEPROM row is worth its name only if the save caught the chip in the
// middle of a transfer or with a write pending.
TEST(StateRunEeprom, SavedInTheMiddleOfATransfer) {
    cyc_test::scratch_folder scratch;
    const std::string state = (scratch.path / "s.state").string();
    cyc_test::run_result r = cyc_test::run_binary(
        CYC_RUNNER_BIN, {cyc_test::program("eeprom_stream").string(), "--frames", "100", "--save-state", "99:" + state},
        scratch.path);
    ASSERT_EQ(0, r.code) << r.err;
    bytes image = cyc_test::read_file(state);
    cyc_eeprom chip;
    std::memcpy(&chip, &image[cyc_test::state_find(image, "CART").data + offsetof(cyc_cart_t, eeprom)], sizeof chip);
    EXPECT_EQ(256, chip.size);
    EXPECT_TRUE(chip.state != 0 || chip.write_due != 0) << "the chip is idle";
}

// Requests for one frame are written in command-line order; one that cannot
// be written ends the run after its frame with 2, and the battery save is
// written all the same.
TEST(StateRunSaves, AFailedSaveEndsTheRun) {
    cyc_test::scratch_folder scratch;
    const fs::path dir = scratch.path;
    const std::string rom = cyc_test::program("eeprom_stream").string();
    const std::string a = (dir / "a.state").string(), b = (dir / "b.state").string(), sav = (dir / "game.sav").string();
    for (unsigned n = 0; n < 100; n++)
        cyc_test::write_bytes(dir / ("b.state.tmp-" + std::to_string(getpid()) + "-" + std::to_string(n)), bytes{});
    cyc_test::run_result r = cyc_test::run_in_process(
        {rom, "--frames", "50", "--save-file", sav, "--save-state", "5:" + a, "--save-state", "5:" + b});
    cyc_save_state_requests.clear();  // they point into the arguments, gone now
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--save-state " + b + ": cannot write the save state file\n", r.err);
    EXPECT_NE(std::string::npos, r.out.find("state: saved " + a + " after frame 5\n"));
    EXPECT_NE(std::string::npos, r.out.find("frames=6 "));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(256u, fs::file_size(sav));
}

// A state file is an input of the run and --save-state files are outputs:
// neither may be the other, nor the image.
TEST(StateRunFiles, CheckedBeforeTheFirstFrame) {
    cyc_test::scratch_folder scratch;
    const fs::path dir = scratch.path;
    const std::string rom = cyc_test::program("ppu_scene").string(), s = (dir / "s.state").string();
    cyc_test::write_bytes(s, bytes{1});
    cyc_test::run_result r = cyc_test::run_binary(CYC_RUNNER_BIN, {rom, "--load-state", s, "--save-state", "3:" + s}, dir);
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--save-state " + s + ": the same file as --load-state; a run never writes its inputs\n", r.err);
    r = cyc_test::run_binary(CYC_RUNNER_BIN, {rom, "--frames", "5", "--save-state", "1:" + (dir / "t.state").string(),
                                              "--save-state", "3:" + (dir / "t.state").string()},
                             dir);
    EXPECT_EQ(0, r.code) << r.err << "two requests may name one file";
}

}  // namespace
