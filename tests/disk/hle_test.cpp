// Auto-swap and fast-load: the disk-ID request seen at the anchor (and only
// for a call), the match table over the sides' headers, the swap and bump
// machine and its timing under the frame loop with the swap BIOS, the
// user's hand cancelling it, the busy frames and load spans, the hash and
// the FDSH record's load.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cyc/diag/ring.h"
#include "cyc/disk/hle.h"
#include "cyc/disk/sides.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "support/disk_image.h"
#include "support/program_run.h"

namespace {

using namespace cyc_test;

constexpr uint16_t ANCHOR = 0xE000;  // the swap BIOS's call of the check
constexpr uint16_t ID_AT = 0x0300;

// ID bytes for side s of disk 1 of the test images (maker $A5, "CYC ").
std::vector<uint8_t> id_of(uint8_t side) { return {0xA5, 'C', 'Y', 'C', ' ', 0, side, 0, 0, 0}; }

std::vector<disk_side> sides(unsigned count) {
    std::vector<disk_side> out;
    for (unsigned s = 0; s < count; s++) {
        disk_side d = one_file_side(4, uint8_t(s & 1));
        d.disk_number = uint8_t(s / 2);
        out.push_back(d);
    }
    return out;
}

class Hle : public ::testing::Test {
protected:
    void boot(unsigned count, bool auto_swap = true, int32_t boot_side = 0) {
        cyc_fds_options o = disk_options();
        o.boot_side = boot_side;
        ASSERT_TRUE(boot_disk(disk_image(sides(count)), o, 0, "fds_swap"));
        cyc_fds_hle_configure({uint8_t(auto_swap), 0, ANCHOR, 0});
    }
    void TearDown() override {
        cyc_fds_hle_configure({0, 0, 0, 0});
        cyc_fds_hle_reset();
    }
    // The game asks for an ID: the pointer at $00, the bytes behind it, then
    // the anchor's opcode fetch and its operand fetch one cycle later.
    void request(const std::vector<uint8_t>& id) {
        uint8_t* ram = cyc_ram();
        ram[0] = uint8_t(ID_AT);
        ram[1] = uint8_t(ID_AT >> 8);
        std::memcpy(ram + ID_AT, id.data(), id.size());
        cyc_fds_hle_on_read(ANCHOR);
        cyc_hw.cycles++;
        cyc_fds_hle_on_read(ANCHOR + 1);
    }
    // The end of a frame as the frame loop makes it.
    static void frame() {
        cyc_fds_hle_frame();
        cyc_frame_counter++;
    }
    static cyc_event last_hle() {
        std::vector<cyc_event> e = ring_records(CYC_EV_FDS_HLE);
        return e.empty() ? cyc_event{} : e.back();
    }
};

// What one request decides, by the sides, the drive and the ID asked for.
TEST_F(Hle, MatchesTheRequestAgainstEverySidesHeader) {
    const std::vector<uint8_t> any(10, 0xFF);
    std::vector<uint8_t> maker = id_of(1);
    maker[0] = 0x11;
    std::vector<uint8_t> side_32 = id_of(0);
    side_32[7] = 16;  // disk 17, side A: side 32
    const struct {
        const char* name;
        unsigned sides;
        int32_t drive;
        std::vector<uint8_t> id;
        uint16_t code;
        uint32_t b;
        uint32_t extra;
        uint8_t swap_step;
    } cases[] = {
        {"the inserted side", 2, 0, id_of(0), CYC_HLE_KEEP, 0, 0x1, 0},
        {"the other side", 2, 0, id_of(1), CYC_HLE_SWAP, 1, 0x2, 1},
        {"anything, with a side in", 2, 1, any, CYC_HLE_KEEP, 1, 0x3, 0},
        {"anything, drive empty", 2, -1, any, CYC_HLE_AMBIGUOUS, 0x3, 255, 0},
        {"side A of every disk, side B in", 4, 1, {0xA5, 'C', 'Y', 'C', ' ', 0, 0, 0xFF, 0, 0},
         CYC_HLE_AMBIGUOUS, 0x5, 1, 0},
        {"another maker", 2, 0, maker, CYC_HLE_NOMATCH, 0, 0, 0},
        {"side 32 of 33", 33, 0, side_32, CYC_HLE_NOMATCH, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boot(c.sides, true, c.drive);
        request(c.id);
        EXPECT_EQ(1u, cyc_fds_hle.id_requests);
        cyc_event e = last_hle();
        EXPECT_EQ(c.code, e.a);
        EXPECT_EQ(c.b, e.b);
        EXPECT_EQ(c.extra, e.c);
        EXPECT_EQ(c.swap_step, cyc_fds_hle.swap_step);
        std::vector<cyc_event> req = ring_records(CYC_EV_FDS_IDREQ);
        ASSERT_EQ(1u, req.size());
        EXPECT_EQ(ID_AT, req[0].a);
        std::vector<cyc_event> bytes = ring_records(CYC_EV_FDS_IDBYTES);
        ASSERT_EQ(1u, bytes.size());
        EXPECT_EQ(uint32_t(c.id[0] | c.id[1] << 8 | c.id[2] << 16 | uint32_t(c.id[3]) << 24), bytes[0].b);
        EXPECT_EQ(uint16_t(c.id[8] | c.id[9] << 8), bytes[0].a);
    }
}

// Only the operand fetch right after the anchor's opcode fetch is a call;
// DMA cycles stolen between the two do not break it.
TEST_F(Hle, CountsOnlyTheCallAtTheAnchor) {
    boot(2);
    cyc_fds_hle_on_read(ANCHOR);  // a data read of the anchor (LDA $E000)
    cyc_hw.cycles += 3;
    cyc_fds_hle_on_read(ANCHOR + 1);
    EXPECT_EQ(0u, cyc_fds_hle.id_requests);
    cyc_fds_hle_on_read(ANCHOR);
    cyc_hw.cycles += 1 + 4;
    cyc_dma_stall_cycles = 4;
    cyc_fds_hle_on_read(ANCHOR + 1);
    cyc_dma_stall_cycles = 0;
    EXPECT_EQ(1u, cyc_fds_hle.id_requests);
    cyc_fds_hle_on_read(ANCHOR + 1);  // disarmed by the request
    EXPECT_EQ(1u, cyc_fds_hle.id_requests);
}

// Without auto-swap a request is still counted, recorded and busy.
TEST_F(Hle, WithoutAutoSwapRequestsStillMakeTheFramesBusy) {
    boot(2, false);
    request(id_of(1));
    EXPECT_EQ(1u, cyc_fds_hle.id_requests);
    EXPECT_EQ(1u, ring_records(CYC_EV_FDS_IDREQ).size());
    EXPECT_EQ(0u, ring_records(CYC_EV_FDS_HLE).size());
    uint32_t first = cyc_frame_counter;
    frame();
    EXPECT_TRUE(cyc_fds_hle_busy());
    EXPECT_EQ(0, cyc_fds_inserted_side());
    for (int f = 0; f < 60; f++) frame();  // the 60-frame hold
    EXPECT_TRUE(cyc_fds_hle_busy());
    frame();
    EXPECT_FALSE(cyc_fds_hle_busy());
    cyc_fds_hle_status_info s;
    cyc_fds_hle_status(&s);
    EXPECT_EQ(1u, s.load_spans);  // still open
    for (int f = 0; f < 29; f++) frame();
    EXPECT_TRUE(ring_records(CYC_EV_FDS_SPAN).empty());
    frame();  // the 31st frame without business closes it
    std::vector<cyc_event> spans = ring_records(CYC_EV_FDS_SPAN);
    ASSERT_EQ(1u, spans.size());
    EXPECT_EQ(61u, spans[0].a);  // 61 busy frames, fast-load off
    EXPECT_EQ(first, spans[0].b);
    EXPECT_EQ(61u, spans[0].c);
    EXPECT_EQ(1u, cyc_fds_hle.spans);
}

// A user's eject (refused: the drive is empty) or insert during the
// countdown cancels the swap: the HLE puts nothing in.
TEST_F(Hle, AUsersEjectOrInsertCancelsThePendingSwap) {
    for (bool insert : {false, true}) {
        boot(2);
        request(id_of(1));
        frame();  // the swap ejects side 0
        ASSERT_EQ(-1, cyc_fds_inserted_side());
        EXPECT_EQ(insert, insert ? cyc_fds_insert(0) : cyc_fds_eject());
        cyc_event e = last_hle();
        EXPECT_EQ(CYC_HLE_CANCEL, e.a);
        EXPECT_EQ(1u, e.b);
        EXPECT_EQ(2u, e.c);
        for (int f = 0; f < 5; f++) frame();
        EXPECT_EQ(insert ? 0 : -1, cyc_fds_inserted_side());
        EXPECT_EQ(0u, cyc_fds_hle.swaps);
        EXPECT_EQ(1, cyc_fds_hle.bumps_off);
    }
}

// Turning auto-swap off after the swap's eject puts the target in at once.
TEST_F(Hle, SwitchingOffMidSwapInsertsTheTarget) {
    boot(2);
    request(id_of(1));
    frame();
    ASSERT_EQ(-1, cyc_fds_inserted_side());
    cyc_fds_hle_configure({0, 0, ANCHOR, 0});
    EXPECT_EQ(1, cyc_fds_inserted_side());
    EXPECT_EQ(0, cyc_fds_hle.swap_step);
    EXPECT_EQ(CYC_HLE_CONFIG, last_hle().a);
}

// The swap BIOS under the frame loop: its first request (frame 10) swaps,
// ejecting at the end of that frame and inserting three frame ends later;
// the next two keep. Then it only polls: 60 frames of hold after the last
// request, 20 frames of polls, and the side is bumped out and back in ten
// frames later.
TEST_F(Hle, SwapsAndBumpsAtTheirFrames) {
    boot(2);
    int32_t side_at[200];
    for (int f = 0; f < 200; f++) {
        run_frames(1);
        side_at[f] = cyc_fds_inserted_side();
    }
    EXPECT_EQ(0, side_at[9]);
    EXPECT_EQ(-1, side_at[10]);
    EXPECT_EQ(-1, side_at[12]);
    EXPECT_EQ(1, side_at[13]);
    EXPECT_EQ(1, side_at[151]);
    EXPECT_EQ(-1, side_at[152]);
    EXPECT_EQ(-1, side_at[161]);
    EXPECT_EQ(1, side_at[162]);
    cyc_fds_hle_status_info s;
    cyc_fds_hle_status(&s);
    EXPECT_EQ(3u, s.id_requests);
    EXPECT_EQ(1u, s.swaps);
    EXPECT_EQ(1u, s.bumps);
    EXPECT_EQ(-1, s.pending_side);
    std::vector<cyc_event> hle = ring_records(CYC_EV_FDS_HLE);
    std::vector<uint16_t> codes;
    for (const cyc_event& e : hle) codes.push_back(e.a);
    EXPECT_EQ((std::vector<uint16_t>{CYC_HLE_CONFIG, CYC_HLE_SWAP, CYC_HLE_EJECT, CYC_HLE_INSERT, CYC_HLE_KEEP,
                                     CYC_HLE_KEEP, CYC_HLE_WAIT, CYC_HLE_EJECT, CYC_HLE_INSERT}),
              codes);
}

// A bump after a bump puts in the next side.
TEST_F(Hle, TheSecondBumpPutsInTheNextSide) {
    boot(3, true, 1);
    auto poll_frames = [](int n) {
        for (int f = 0; f < n; f++) {
            cyc_fds_hle_note_status_read();
            frame();
        }
    };
    cyc_fds_hle_note_disk_io();  // disk work arms the watch
    frame();
    poll_frames(20);
    EXPECT_EQ(-1, cyc_fds_inserted_side());
    EXPECT_EQ(1u, last_hle().b);  // the same side goes back
    poll_frames(10);
    EXPECT_EQ(1, cyc_fds_inserted_side());
    cyc_fds_hle_note_rewind();
    frame();
    cyc_fds_hle_note_ready();
    poll_frames(20);
    EXPECT_EQ(CYC_HLE_EJECT, last_hle().a);
    poll_frames(10);
    EXPECT_EQ(2, cyc_fds_inserted_side());
    EXPECT_EQ(1u, cyc_fds_hle.bumps);
    EXPECT_EQ(1u, cyc_fds_hle.swaps);
}

// The hash sees the machine only with auto-swap on; a loaded record keeps
// the running configuration.
TEST_F(Hle, HashAndStateKeepTheConfiguration) {
    boot(2, false);
    EXPECT_EQ(77u, cyc_fds_hle_hash(77));
    cyc_fds_hle_configure({1, 0, ANCHOR, 0});
    uint64_t before = cyc_fds_hle_hash(77);
    EXPECT_NE(77u, before);
    request(id_of(1));
    EXPECT_NE(before, cyc_fds_hle_hash(77));

    size_t size = 0;
    cyc_fds_hle_t saved = *cyc_fds_hle_state(&size);
    EXPECT_EQ(80u, size);
    cyc_fds_hle_configure({0, 1, ANCHOR, 0});
    cyc_fds_hle_reset();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&saved);
    EXPECT_FALSE(cyc_fds_hle_state_load(bytes, 79));
    ASSERT_TRUE(cyc_fds_hle_state_load(bytes, 80));
    EXPECT_EQ(0, cyc_fds_hle.auto_swap);
    EXPECT_EQ(1, cyc_fds_hle.fast_load);
    EXPECT_EQ(1u, cyc_fds_hle.id_requests);
    EXPECT_EQ(1, cyc_fds_hle.swap_step);
}

}  // namespace
