// The side table: loading a disk, inserting, ejecting and replacing sides;
// the disk's hashes and dump lines; the drive record's snapshot; and the
// "FDSM" section, saved and loaded, with every refusal leaving the disk as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/diag/ring.h"
#include "cyc/disk/disk_state.h"
#include "cyc/disk/drive.h"
#include "cyc/disk/sides.h"
#include "cyc/state/hash.h"
#include "support/disk_image.h"
#include "support/program_run.h"

namespace {

using namespace cyc_test;

// The two sides are built from different arguments, so a test can tell one side's bytes from the
// other's. The section tests also count on both being 65500 bytes long.
std::vector<uint8_t> two_sides() { return disk_image({one_file_side(16), one_file_side(40, 1)}); }

// Copies the side's current bytes into a vector, so a value taken before a load or a replacement
// can still be compared afterwards.
std::vector<uint8_t> working(uint32_t side) {
    uint32_t size = 0;
    const uint8_t* t = cyc_fds_side_data(side, &size);
    return {t, t + size};
}

TEST(DiskLoad, BootSideAndRefusals) {
    cyc_fds_options o = disk_options();
    o.boot_side = 1;
    std::vector<uint8_t> image = two_sides();
    ASSERT_TRUE(cyc_fds_load_image(image.data(), image.size(), &o));
    EXPECT_EQ(2u, cyc_fds_side_count());
    EXPECT_EQ(1, cyc_fds_inserted_side());
    // Kept to compare with after the refused loads below, which must not alter a byte of the side.
    std::vector<uint8_t> side1 = working(1);

    // Sides count from 0, so boot side 2 does not exist on a one-side disk. The load itself still
    // succeeds.
    o.boot_side = 2;
    std::vector<uint8_t> one = disk_image({one_file_side(8)});
    ASSERT_TRUE(cyc_fds_load_image(one.data(), one.size(), &o));
    EXPECT_EQ(-1, cyc_fds_inserted_side()) << "no such side: the drive stays empty";

    // Puts the two-side disk back with side 1 inserted, so the refusals below have a state that
    // differs from an empty table.
    o.boot_side = 1;
    ASSERT_TRUE(cyc_fds_load_image(image.data(), image.size(), &o));
    std::vector<uint8_t> blank(100, 0);
    // The signature is right but the side count after it is 0, so this gets past the signature and
    // must be refused for having no side.
    const uint8_t header_only[16] = {'F', 'D', 'S', 0x1A, 0};
    EXPECT_FALSE(cyc_fds_load_image(blank.data(), blank.size(), &o)) << "not a disk image";
    EXPECT_FALSE(cyc_fds_load_image(header_only, sizeof header_only, &o)) << "no side";
    EXPECT_FALSE(cyc_fds_load_image(nullptr, 0, &o));
    EXPECT_EQ(2u, cyc_fds_side_count()) << "a refused image leaves the disk";
    EXPECT_EQ(1, cyc_fds_inserted_side());
    EXPECT_EQ(side1, working(1));
    uint32_t size = 0;
    EXPECT_EQ(nullptr, cyc_fds_side_data(2, &size));
}

// Each test starts from a fresh boot with side 0 in the drive. A failed boot is a fatal failure in
// SetUp, so the test body does not run on a half-built disk.
class Sides : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boot_disk(two_sides(), disk_options())); }
};

TEST_F(Sides, InsertAndEject) {
    EXPECT_FALSE(cyc_fds_insert(1)) << "side 0 is in the drive: eject first";
    EXPECT_TRUE(cyc_fds_eject());
    EXPECT_FALSE(cyc_fds_eject());
    EXPECT_FALSE(cyc_fds_insert(2));
    EXPECT_TRUE(cyc_fds_insert(1));
    EXPECT_EQ(1, cyc_fds_inserted_side());
    // Only changes that took effect are recorded: power-on, the first eject and the insertion of
    // side 1. The three refused calls leave no record.
    std::vector<cyc_event> sides = ring_records(CYC_EV_FDS_SIDE);
    ASSERT_EQ(3u, sides.size());
    EXPECT_EQ(1, sides[0].a) << "power-on";
    EXPECT_EQ(0u, sides[0].b);
    // Field b holds the side now in the drive, with 255 standing for an empty one.
    EXPECT_EQ(255u, sides[1].b);
    EXPECT_EQ(1u, sides[2].b);
    EXPECT_TRUE(cyc_fds_eject_with_reason(2));
    // Field a holds the reason for the change: the caller's 2 here, where the boot recorded 1.
    EXPECT_EQ(2, ring_records(CYC_EV_FDS_SIDE).back().a);
}

