// RAM views with the hand-written views of tests/runtime/views: which views
// the indexes take, the first visit's comparison, running a view as the
// interpreter runs the same bytes, invalidation by stores, the volatile
// stores the capture log gets, the state array and the view list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cyc/cpu/cpu.h"
#include "cyc/diag/ring.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/runtime/capture.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/snapshot.h"
#include "cyc/runtime/views.h"
#include "../support/program_run.h"
#include "../support/scratch.h"
#include "../support/text_file.h"

namespace {

constexpr int FRAMES = 8;

class Views : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cyc_test::start_program("dispatch")); }
    void TearDown() override {
        cyc_native_mode = 1;
        cyc_capture_free();
    }
};

TEST_F(Views, OnlyViewsThatKeepTheRulesAreIndexed) {
    EXPECT_EQ(3u, cyc_views_usable());
    EXPECT_EQ(7u, cyc_view_counters.view_count);
    EXPECT_EQ("# RAM views: index hash first-last entries folded-bytes runs state\n"
              "view 0 11111111 0200-0202 2 3 1 unknown\n"
              "view 1 22222222 0200-0202 2 3 1 unknown\n"
              "view 2 33333333 01FF-01FF 1 1 1 unusable\n"
              "view 3 44444444 07FF-07FF 1 2 1 unusable\n"
              "view 4 55555555 0900-0900 1 1 1 unusable\n"
              "view 5 66666666 0300-0300 1 0 1 unusable\n"
              "view 6 77777777 - 0 1 1 unknown\n",
              cyc_test::capture_text(cyc_views_list_write));
    for (uint32_t index : {0x200u, 0x201u, 0x202u, 0x400u}) EXPECT_EQ(1, cyc_watch_flags[index]) << index;
    for (uint32_t index : {0x1FFu, 0x203u, 0x300u, 0x7FFu}) EXPECT_EQ(0, cyc_watch_flags[index]) << index;
    EXPECT_EQ(-1, cyc_views_find(0x0300));
    EXPECT_EQ(-1, cyc_views_find(0x0A00)) << "a mirror has no watch index";
}

// The first view at $0200 does not match and is rejected once; the second
// matches, and from then on runs every call, making the interpreter's bus
// cycles.
TEST_F(Views, TheFirstMatchingViewRunsAsTheInterpreterWould) {
    cyc_test::program_outcome interpreted = cyc_test::run_program("dispatch", false, FRAMES);
    EXPECT_EQ(0u, cyc_view_counters.entries);
    cyc_test::program_outcome native = cyc_test::run_program("dispatch", true, FRAMES);
    EXPECT_EQ(interpreted.hash, native.hash);
    EXPECT_EQ(interpreted.cycles, native.cycles);
    EXPECT_TRUE(interpreted.ram == native.ram);

    const cyc_view_counters_t& k = cyc_view_counters;
    int calls = cyc_hw.ram[0x02];
    ASSERT_GE(calls, FRAMES - 2);
    EXPECT_EQ(1u, k.validated);
    EXPECT_EQ(1u, k.rejected);
    EXPECT_EQ(uint64_t(calls), k.entries);
    EXPECT_EQ(0u, k.ram_interpreted);
    EXPECT_EQ(uint64_t(calls) * 11, k.cycles) << "INC zp and RTS";
    EXPECT_EQ(k.cycles, native_cycles);
    std::vector<cyc_event> valid = cyc_test::ring_records(CYC_EV_VIEW_VALID);
    std::vector<cyc_event> reject = cyc_test::ring_records(CYC_EV_VIEW_REJECT);
    ASSERT_EQ(1u, valid.size());
    ASSERT_EQ(1u, reject.size());
    EXPECT_EQ(0x0200, valid[0].a);
    EXPECT_EQ(1u, valid[0].b);
    EXPECT_EQ(0u, reject[0].b);
    std::vector<cyc_event> frames = cyc_test::ring_records(CYC_EV_VIEW_FRAME);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(1, frames[0].a) << "validated in the first frame with a call";
    EXPECT_EQ(1u, frames[0].b) << "one run";
}

void store(uint16_t address, uint8_t value) { cyc_bus_write_decode(address, value); }

