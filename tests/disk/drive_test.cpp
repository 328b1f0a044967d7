// The disk drive through its hooks, one CPU cycle per clock: its timing from
// motor-on to each byte, the timer IRQ, the registers and their profiles,
// the gap-end mark, both CRC forms, writes, the end of a side; and the test
// BIOS writing a file and reading it back under every profile and write
// position.
#include <gtest/gtest.h>

#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/diag/ring.h"
#include "cyc/disk/drive.h"
#include "cyc/disk/sides.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "support/disk_image.h"
#include "support/program_run.h"

namespace {

using namespace cyc_test;

// Bits of the $4025 control register, ORed together for fds_put. A clear READ means write mode. RW
// does not choose the direction: it turns the transfer on, so reads here use READ | RW and writes
// use RW alone.
enum : uint8_t { MOTOR = 0x01, XRESET = 0x02, READ = 0x04, HORIZONTAL = 0x08, CRC = 0x10, RW = 0x40, IRQ = 0x80 };

cyc_fds_regs& regs() { return cyc_cart.fds.drive; }

void clocks(int n) {
    for (int i = 0; i < n; i++) cyc_fds_clock();
}

// Clocks until the head moves on: one byte time.
void next_byte() {
    uint32_t at = regs().position;
    // The limit of 200 leaves room for the 150-cycle byte time. The motor test ends the loop at
    // the end of a side, where the drive stops by itself.
    for (int i = 0; i < 200 && regs().position == at && regs().motor; i++) cyc_fds_clock();
}

class Drive : public ::testing::Test {
protected:
    // A failed ASSERT here only leaves boot(), not the test that called it. An empty image stands
    // for the default: one side with a 16-byte file.
    void boot(const cyc_fds_options& options = disk_options(), std::vector<uint8_t> image = {}) {
        if (image.empty()) image = disk_image({one_file_side(16)});
        ASSERT_TRUE(boot_disk(image, options));
        clocks(1);  // motor off: the head parks
    }
    // The head ready at a position, the motor on, in the given mode.
    void at(uint32_t position, uint8_t ctrl) {
        // The register write comes first so that the drive itself turns the motor on. The fields
        // set after it skip the rewind, and with delay 0 the very next clock handles the byte at
        // `position`.
        fds_put(0x4025, uint8_t(ctrl | MOTOR));
        regs().end_of_head = 0;
        regs().scanning = 1;
        regs().delay = 0;
        regs().position = position;
    }
    std::vector<uint8_t>& track() {
        // One static buffer serves all calls: a reference from an earlier call sees the new
        // contents after the next one, and disk writes show only once track() is called again.
        static std::vector<uint8_t> copy;
        uint32_t size = 0;
        const uint8_t* t = cyc_fds_side_data(0, &size);
        copy.assign(t, t + size);
        return copy;
    }
};

TEST_F(Drive, ReadyAfterTheRewindThenAByteEvery150Cycles) {
    boot();
    fds_put(0x4025, MOTOR | READ);
    clocks(1);
    ASSERT_EQ(1u, ring_records(CYC_EV_FDS_REWIND).size()) << "the rewind starts at once";
    EXPECT_EQ(50000u, regs().delay);
    // The delay runs from 50000 down to 0 in these clocks. The drive becomes ready in the clock
    // that finds it at 0, which makes 50001.
    clocks(50000);
    EXPECT_EQ(0, regs().scanning);
    EXPECT_TRUE(ring_records(CYC_EV_FDS_READY).empty());
    clocks(1);  // 50001 cycles after the rewind started
    ASSERT_EQ(1u, ring_records(CYC_EV_FDS_READY).size());
    EXPECT_EQ(1, regs().scanning);
    // The clock that reports ready also passes byte 0, so the head already stands at 1.
    EXPECT_EQ(1u, regs().position);
    for (uint32_t p = 2; p < 6; p++) {
        clocks(149);
        EXPECT_EQ(p - 1, regs().position);
        clocks(1);
        EXPECT_EQ(p, regs().position);
    }
    // One byte came with the ready clock and four in the loop, for p = 2 to 5.
    EXPECT_EQ(5u, ring_records(CYC_EV_FDS_BYTE).size());
}

TEST_F(Drive, TransferResetHoldsAParkedHead) {
    boot();
    fds_put(0x4025, MOTOR | READ | XRESET);
    // With the motor on but XRESET set, no rewind may start however long it runs. Clearing the bit
    // lets it start on the next clock.
    clocks(1000);
    EXPECT_TRUE(ring_records(CYC_EV_FDS_REWIND).empty());
    fds_put(0x4025, MOTOR | READ);
    clocks(1);
    EXPECT_EQ(1u, ring_records(CYC_EV_FDS_REWIND).size());
}

TEST_F(Drive, TimerFiresReloadPlusOneCyclesAfterItsLoad) {
    boot();
    fds_put(0x4020, 5);
    fds_put(0x4021, 0);
    fds_put(0x4022, 0x02);  // enabled, no repeat
    // Five clocks take the counter from 5 to 0. The sixth finds it at 0 and raises the IRQ, hence
    // reload plus one.
    clocks(5);
    EXPECT_FALSE(cyc_fds_irq_line());
    clocks(1);
    EXPECT_TRUE(cyc_fds_irq_line());
    EXPECT_EQ(0, regs().irq_enabled) << "without repeat it stops";
    EXPECT_EQ(0x01, fds_get(0x4030) & 0x01);
    EXPECT_FALSE(cyc_fds_irq_line()) << "the status read acknowledges it";

    fds_put(0x4020, 0);
    // The high reload byte is still 0 from the $4021 write above, so the whole period is 0 + 1 = 1
    // cycle.
    fds_put(0x4022, 0x03);  // reload 0, repeat
    for (int i = 0; i < 3; i++) {
        clocks(1);
        EXPECT_TRUE(cyc_fds_irq_line()) << "every cycle, cycle " << i;
        // Acknowledges the IRQ, so that the line seen in the next round can only come from a new
        // one.
        fds_get(0x4030);
    }
    fds_put(0x4022, 0);
    clocks(3);
    EXPECT_FALSE(cyc_fds_irq_line());
}

TEST_F(Drive, DiskRegistersOffStopTheTimerAndGoQuiet) {
    boot();
    fds_put(0x4022, 0x03);
    clocks(1);
    regs().disk_irq = 1;
    // Bit 0 of $4023 enables the disk registers and is clear in $02. Both pending IRQs must drop,
    // and the writes to $4025 and $4026 below must have no effect.
    fds_put(0x4023, 0x02);
    EXPECT_FALSE(cyc_fds_irq_line());
    EXPECT_EQ(0, regs().irq_enabled);
    fds_put(0x4025, MOTOR | READ);
    fds_put(0x4026, 0x55);
    EXPECT_EQ(0, regs().motor);
    EXPECT_EQ(0, regs().ext_out);
    for (uint16_t a = 0x4030; a <= 0x4033; a++) {
        uint8_t v = 0x77;
        // False means that the drive does not answer the read at this address.
        EXPECT_FALSE(cyc_fds_cpu_read(a, &v)) << std::hex << a;
    }
}

TEST_F(Drive, StatusReadAcknowledgesBothIrqs) {
    boot();
    regs().disk_irq = 1;
    regs().transfer = 1;
    // Bit 0 is the timer's flag and bit 1 the transfer's. Only the transfer is pending, so the
    // masked value is 2.
    EXPECT_EQ(0x02, fds_get(0x4030) & 0x03);
    EXPECT_EQ(0, regs().disk_irq);
    EXPECT_EQ(0, regs().transfer);
    std::vector<cyc_event> acks = ring_records(CYC_EV_FDS_ACK);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(0x4030, acks[0].a);
    EXPECT_EQ(2u, acks[0].b);
}

TEST_F(Drive, StatusOpenBusBitsByProfile) {
    struct row {
        int32_t profile;
        uint8_t ctrl;
        uint8_t status;  // open bus $FF, no flag set
    };
    // With $FF on the open bus, a bit that reads 0 is driven low by the drive. $2C leaves bits 2,
    // 3 and 5 high. Profile 1 alone drives bit 3, from the mirroring bit: $24 when it is clear,
    // $2C when it is set.
    const row rows[] = {
        {0, 0, 0x2C}, {0, HORIZONTAL, 0x2C}, {1, 0, 0x24}, {1, HORIZONTAL, 0x2C}, {2, HORIZONTAL, 0x2C},
    };
    for (const row& r : rows) {
        boot(disk_options(r.profile));
        fds_put(0x4025, r.ctrl);
        EXPECT_EQ(r.ctrl & HORIZONTAL ? 0 : 1, cyc_cart.mirroring);
        EXPECT_EQ(r.status, fds_get(0x4030, 0xFF)) << r.profile << " " << int(r.ctrl);
    }
}

TEST_F(Drive, DriveStatusAndExternalPort) {
    boot();
    // The $A0 comes from the open bus. Of the low three bits, bit 0 means no disk, bit 1 not ready
    // and bit 2 not writable, so an eject turns $A2 into $A7.
    EXPECT_EQ(0xA2, fds_get(0x4032, 0xA0)) << "inserted, not ready, writable";
    cyc_fds_eject();
    EXPECT_EQ(0xA7, fds_get(0x4032, 0xA0));
    fds_put(0x4026, 0x3C);
    EXPECT_EQ(0x3C, fds_get(0x4033));
    boot(disk_options(2));
    fds_put(0x4026, 0x3C);
    EXPECT_EQ(0xBC, fds_get(0x4033)) << "hardware: bit 7 is NOT transfer_reset";
    fds_put(0x4025, XRESET);
    EXPECT_EQ(0x3C, fds_get(0x4033));
}

// The mark ends the gap without an IRQ; the bytes after it raise one each.
TEST_F(Drive, GapMarkThenDataIrqs) {
    boot();
    at(3535, READ | RW | IRQ);
    for (int i = 0; i < 4; i++) next_byte();
    std::vector<cyc_event> bytes = ring_records(CYC_EV_FDS_BYTE);
    ASSERT_EQ(4u, bytes.size());
    // Positions 3535 and 3536 are gap, 3537 is the mark $80 and 3538 the block's first byte, $01.
    // The event's `b` packs the byte into its top 8 bits above the position.
    const uint16_t flags[] = {0, 0, 6, 12};
    for (int i = 0; i < 4; i++) EXPECT_EQ(flags[i], bytes[i].a) << i;
    EXPECT_EQ(0x80u << 24 | 3537, bytes[2].b);
    EXPECT_EQ(0x01u << 24 | 3538, bytes[3].b);
    EXPECT_EQ(0x01, fds_get(0x4031));
    EXPECT_EQ(1u, ring_records(CYC_EV_FDS_IRQ).size());
}

// Reads the next block of `bytes` bytes (with the transfer on, from the gap
// before it) with its CRC check; the result of the check.
bool read_block_bad(int bytes) {
    regs().crc = 0;
    // The count covers the mark, the block and its two CRC bytes: 59 for a 56-byte block. Gap
    // bytes set no transfer flag, so the start may lie anywhere in the gap.
    for (int transfers = 0; transfers < 1 + bytes + 2;) {
        next_byte();
        if (regs().transfer) {
            // Cleared by hand in place of a register read, so that each byte is counted once.
            regs().transfer = 0;
            transfers++;
        }
    }
    // The CRC bit goes on only after both CRC bytes have passed through the sum; the next byte
    // time then makes the check.
    fds_put(0x4025, MOTOR | READ | RW | CRC);
    next_byte();
    return regs().bad_crc;
}

TEST_F(Drive, CrcChecksAndWhereTheyShow) {
    struct row {
        int32_t profile;
        uint8_t crc_check;
        disk_layout layout;
        bool shown;
    };
    // Profile 0 shows a bad CRC only with the crc_check option, profile 1 only for an image that
    // carries CRCs, and profile 2 in either case.
    const row rows[] = {
        {0, 0, disk_layout::fwnes, false},       {0, 1, disk_layout::fwnes, true},
        {1, 0, disk_layout::fwnes, false},       {1, 0, disk_layout::crc_bearing, true},
        {2, 0, disk_layout::fwnes, true},        {0, 0, disk_layout::crc_bearing, false},
    };
    for (const row& r : rows) {
        cyc_fds_options o = disk_options(r.profile);
        o.crc_check = r.crc_check;
        std::vector<uint8_t> image = disk_image({one_file_side(16)}, r.layout);
        boot(o, image);
        at(3530, READ | RW);
        EXPECT_FALSE(read_block_bad(56)) << r.profile;
        EXPECT_EQ(0, fds_get(0x4030) & 0x10);

        boot(o, image);
        // Flips one bit inside block 1, 20 bytes after its mark, and leaves the stored CRC as it
        // was. The check must fail in every row; only its showing in $4030 differs.
        cyc_fds_drive.sides[0].track[3537 + 20] ^= 0x04;
        at(3530, READ | RW);
        EXPECT_TRUE(read_block_bad(56)) << r.profile;
        EXPECT_EQ(r.shown ? 0x10 : 0, fds_get(0x4030) & 0x10) << r.profile << " " << int(r.crc_check);
        std::vector<cyc_event> checks = ring_records(CYC_EV_FDS_CRC);
        ASSERT_EQ(1u, checks.size());
        EXPECT_EQ(1, checks[0].a);
    }
}

// Writes the mark, the bytes and the CRC from position `from` on, a byte
// per byte time.
void write_block(uint32_t from, const std::vector<uint8_t>& block, uint8_t extra_ctrl = 0) {
    regs().position = from;
    fds_put(0x4025, MOTOR | RW | extra_ctrl);
    // $4024 is loaded before the byte time that stores it, here and in the loop. A put after
    // next_byte() would land one position late.
    fds_put(0x4024, 0x80);
    next_byte();
    for (uint8_t b : block) {
        fds_put(0x4024, b);
        next_byte();
    }
    fds_put(0x4025, MOTOR | RW | CRC | extra_ctrl);
    next_byte();
    next_byte();
    // Turning the transfer off ends the block, and the last byte time lets the drive see it.
    fds_put(0x4025, MOTOR | extra_ctrl);
    next_byte();
}

TEST_F(Drive, BothCrcFormsWriteTheDiskCrc) {
    const std::vector<uint8_t> block = {0x03, 0x00, 0x01, 'C', 'Y', 'C', 'T', 'E', 'S', 'T', ' ', 0x00, 0x60, 0x10, 0x00, 0x00};
    const uint16_t crc = disk_block_crc(block);
    for (int32_t profile : {0, 1, 2}) {
        boot(disk_options(profile));
        at(4200, 0);
        write_block(4200, block);
        const std::vector<uint8_t>& t = track();
        EXPECT_EQ(0x80, t[4200]) << profile;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), t.begin() + 4201)) << profile;
        // The mark is at 4200 and the 16 bytes at 4201 to 4216, so the CRC follows at 4217, low
        // byte first. The sum is the same for all three profiles.
        EXPECT_EQ(uint8_t(crc), t[4217]) << profile;
        EXPECT_EQ(uint8_t(crc >> 8), t[4218]) << profile;
        std::vector<cyc_event> blocks = ring_records(CYC_EV_FDS_WBLOCK);
        ASSERT_EQ(1u, blocks.size()) << profile;
        EXPECT_EQ(0x03, blocks[0].a);
        EXPECT_EQ(4200u, blocks[0].b);
        EXPECT_EQ(19u, blocks[0].c);
        // The write counter counts changed bytes, and this stretch was zero before. The mark
        // therefore counts 1, and zero bytes of the block or the CRC count nothing.
        uint32_t nonzero = 1 + (crc & 0xFF ? 1 : 0) + (crc >> 8 ? 1 : 0);
        for (uint8_t b : block) nonzero += b != 0;
        EXPECT_EQ(nonzero, cyc_fds_disk_writes()) << "bytes that were zero before";
        // read back with the check: good under the profile's own form
        at(4195, READ | RW);
        EXPECT_FALSE(read_block_bad(16)) << profile;
    }
}