// Sets the drive registers by hand so that a single clock opens a write run, then ejects while it
// is open. The run has to be recorded before the side change, or a reader of the ring would meet a
// write that ends with no disk in the drive.
TEST_F(Sides, EjectDuringAWriteRunClosesItFirst) {
    cyc_fds_regs& d = cyc_cart.fds.drive;
    d.motor = 1;
    d.rw_start = 1;
    d.write_data = 0x33;
    d.scanning = 1;
    d.position = 5000;
    // With no delay left, the one clock below is enough to open the run.
    d.delay = 0;
    cyc_fds_clock();
    ASSERT_EQ(1, cyc_fds_drive.run.open);
    EXPECT_TRUE(cyc_fds_writing());
    ASSERT_TRUE(cyc_fds_eject());
    std::vector<cyc_event> runs = ring_records(CYC_EV_FDS_WRUN);
    ASSERT_EQ(1u, runs.size());
    uint64_t run_index = 0, side_index = 0;
    cyc_event e;
    // Walks the whole ring by index, because ring_records picks out one kind and so loses the
    // order between kinds. The loop ends when cyc_ring_get finds no record at i.
    for (uint64_t i = cyc_ring_oldest(); cyc_ring_get(i, &e); i++) {
        if (e.kind == CYC_EV_FDS_WRUN) run_index = i;
        // The test for 255 picks the eject and passes over the power-on record, whose b is 0.
        if (e.kind == CYC_EV_FDS_SIDE && e.b == 255) side_index = i;
    }
    EXPECT_LT(run_index, side_index);
    EXPECT_FALSE(cyc_fds_writing());
}