// A store into the bytes of the valid view makes it unknown; the invalid
// one, unknown too, now matches; a store back turns it around again.
TEST_F(Views, StoresIntoCoveredBytesSendViewsBackToBeCompared) {
    cyc_test::run_frames(FRAMES);
    ASSERT_EQ(1, cyc_views_find(0x0200));
    const cyc_view_counters_t& k = cyc_view_counters;

    store(0x0201, 0x02);
    EXPECT_EQ(0u, k.invalidated) << "a store of the byte memory holds calls nothing";
    store(0x0201, 0x03);
    EXPECT_EQ(1u, k.invalidated);
    EXPECT_EQ(1, k.store_hit);
    std::vector<cyc_event> invalid = cyc_test::ring_records(CYC_EV_VIEW_INVALID);
    ASSERT_EQ(1u, invalid.size());
    EXPECT_EQ(0x0201, invalid[0].a);
    EXPECT_EQ(1u, invalid[0].b);
    EXPECT_EQ(0, cyc_views_find(0x0202)) << "the view that expects INC $03, at its second entry";

    store(0x0201, 0x02);
    EXPECT_EQ(2u, k.invalidated);
    EXPECT_EQ(1, cyc_views_find(0x0200));
    EXPECT_EQ(3u, k.validated);
    EXPECT_EQ(2u, k.rejected);
}

// A value no covering view expects is a volatile store, named by the image
// of the first view that covers the byte.
TEST_F(Views, StoresNoViewExpectsAreCapturedAsVolatile) {
    cyc_test::scratch_folder dir;
    std::string log = (dir.path / "capture.txt").string();
    ASSERT_TRUE(cyc_capture_init());
    store(0x0202, 0xEA);
    store(0x0201, 0x03);
    store(0x0300, 0x77);
    std::string error;
    ASSERT_EQ(0, cyc_capture_log_write(log.c_str(), nullptr, &error)) << error;
    std::string text = cyc_test::read_text(log);
    EXPECT_NE(std::string::npos, text.find("\nvolatile 0202 EA A0000000 1\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("volatile 0201")) << "view 0 expects $03";
    EXPECT_EQ(std::string::npos, text.find("volatile 0300")) << "no view covers $0300";
}

TEST_F(Views, StateArrayIsSavedRestoredAndReset) {
    cyc_test::run_frames(FRAMES);
    ASSERT_EQ(7u, cyc_views_state_size());
    std::vector<uint8_t> saved(7);
    cyc_views_state_save(saved.data());
    EXPECT_EQ((std::vector<uint8_t>{CYC_VIEW_INVALID, CYC_VIEW_VALID, CYC_VIEW_UNUSABLE, CYC_VIEW_UNUSABLE,
                                    CYC_VIEW_UNUSABLE, CYC_VIEW_UNUSABLE, CYC_VIEW_UNKNOWN}),
              saved);
    store(0x0201, 0x03);
    cyc_views_state_load(saved.data());
    EXPECT_NE(std::string::npos, cyc_test::capture_text(cyc_views_list_write).find("view 1 22222222 0200-0202 2 3 1 valid"));
    cyc_views_state_reset();
    std::vector<uint8_t> reset(7);
    cyc_views_state_save(reset.data());
    EXPECT_EQ((std::vector<uint8_t>{CYC_VIEW_UNKNOWN, CYC_VIEW_UNKNOWN, CYC_VIEW_UNUSABLE, CYC_VIEW_UNUSABLE,
                                    CYC_VIEW_UNUSABLE, CYC_VIEW_UNUSABLE, CYC_VIEW_UNKNOWN}),
              reset);
    EXPECT_EQ(0, cyc_view_counters.store_hit);
}

// The machine snapshot of isolated calls puts memory back without the store
// watch, so it puts the views' states back with it.
TEST_F(Views, TheSnapshotOfIsolatedCallsKeepsStatesWithMemory) {
    cyc_test::run_frames(FRAMES);
    cyc_snapshot* s = cyc_snapshot_alloc();
    ASSERT_NE(nullptr, s);
    cyc_snapshot_capture(s);
    store(0x0201, 0x03);
    ASSERT_EQ(0, cyc_views_find(0x0200));
    cyc_snapshot_restore(s);
    cyc_snapshot_free(s);
    EXPECT_EQ(1, cyc_views_find(0x0200)) << "INC $02 is back in memory";
    EXPECT_EQ(0x02, cyc_hw.ram[0x201]);
}

}  // namespace