TEST_F(Drive, RewritingTheSameBytesChangesNothingButOpensARun) {
    boot();
    at(100, 0);  // write mode, transfer off: gap zeros over the lead-in's zeros
    for (int i = 0; i < 3; i++) next_byte();
    EXPECT_EQ(0u, cyc_fds_disk_writes());
    EXPECT_EQ(0u, cyc_fds_disk_generation());
    EXPECT_EQ(1, cyc_fds_drive.run.open);
    EXPECT_EQ(3, cyc_fds_drive.run.bytes);
    EXPECT_EQ(0u, cyc_fds_drive.run.changed);
    // $20 marks a stored byte, even when its value did not change; a dropped write shows $05
    // alone.
    for (const cyc_event& e : ring_records(CYC_EV_FDS_BYTE)) EXPECT_EQ(0x20 | 0x05, e.a);
    fds_put(0x4025, 0);
    clocks(1);
    std::vector<cyc_event> runs = ring_records(CYC_EV_FDS_WRUN);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(0, runs[0].a);
    EXPECT_EQ(100u, runs[0].b);
    EXPECT_EQ(3u, runs[0].c);
}

TEST_F(Drive, MesenWritePositionLandsTwoBehind) {
    boot(disk_options(0, 1));
    at(0, RW);
    fds_put(0x4024, 0x5A);
    // The head passes 0 to 3. At 0 and 1 there is no place two bytes behind, so those writes are
    // dropped; at 2 and 3 they land on 0 and 1, and byte 2 stays zero.
    for (int i = 0; i < 4; i++) next_byte();
    const std::vector<uint8_t>& t = track();
    EXPECT_EQ(0x5A, t[0]);
    EXPECT_EQ(0x5A, t[1]);
    EXPECT_EQ(0, t[2]);
    std::vector<cyc_event> bytes = ring_records(CYC_EV_FDS_BYTE);
    EXPECT_EQ(0x05, bytes[0].a) << "position 0: dropped";
    EXPECT_EQ(0x05, bytes[1].a) << "position 1: dropped";
    EXPECT_EQ(0x25, bytes[2].a);
}