TEST_F(Sides, ReplaceSide) {
    std::vector<uint8_t> bytes(30000, 0x11);
    cyc_cart.fds.drive.motor = 1;
    EXPECT_FALSE(cyc_fds_replace_side(0, bytes.data(), uint32_t(bytes.size()))) << "the inserted side turns";
    cyc_cart.fds.drive.motor = 0;
    // Lies past the end of the 30000-byte track about to be put in, so the replacement has to move
    // the head to 29999.
    cyc_cart.fds.drive.position = 40000;
    uint64_t hash = cyc_fds_drive.content_hash;
    ASSERT_TRUE(cyc_fds_replace_side(0, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(bytes, working(0));
    EXPECT_EQ(29999u, cyc_cart.fds.drive.position) << "pulled back to the last byte";
    EXPECT_EQ(2u, cyc_fds_disk_generation()) << "a new size and new bytes";
    EXPECT_NE(hash, cyc_fds_drive.content_hash);
    // Neither the size nor the bytes differ this time, so the generation stays at 2.
    ASSERT_TRUE(cyc_fds_replace_side(0, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(2u, cyc_fds_disk_generation()) << "the same bytes again";
    uint32_t size = 0;
    const uint8_t* original = cyc_fds_side_original(0, &size);
    EXPECT_EQ(65500u, size);
    EXPECT_EQ(0x80, original[3537]) << "the original stays as built";
    // The motor is off by now, so these are refused for their arguments alone: a side past the
    // count, a size of 0 and a null pointer.
    EXPECT_FALSE(cyc_fds_replace_side(2, bytes.data(), 1));
    EXPECT_FALSE(cyc_fds_replace_side(1, bytes.data(), 0));
    EXPECT_FALSE(cyc_fds_replace_side(1, nullptr, 5));
}

TEST_F(Sides, HashesFollowTheRegistersAndTheDisk) {
    // The seed 7 is arbitrary, but both hashes of a pair must start from the same one to be
    // comparable.
    uint64_t regs = cyc_fds_hash_regs(7), disk = cyc_fds_hash_disk(7);
    cyc_cart.fds.audio.wave[63] = 1;
    EXPECT_NE(regs, cyc_fds_hash_regs(7)) << "the audio block is the register block's tail";
    // Side 0 was inserted when the first disk hash was taken, so this also shows that side 0 does
    // not hash like an empty drive.
    cyc_fds_eject();
    EXPECT_NE(disk, cyc_fds_hash_disk(7));
    EXPECT_EQ(cyc_hash_mix(7, cyc_fds_drive.content_hash), cyc_fds_hash_disk(7)) << "an empty drive adds 0 << 56";
}

TEST_F(Sides, DumpLines) {
    char text[4096] = {};
    // The stream gets one byte less than the zeroed buffer, so the text keeps a terminator however
    // long the dump is.
    FILE* f = fmemopen(text, sizeof text - 1, "w");
    cyc_cart.fds.drive.crc = 0xBEEF;
    cyc_fds_print_state(f);
    // Closing flushes the stream into the buffer, so it must come before text is read.
    std::fclose(f);
    const std::string dump = text;
    // Finding the text at 0 means the dump starts with it, which fixes the order of the lines as
    // well as their values.
    EXPECT_EQ(0u, dump.find("fds.side 0\nfds.profile 0\nfds.irq_reload 0000\nfds.irq_counter 0000\n"
                            "fds.irq_enabled 0\nfds.irq_repeat 0\nfds.disk_regs 1\nfds.sound_regs 1\n"
                            "fds.write_data 00\nfds.ctrl 00\n"))
        << dump;
    EXPECT_NE(std::string::npos, dump.find("\nfds.crc BEEF\nfds.delay 0\nfds.position 0\nfds.disk_writes 0\n"));
    // The total catches a line added or dropped between the two stretches compared above.
    EXPECT_EQ(25, std::count(dump.begin(), dump.end(), '\n'));
}

TEST_F(Sides, SnapshotKeepsTheLiveSideTable) {
    std::vector<uint8_t> block(cyc_fds_snapshot_size());
    // Pins the size of the saved record, so a field added to it shows up here.
    ASSERT_EQ(112u, block.size());
    cyc_fds_snapshot_save(block.data());
    cyc_fds_side* sides = cyc_fds_drive.sides;
    cyc_fds_eject();
    cyc_fds_drive.disk_writes = 9;
    // Wipes the table pointer inside the saved block. If the restore took the pointer from there,
    // the live table would be lost and the checks on sides below would fail.
    std::memset(block.data() + offsetof(cyc_fds_drive_t, sides), 0, sizeof sides);
    cyc_fds_snapshot_restore(block.data());
    EXPECT_EQ(0, cyc_fds_inserted_side());
    EXPECT_EQ(0u, cyc_fds_disk_writes());
    EXPECT_EQ(sides, cyc_fds_drive.sides);
    EXPECT_EQ(2u, cyc_fds_side_count());
}

// ---- FDSM ----------------------------------------------------------------------

std::vector<uint8_t> save_section() {
    // A null buffer of size 0 only asks for the size. The second call fills the buffer and must
    // report the same number.
    std::vector<uint8_t> section(cyc_fds_disk_state_save(nullptr, 0));
    EXPECT_EQ(section.size(), cyc_fds_disk_state_save(section.data(), section.size()));
    return section;
}

TEST_F(Sides, SectionRoundTrip) {
    // A 96-byte header, then for each side a 12-byte record followed by its working track: 96 + 2
    // * 65512 = 131120.
    EXPECT_EQ(96u + 2 * (12 + 65500), cyc_fds_disk_state_save(nullptr, 0));
    std::vector<uint8_t> small(10, 0xEE);
    EXPECT_EQ(96u + 2 * (12 + 65500), cyc_fds_disk_state_save(small.data(), small.size()));
    EXPECT_EQ(std::vector<uint8_t>(10, 0xEE), small) << "too small: nothing written";

    // Longer than the 65500-byte original, so the section must carry the working size apart from
    // the original one.
    std::vector<uint8_t> grown(70000, 0x22);
    cyc_cart.fds.drive.position = 0;
    ASSERT_TRUE(cyc_fds_replace_side(1, grown.data(), uint32_t(grown.size())));
    cyc_fds_drive.disk_writes = 12;
    cyc_fds_drive.run.open = 1;
    cyc_fds_drive.run.block_start = 4444;
    std::vector<uint8_t> section = save_section();
    std::vector<uint8_t> side1 = working(1);
    uint64_t content = cyc_fds_drive.content_hash;

    // The reboot and the eject drop everything set above, so whatever matches afterwards can only
    // have come from the section.
    ASSERT_TRUE(boot_disk(two_sides(), disk_options()));
    cyc_fds_eject();
    uint64_t generation = cyc_fds_disk_generation();
    ASSERT_TRUE(cyc_fds_disk_state_load(section.data(), section.size(), false));
    EXPECT_EQ(-1, cyc_fds_inserted_side()) << "a check applies nothing";
    ASSERT_TRUE(cyc_fds_disk_state_load(section.data(), section.size(), true));
    EXPECT_EQ(side1, working(1));
    EXPECT_EQ(0, cyc_fds_inserted_side());
    EXPECT_EQ(12u, cyc_fds_disk_writes());
    EXPECT_EQ(content, cyc_fds_drive.content_hash);
    EXPECT_EQ(4444u, cyc_fds_drive.run.block_start);
    EXPECT_EQ(generation + 1, cyc_fds_disk_generation()) << "a loaded section moves the generation on";
}

// Overwrites four bytes in place, lowest byte first: 65501 is 0xFFDD and is stored as DD FF 00 00.
void put32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(Sides, SectionRefusals) {
    const std::vector<uint8_t> good = save_section();
    struct refusal {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
    };
    // Each row breaks one thing in a good section. The header has the profile at 0, the boot side
    // at 16, the side count at 20 and the inserted side at 24, where -1 is allowed. Side records
    // start at 96 and hold the original's length, its checksum at +4 and the working size at +8.
    // Side 1's record is at 96 + 12 + 65500, and 65501 there asks for one byte more than is left.
    // The huge size would wrap in 32-bit arithmetic: 108 + 0xFFFFFFF0 gives 92.
    const refusal refusals[] = {
        {"shorter_than_the_header", [](std::vector<uint8_t>& s) { s.resize(95); }},
        {"another_profile", [](std::vector<uint8_t>& s) { put32(s, 0, 1); }},
        {"another_boot_side", [](std::vector<uint8_t>& s) { put32(s, 16, 1); }},
        {"another_side_count", [](std::vector<uint8_t>& s) { put32(s, 20, 1); }},
        {"inserted_past_the_count", [](std::vector<uint8_t>& s) { put32(s, 24, 2); }},
        {"inserted_below_minus_one", [](std::vector<uint8_t>& s) { put32(s, 24, uint32_t(-2)); }},
        {"original_length", [](std::vector<uint8_t>& s) { put32(s, 96, 65501); }},
        {"original_crc", [](std::vector<uint8_t>& s) { s[100] ^= 1; }},
        {"empty_working_track", [](std::vector<uint8_t>& s) { put32(s, 96 + 8, 0); }},
        {"working_track_past_the_end", [](std::vector<uint8_t>& s) { put32(s, 96 + 12 + 65500 + 8, 65501); }},
        {"huge_working_size", [](std::vector<uint8_t>& s) { put32(s, 96 + 8, 0xFFFFFFF0u); }},
        {"record_cut", [](std::vector<uint8_t>& s) { s.resize(96 + 12 + 65500 + 11); }},
        {"one_extra_byte", [](std::vector<uint8_t>& s) { s.push_back(0); }},
    };
    // Written straight into the track, so the generation stays 0. Without this difference a load
    // that was partly applied would leave the same bytes and go unnoticed.
    cyc_fds_drive.sides[1].track[4000] = 0x99;  // differs from the section
    const std::vector<uint8_t> before = working(1);
    for (const refusal& r : refusals) {
        std::vector<uint8_t> section = good;
        r.change(section);
        EXPECT_FALSE(cyc_fds_disk_state_load(section.data(), section.size(), false)) << r.name;
        EXPECT_FALSE(cyc_fds_disk_state_load(section.data(), section.size(), true)) << r.name;
        EXPECT_EQ(before, working(1)) << r.name;
        EXPECT_EQ(0u, cyc_fds_disk_generation()) << r.name;
    }
    // The unchanged section passes, so each refusal above was due to its one change.
    EXPECT_TRUE(cyc_fds_disk_state_load(good.data(), good.size(), false));
}

// A state of another image: the same layout, another original.
TEST_F(Sides, SectionOfAnotherImage) {
    // Only side 0's argument differs, 17 against 16. Side count and lengths agree, so it takes the
    // original's checksum to tell the two images apart.
    std::vector<uint8_t> section = save_section();
    ASSERT_TRUE(boot_disk(disk_image({one_file_side(17), one_file_side(40, 1)}), disk_options()));
    EXPECT_FALSE(cyc_fds_disk_state_load(section.data(), section.size(), false));
}

}  // namespace
