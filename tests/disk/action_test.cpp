// The disk action controller over a drive of its own: peeks, swaps, next
// sides, inserts into an empty drive, the wait for a disk write, side
// choices, the peek window and the status it reports; then the program's
// controller: its log lines and its "HOST" chunk with the chunk's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cyc/diag/ring.h"
#include "cyc/disk/action.h"
#include "cyc/disk/controller.h"
#include "cyc/disk/sides.h"
#include "cyc/state/save_state.h"
#include "support/disk_image.h"

namespace {

using namespace cyc_test;

// A drive that does what it is told and says what was done.
struct fake_drive {
    int side = 0;  // -1 empty
    int count = 2;
    bool writing = false;
    std::string log;
};

fake_drive& drive_of(void* user) { return *static_cast<fake_drive*>(user); }

const cyc_disk_action_ops fake_ops = {
    nullptr,
    [](void* u) { return drive_of(u).side; },
    [](void* u) { return drive_of(u).count; },
    [](void* u) {
        fake_drive& d = drive_of(u);
        if (d.side < 0) return false;
        d.log += "eject " + std::to_string(d.side) + ";";
        d.side = -1;
        return true;
    },
    [](void* u, uint32_t side) {
        fake_drive& d = drive_of(u);
        if (d.side >= 0) return false;
        d.log += "insert " + std::to_string(side) + ";";
        d.side = int(side);
        return true;
    },
    [](void*) { return true; },
    [](void* u) { return drive_of(u).writing; },
    [](void*) { return ""; },
};

class Action : public ::testing::Test {
protected:
    void SetUp() override { init(); }
    void init() {
        cyc_disk_action_ops ops = fake_ops;
        ops.user = &drive;
        cyc_disk_action_init(&c, ops);
    }
    uint32_t press(uint64_t ms, uint32_t frame) { return cyc_disk_action_press(&c, ms, frame); }
    // Ticks frames first..last at 16 ms each; the frames that acted.
    std::string tick(uint32_t first, uint32_t last) {
        std::string acted;
        for (uint32_t f = first; f <= last; f++)
            if (cyc_disk_action_tick(&c, f * 16, f)) acted += std::to_string(f) + ";";
        return acted;
    }
    cyc_disk_overlay_status status(uint64_t ms) {
        cyc_disk_overlay_status s;
        cyc_disk_action_status(&c, ms, &s);
        return s;
    }

    fake_drive drive;
    cyc_disk_action c;
};

// Peek, swap, next side; the insert reopens the window.
TEST_F(Action, PeeksThenSwapsThenMovesTheTargetOn) {
    EXPECT_EQ(CYC_DISK_PEEK, press(0, 0));
    EXPECT_EQ("", drive.log);
    EXPECT_TRUE(status(2999).show);
    EXPECT_FALSE(status(3000).show);
    EXPECT_EQ(1, status(0).next);

    EXPECT_EQ(CYC_DISK_SWAP, press(1000, 60));
    EXPECT_EQ("eject 0;", drive.log);
    cyc_disk_overlay_status s = status(1000);
    EXPECT_EQ(1, s.target);
    EXPECT_EQ(-1, s.current);
    EXPECT_EQ(0, s.next);
    EXPECT_TRUE(s.show);
    EXPECT_TRUE(status(999999).show);  // shown while the target is pending

    EXPECT_EQ(CYC_DISK_NEXT_SIDE, press(1500, 70));
    EXPECT_EQ(0, c.target);
    EXPECT_EQ("100;", tick(61, 130));  // 30 frames after the last press
    EXPECT_EQ("eject 0;insert 0;", drive.log);
    EXPECT_EQ(1600u + 3000u, c.window_end);
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 1, 1}), (std::vector<uint32_t>{c.presses, c.peeks, c.swaps, c.inserts}));
}

TEST_F(Action, PeeksAgainOnceTheWindowHasClosed) {
    press(0, 0);
    EXPECT_EQ(CYC_DISK_PEEK, press(3000, 200));
    EXPECT_EQ(CYC_DISK_SWAP, press(5999, 300));
}

// A swap while the drive writes waits for the write run to end.
TEST_F(Action, WaitsForTheDiskWriteBeforeEjecting) {
    press(0, 0);
    drive.writing = true;
    EXPECT_EQ(CYC_DISK_SWAP, press(10, 1));
    EXPECT_TRUE(status(10).waiting);
    EXPECT_EQ("", tick(2, 20));
    EXPECT_EQ("", drive.log);
    drive.writing = false;
    EXPECT_EQ("21;51;", tick(21, 60));
    EXPECT_EQ("eject 0;insert 1;", drive.log);
}

// Inside the window an empty drive gets the side after the last one seen.
TEST_F(Action, InsertsIntoAnEmptyDrive) {
    drive.count = 3;
    drive.side = 2;
    init();
    press(0, 0);
    drive.side = -1;
    cyc_disk_overlay_status s = status(0);
    EXPECT_EQ(0, s.next);  // after side 2 comes side 0
    EXPECT_EQ(CYC_DISK_INSERT, press(100, 5));
    EXPECT_EQ(0, c.target);
    EXPECT_EQ("35;", tick(6, 40));
    EXPECT_EQ("insert 0;", drive.log);
}

TEST_F(Action, ReinsertsTheOneSideOfASingleSideDisk) {
    drive.count = 1;
    press(0, 0);
    EXPECT_EQ(CYC_DISK_SWAP, press(1, 0));
    EXPECT_EQ("30;", tick(0, 30));
    EXPECT_EQ("eject 0;insert 0;", drive.log);
}