TEST_F(Drive, WriteProtectedDiskKeepsItsBytes) {
    cyc_fds_options o = disk_options();
    o.write_protect = 1;
    boot(o);
    EXPECT_EQ(0x04, fds_get(0x4032) & 0x04);
    at(100, RW);
    fds_put(0x4024, 0x5A);
    next_byte();
    EXPECT_EQ(0, track()[100]);
    EXPECT_EQ(0x05, ring_records(CYC_EV_FDS_BYTE)[0].a) << "not stored";
    EXPECT_EQ(0, cyc_fds_drive.run.open);
}

TEST_F(Drive, EndOfSide) {
    for (int32_t profile : {0, 2}) {
        boot(disk_options(profile));
        uint32_t size = cyc_fds_drive.sides[0].track_size;
        at(size - 1, READ | IRQ);
        next_byte();
        EXPECT_EQ(0, regs().motor);
        EXPECT_EQ(1, regs().at_end);
        ASSERT_EQ(1u, ring_records(CYC_EV_FDS_END).size());
        EXPECT_EQ(size, ring_records(CYC_EV_FDS_END)[0].b);
        std::vector<cyc_event> motor = ring_records(CYC_EV_FDS_MOTOR);
        ASSERT_FALSE(motor.empty());
        EXPECT_EQ(1, motor.back().a);
        EXPECT_EQ(0u, motor.back().b);
        // Only profile 2 raises an IRQ at the end of the side. The line is checked before $4030 is
        // read, because that read acknowledges IRQs.
        EXPECT_EQ(profile == 2, cyc_fds_irq_line()) << profile;
        EXPECT_EQ(profile == 2 ? 0x40 : 0, fds_get(0x4030) & 0x40) << profile;
        clocks(1);
        EXPECT_EQ(1, regs().end_of_head) << "the next motor-on starts with a rewind";
    }
}

