// The RAM-code program (tests/asm/ram_code.s) with the views the translator
// made from the capture log of its first 80 frames: one of the routine with
// INX, one with DEX. Over 120 frames the views validate, run natively with
// the interpreter's bus cycles, are invalidated by the stores that rewrite
// the routine (from outside at frames 30 and 90, from inside itself at 60),
// and leave the NOP form of frame 90 on, which no view was made from, to
// the interpreter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cyc/diag/ring.h"
#include "cyc/machine/clock.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/program_info.h"
#include "cyc/runtime/views.h"
#include "../support/program_run.h"
#include "../support/run_in_process.h"
#include "../support/scratch.h"
#include "../support/testroms.h"

namespace {

constexpr int FRAMES = 120;
constexpr uint16_t STEP = 0x030B;  // the opcode the program rewrites

class RamCodeViews : public ::testing::Test {
protected:
    void TearDown() override { cyc_native_mode = 1; }
};

TEST_F(RamCodeViews, RunNativelyAsTheInterpreterAndGoWithTheStoresIntoTheirBytes) {
    ASSERT_EQ(2u, ram_view_count);
    cyc_test::program_outcome interpreted = cyc_test::run_program("ram_code", false, FRAMES);
    cyc_test::program_outcome native = cyc_test::run_program("ram_code", true, FRAMES);
    EXPECT_EQ(interpreted.hash, native.hash);
    EXPECT_EQ(interpreted.cycles, native.cycles);
    EXPECT_TRUE(interpreted.ram == native.ram);

    const cyc_view_counters_t& k = cyc_view_counters;
    EXPECT_GT(k.cycles, 0u);
    EXPECT_EQ(3u, k.validated) << "INX at the start, DEX at 30, INX again at 60";
    EXPECT_EQ(3u, k.rejected) << "INX at 30, both at 90";
    EXPECT_EQ(3u, k.invalidated);
    EXPECT_EQ(1u, k.exits) << "the routine's store into itself at 60";
    EXPECT_GT(k.ram_interpreted, 0u) << "the NOP form";

    std::vector<cyc_event> invalid = cyc_test::ring_records(CYC_EV_VIEW_INVALID);
    ASSERT_EQ(3u, invalid.size());
    for (const cyc_event& e : invalid) EXPECT_EQ(STEP, e.a);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), (std::vector<uint32_t>{invalid[0].b, invalid[1].b, invalid[2].b}));
    std::vector<cyc_event> exits = cyc_test::ring_records(CYC_EV_VIEW_EXIT);
    ASSERT_EQ(1u, exits.size());
    EXPECT_EQ(STEP + 11, exits[0].a) << "after the STA, at the RTS";
    EXPECT_EQ(1u, exits[0].b);
}

// The runner's view list, and the capture log of the same run: the NOP form
// ran on the interpreter, and its store was one no view expects.
TEST_F(RamCodeViews, ListedAndCapturedByTheRunner) {
    cyc_test::scratch_folder dir;
    std::string list = (dir.path / "views.txt").string(), log = (dir.path / "capture.txt").string();
    cyc_test::run_result r = cyc_test::run_in_process({cyc_test::program("ram_code").string(), "--frames",
                                                       std::to_string(FRAMES), "--ram-view-list", list,
                                                       "--capture-log", log});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("  ram views: 2 compiled (2 usable here), ")) << r.out;
    std::regex format("# RAM views: index hash first-last entries folded-bytes runs state\n"
                      "view 0 [0-9A-F]{8} 0300-0316 13 23 1 invalid\n"
                      "view 1 [0-9A-F]{8} 0300-0316 13 23 1 invalid\n");
    EXPECT_TRUE(std::regex_match(cyc_test::read_text(list), format)) << cyc_test::read_text(list);
    char store[48];
    std::snprintf(store, sizeof store, "\nvolatile %04X EA %08X 1\n", STEP, ram_view_table[0]->image);
    std::string text = cyc_test::read_text(log);
    EXPECT_NE(std::string::npos, text.find(store)) << text;
    EXPECT_NE(std::string::npos, text.find("\ninsn 030B EA ")) << text;
    EXPECT_EQ(std::string::npos, text.find("\ninsn 030B E8 ")) << "INX always ran in a view";
}

}  // namespace