TEST_F(Action, ChoosesASide) {
    drive.count = 4;
    EXPECT_EQ(CYC_DISK_NONE, cyc_disk_action_select(&c, 0, 0, 4));
    EXPECT_EQ(CYC_DISK_PEEK, cyc_disk_action_select(&c, 0, 0, 0));
    EXPECT_EQ(0u, c.peeks);
    EXPECT_TRUE(status(0).show);
    EXPECT_EQ(CYC_DISK_SWAP, cyc_disk_action_select(&c, 0, 10, 3));
    EXPECT_EQ(CYC_DISK_NEXT_SIDE, cyc_disk_action_select(&c, 0, 20, 2));
    EXPECT_EQ("50;", tick(11, 60));
    EXPECT_EQ("eject 0;insert 2;", drive.log);
}

// A side put in by other means while the insert is pending wins.
TEST_F(Action, DropsTheTargetWhenASideWasInsertedMeanwhile) {
    press(0, 0);
    press(1, 0);
    drive.side = 0;
    EXPECT_EQ("", tick(1, 40));
    EXPECT_EQ(-1, c.target);
    EXPECT_EQ("eject 0;", drive.log);
}

TEST_F(Action, DoesNothingWithoutADisk) {
    drive.count = 0;
    EXPECT_EQ(CYC_DISK_NONE, press(0, 0));
    EXPECT_EQ(0u, c.presses);
    EXPECT_FALSE(status(0).show);
    EXPECT_EQ(-1, status(0).next);
}

// The program's controller over the drive: the HOST chunk carries the
// target, the wait and the sides; its check refuses what it cannot take.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_disk(disk_image({one_file_side(4), one_file_side(4, 1)}), disk_options()));
        cyc_disk_action* c = cyc_disk_controller();
        cyc_disk_action_ops ops = c->ops;
        cyc_disk_action_init(c, ops);  // a fresh controller over this disk
    }
    void TearDown() override {
        cyc_disk_action_cancel(cyc_disk_controller());
        cyc_state_loaded_frame = -1;
    }
    static std::vector<uint8_t> chunk() {
        std::vector<uint8_t> bytes(40);
        EXPECT_EQ(40u, cyc_disk_host_state_save(bytes.data(), bytes.size()));
        return bytes;
    }
};

TEST_F(Controller, CarriesItsSwapInTheHostChunk) {
    uint8_t small[39] = {};
    EXPECT_EQ(40u, cyc_disk_host_state_save(small, sizeof small));
    EXPECT_EQ(0, small[0]);
    EXPECT_EQ(40u, cyc_disk_host_state_save(nullptr, 0));

    cyc_frame_counter = 500;
    testing::internal::CaptureStdout();
    cyc_disk_press(0, 500);
    cyc_disk_press(100, 501);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("[cyc disk] f=500 disk action: peek (side 0, target -1)\n"
              "[cyc disk] f=501 eject side 0 (disk action)\n"
              "[cyc disk] f=501 disk action: swap (side -1, target 1)\n",
              out);
    std::vector<uint8_t> saved = chunk();
    cyc_disk_host_state s;
    std::memcpy(&s, saved.data(), sizeof s);
    EXPECT_EQ(1u, s.version);
    EXPECT_EQ(0, s.last_side);
    EXPECT_EQ(500u, s.frame);
    EXPECT_EQ(531, s.insert_frame);
    EXPECT_EQ(1, s.target);

    cyc_disk_action_cancel(cyc_disk_controller());
    EXPECT_TRUE(cyc_disk_host_state_load(saved.data(), 40, false));
    EXPECT_EQ(-1, cyc_disk_controller()->target);  // a check changes nothing
    ASSERT_TRUE(cyc_disk_host_state_load(saved.data(), 40, true));
    EXPECT_EQ(1, cyc_disk_controller()->target);
    EXPECT_EQ(531, cyc_disk_controller()->insert_frame);
    EXPECT_EQ(500, cyc_state_loaded_frame);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cyc_disk_tick(0, 531));
    EXPECT_EQ("[cyc disk] f=531 insert side 1 (disk action)\n", testing::internal::GetCapturedStdout());
}

// The direct operations drop a pending swap and say what they did.
TEST_F(Controller, EjectsAndInsertsDirectly) {
    testing::internal::CaptureStdout();
    cyc_disk_press(0, 1);
    cyc_disk_press(1, 2);  // swap: side 0 out, side 1 due at frame 32
    EXPECT_FALSE(cyc_disk_eject(3));
    EXPECT_TRUE(cyc_disk_insert(4, 0));
    EXPECT_FALSE(cyc_disk_tick(2, 40));
    EXPECT_TRUE(cyc_disk_eject(41));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[cyc disk] f=4 insert side 0\n[cyc disk] f=41 eject side 0\n")) << out;
    EXPECT_EQ(-1, cyc_disk_controller()->target);
    EXPECT_EQ(0, cyc_disk_last_side_get());
    EXPECT_EQ(2u, cyc_disk_last_side_set(2));
    EXPECT_EQ(0, cyc_disk_last_side_get());
    cyc_disk_last_side_set(1);
    EXPECT_EQ(1, cyc_disk_last_side_get());
    EXPECT_EQ(CYC_DISK_NONE, cyc_disk_select(0, 50, 2));
}

TEST_F(Controller, RefusesAChunkItCannotTake) {
    std::vector<uint8_t> good = chunk();
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> version = good;
    version[0] = 2;
    std::vector<uint8_t> negative = good;
    negative[15] = 0x80;  // the frame's sign bit
    for (const std::vector<uint8_t>* bad : {&longer, &version, &negative}) {
        EXPECT_FALSE(cyc_disk_host_state_load(bad->data(), bad->size(), false));
        EXPECT_FALSE(cyc_disk_host_state_load(bad->data(), bad->size(), true));
    }
    EXPECT_FALSE(cyc_disk_host_state_load(good.data(), 39, false));
}

}  // namespace