// ---- The test BIOS ------------------------------------------------------------

constexpr uint16_t MARKER = 0x00, STATUSES = 0x0200, SECOND = 0x0400;

struct bios_case {
    int32_t profile, write_at;
};

class BiosWrites : public ::testing::TestWithParam<bios_case> {};

// The BIOS reads blocks 1 and 2, writes a file after them, rewinds and reads
// all four blocks back, each with its CRC check.
TEST_P(BiosWrites, BlocksReadBackWithGoodCrcs) {
    const bios_case c = GetParam();
    disk_side side;  // no file yet
    ASSERT_TRUE(boot_disk(disk_image({side}), disk_options(c.profile, c.write_at)));
    int frames = 0;
    // The BIOS sets the marker to 2 when it is done. The limit of 120 frames turns a hang into a
    // failure.
    for (; frames < 120 && cyc_ram()[MARKER] != 2; frames++) cyc_run_frame();
    ASSERT_EQ(2, cyc_ram()[MARKER]) << "the disk work did not end";

    std::vector<std::vector<uint8_t>> expected = side_blocks(side);
    expected.push_back({0x03, 0x00, 0x01, 'C', 'Y', 'C', 'T', 'E', 'S', 'T', ' ', 0x00, 0x60, 0x10, 0x00, 0x00});
    std::vector<uint8_t> data = {0x04};
    for (char ch : std::string("WRITTEN BY BIOS!")) data.push_back(uint8_t(ch));
    expected.push_back(data);
    const uint8_t* ram = cyc_ram();
    // The second pass stores its blocks back to back from SECOND, so one block of the wrong length
    // also shifts those after it.
    size_t at = SECOND;
    for (const std::vector<uint8_t>& block : expected) {
        EXPECT_TRUE(std::equal(block.begin(), block.end(), ram + at)) << "block " << int(block[0]);
        at += block.size();
    }
    std::vector<cyc_event> checks = ring_records(CYC_EV_FDS_CRC);
    // Two checks come from the first pass over blocks 1 and 2, four from the pass after the
    // rewind.
    ASSERT_EQ(6u, checks.size());
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(0, checks[i].a) << "check " << i;
        EXPECT_EQ(0, ram[STATUSES + i] & 0x10) << "check " << i;
    }
    std::vector<cyc_event> blocks = ring_records(CYC_EV_FDS_WBLOCK);
    ASSERT_EQ(2u, blocks.size());
    // The mark and the CRC add 3 bytes to each block: 16 + 3 = 19 for the file header, and 17 + 3
    // = 20 for the data, which is $04 and 16 characters.
    EXPECT_EQ(19u, blocks[0].c);
    EXPECT_EQ(20u, blocks[1].c);
    // The file header's mark lies 2 bytes earlier when writes land behind the head.
    uint32_t mark = blocks[0].b;
    const uint8_t* t = cyc_fds_drive.sides[0].track;
    EXPECT_EQ(0x80, t[mark]);
    uint16_t crc = disk_block_crc(expected[2]);
    EXPECT_EQ(uint8_t(crc), t[mark + 17]);
    EXPECT_EQ(uint8_t(crc >> 8), t[mark + 18]);
    EXPECT_GT(cyc_fds_disk_writes(), 0u);
}

std::string bios_case_name(const ::testing::TestParamInfo<bios_case>& info) {
    // Indexed by the profile number, so a new profile needs its name here. GoogleTest requires the
    // names to be unique and free of spaces and dashes.
    const char* profiles[] = {"mesen", "mesen2", "hardware"};
    return std::string(profiles[info.param.profile]) + (info.param.write_at ? "_writes_behind" : "_writes_at_head");
}

INSTANTIATE_TEST_SUITE_P(ProfilesAndWritePositions, BiosWrites,
                         ::testing::Values(bios_case{0, 0}, bios_case{0, 1}, bios_case{1, 0}, bios_case{1, 1},
                                           bios_case{2, 0}, bios_case{2, 1}),
                         bios_case_name);

// On the machine's clock: the BIOS's motor-on, 50001 CPU cycles to the
// first byte, then a byte every 150.
TEST(BiosDriveTiming, OnTheMachineClock) {
    ASSERT_TRUE(boot_disk(disk_image({disk_side{}}), disk_options()));
    for (int f = 0; f < 3; f++) cyc_run_frame();
    std::vector<cyc_event> rewinds = ring_records(CYC_EV_FDS_REWIND);
    std::vector<cyc_event> ready = ring_records(CYC_EV_FDS_READY);
    std::vector<cyc_event> bytes = ring_records(CYC_EV_FDS_BYTE);
    ASSERT_EQ(1u, rewinds.size());
    ASSERT_EQ(1u, ready.size());
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(rewinds[0].cycle + 50001, ready[0].cycle);
    // The ready event and the first byte fall in the same clock, as in the hook test above.
    EXPECT_EQ(ready[0].cycle, bytes[0].cycle);
    for (size_t i = 1; i < bytes.size(); i++) ASSERT_EQ(bytes[i - 1].cycle + 150, bytes[i].cycle) << i;
}

// The mark of the written file header: two bytes apart between the two
// write positions, the same bytes behind it.
TEST(BiosWritePosition, MesenLandsTwoBytesEarlier) {
    uint32_t marks[2];
    for (int32_t write_at : {0, 1}) {
        // A fresh boot for each write position, so that the first run's file and events do not
        // reach the second.
        ASSERT_TRUE(boot_disk(disk_image({disk_side{}}), disk_options(0, write_at)));
        for (int f = 0; f < 120 && cyc_ram()[MARKER] != 2; f++) cyc_run_frame();
        std::vector<cyc_event> blocks = ring_records(CYC_EV_FDS_WBLOCK);
        ASSERT_FALSE(blocks.empty());
        marks[write_at] = blocks[0].b;
    }
    // `b` of the first block event is the position of the file header's mark, so the difference is
    // the write offset alone.
    EXPECT_EQ(marks[0] - 2, marks[1]);
}

}  // namespace
