// Disk saves: the file format and its checks, the image identity, the
// reader that puts sides back, the writer and the autosave rule with their
// status texts and events, and the default path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/diag/ring.h"
#include "cyc/disk/save.h"
#include "cyc/disk/sides.h"
#include "cyc/io/program_dir.h"
#include "cyc/state/hash.h"
#include "support/disk_image.h"
#include "support/scratch.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace {

using namespace cyc_test;

// An fwNES image of 16 + 2 * 65500 = 131016 bytes. Side 1, with the 40-byte file, is the one the
// drive tests change.
std::vector<uint8_t> two_sides() { return disk_image({one_file_side(16), one_file_side(40, 1)}); }

// Hint 0 leaves the image kind to the parser; 3 asks for 65536-byte sides.
cyc_disk_identity identity_of(const std::vector<uint8_t>& image, uint32_t hint = 0) {
    cyc_fds_image_layout layout;
    EXPECT_TRUE(cyc_fds_image_parse(image.data(), image.size(), hint, &layout));
    return cyc_disk_identity_of(layout);
}

// Low byte first, the byte order of the save's 32-bit fields.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = uint8_t(v >> (8 * i));
}

// The trailing CRC made right again after an edit, so the check goes on
// to the field that was edited.
void reseal(std::vector<uint8_t>& f) { put32(f, f.size() - 4, cyc_crc32(f.data(), f.size() - 4)); }

// Plain filler, not disk tracks: building and checking a save look at lengths and checksums, not
// at blocks. The two lengths fix the offsets used below.
const std::vector<uint8_t> track_a(300, 0x11), track_b(500, 0x22);

// Record 0 starts at 40 with its track at 52, record 1 at 352 with its track at 364, and the
// file's CRC is at 864, which makes 868 bytes.
std::vector<uint8_t> save_file(const cyc_disk_identity& id) {
    cyc_fds_options o = disk_options();
    std::vector<uint8_t> f;
    EXPECT_TRUE(cyc_disk_save_build(id, o, {{0, track_a.data(), 300}, {1, track_b.data(), 500}}, &f));
    return f;
}

TEST(DiskSaveFormat, BuildThenCheck) {
    cyc_disk_identity id = identity_of(two_sides());
    std::vector<uint8_t> f = save_file(id);
    // 44 is the 40-byte header plus the trailing CRC; each record puts 12 bytes before its track.
    ASSERT_EQ(44u + 12 + 300 + 12 + 500, f.size());
    EXPECT_EQ(0, std::memcmp(f.data(), "ZDFDSAV\x1A", 8));
    std::vector<cyc_disk_save_record> records;
    ASSERT_EQ(nullptr, cyc_disk_save_check(f.data(), f.size(), id, &records));
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(1u, records[1].side);
    EXPECT_EQ(track_b, std::vector<uint8_t>(records[1].track, records[1].track + records[1].length));

    // The option bytes say how the tracks were made; the check passes them.
    cyc_fds_options other = disk_options(2, 1);
    other.crc = 1;
    std::vector<uint8_t> g;
    // A save may hold just some of the sides, here side 1 alone.
    ASSERT_TRUE(cyc_disk_save_build(id, other, {{1, track_b.data(), 500}}, &g));
    EXPECT_EQ(1, g[32]);
    EXPECT_EQ(1, g[33]);
    EXPECT_EQ(2, g[34]);
    EXPECT_EQ(nullptr, cyc_disk_save_check(g.data(), g.size(), id, &records));

    // What the format cannot hold is not built.
    EXPECT_FALSE(cyc_disk_save_build(id, other, {{1, track_b.data(), 500}, {0, track_a.data(), 300}}, &g));
    EXPECT_FALSE(cyc_disk_save_build(id, other, {{256, track_a.data(), 300}}, &g));
    EXPECT_FALSE(cyc_disk_save_build(id, other, {{0, track_a.data(), 0}}, &g));
    // `g` held a complete file before these three calls, so a refused build also has to empty its
    // output.
    EXPECT_TRUE(g.empty());
}

TEST(DiskSaveFormat, Refusals) {
    const char* const corrupt = "corrupt or truncated";
    cyc_disk_identity id = identity_of(two_sides());
    // The edits below have no capture list, yet may use `first` and `second`: both are const
    // integers with constant initialisers, read as values. They come to 40 and 352.
    const size_t first = 40, second = 40 + 12 + 300;
    struct refusal {
        const char* name;
        void (*edit)(std::vector<uint8_t>&);
        // Whether to make the file's CRC right after the edit. Without that, the CRC check could
        // refuse the file before the edited field is looked at.
        bool seal;
        const char* reason;
    };
    // Some rows sit one step past a bound: length 501 for the 500 bytes present, 1048577 for a
    // limit of 1 MiB, side 2 in an image with sides 0 and 1. The flipped track byte comes twice:
    // resealed, the file's CRC is right again, so the record's own check has to find it. A newer
    // version and another image have their own reasons, so the user is not told that an intact
    // file is corrupt.
    const refusal refusals[] = {
        {"43 bytes", [](std::vector<uint8_t>& f) { f.resize(43); }, false, corrupt},
        {"magic", [](std::vector<uint8_t>& f) { f[6] = 'W'; }, true, corrupt},
        {"a flipped track byte", [](std::vector<uint8_t>& f) { f[first + 12 + 7] ^= 1; }, false, corrupt},
        {"a flipped track byte, file CRC made right", [](std::vector<uint8_t>& f) { f[first + 12 + 7] ^= 1; }, true,
         corrupt},
        {"version 2", [](std::vector<uint8_t>& f) { f[8] = 2; }, true, "written by a newer version"},
        {"version 0", [](std::vector<uint8_t>& f) { f[8] = 0; }, true, corrupt},
        {"reserved word", [](std::vector<uint8_t>& f) { f[38] = 1; }, true, corrupt},
        {"more records than sides", [](std::vector<uint8_t>& f) { f[35] = 3; }, true, corrupt},
        {"one record fewer than the file holds", [](std::vector<uint8_t>& f) { f[35] = 1; }, true, corrupt},
        {"sides out of order",
         [](std::vector<uint8_t>& f) {
             put32(f, first, 1);
             put32(f, second, 0);
         },
         true, corrupt},
        {"side 256", [](std::vector<uint8_t>& f) { put32(f, second, 256); }, true, corrupt},
        {"side past the image's sides", [](std::vector<uint8_t>& f) { put32(f, second, 2); }, true, corrupt},
        {"length 0", [](std::vector<uint8_t>& f) { put32(f, second + 4, 0); }, true, corrupt},
        {"length 1048577", [](std::vector<uint8_t>& f) { put32(f, second + 4, 1048577); }, true, corrupt},
        {"a track past the end", [](std::vector<uint8_t>& f) { put32(f, second + 4, 501); }, true, corrupt},
        {"a byte after the last record", [](std::vector<uint8_t>& f) { f.insert(f.end() - 4, 0); }, true, corrupt},
        {"another image", [](std::vector<uint8_t>& f) { f[16] ^= 1; }, true, "made for a different disk image"},
        {"another side count", [](std::vector<uint8_t>& f) { f[28] = 3; }, true, "made for a different disk image"},
    };
    for (const refusal& r : refusals) {
        std::vector<uint8_t> f = save_file(id);
        r.edit(f);
        // Has to follow the edit, since the CRC covers the edited bytes and its place depends on
        // the file's final size.
        if (r.seal) reseal(f);
        std::vector<cyc_disk_save_record> records;
        const char* reason = cyc_disk_save_check(f.data(), f.size(), id, &records);
        EXPECT_STREQ(r.reason, reason) << r.name;
        // A refusal must hand out no records, not even those that were read before the bad one.
        EXPECT_TRUE(records.empty()) << r.name;
    }
}

// The side area is read as if the image were whole: a short image is one
// that ends in zeros. A 65536-byte side keeps 0 as its low 16 bits.
TEST(DiskSaveFormat, Identity) {
    std::vector<uint8_t> whole = two_sides();
    std::vector<uint8_t> shorter(whole.begin(), whole.end() - 1000);
    // The comparison rests on the missing 1000 bytes being zeros, so the image's last byte is
    // checked first.
    ASSERT_EQ(0, whole.back());
    cyc_disk_identity a = identity_of(whole), b = identity_of(shorter);
    EXPECT_TRUE(cyc_disk_save_same_image(a, b));
    EXPECT_EQ(2u * 65500, a.data_size);
    EXPECT_EQ(65500, a.side_size);
    // The CRC covers the side area only; the 16 header bytes are not part of the identity's data.
    EXPECT_EQ(cyc_crc32(whole.data() + 16, whole.size() - 16), a.crc32);
    // Byte 20000 lies behind the blocks of side 0, so a change in the unused part of a side also
    // makes another image.
    whole[20000] ^= 1;
    EXPECT_FALSE(cyc_disk_save_same_image(a, identity_of(whole)));
    cyc_disk_identity qd = identity_of(disk_image({one_file_side(16)}, disk_layout::crc_bearing), 3);
    EXPECT_EQ(0, qd.side_size);
    EXPECT_EQ(65536u, qd.data_size);
}

// Only the last extension is dropped, so ".part2" stays. Both slashes end a folder name, and the
// dot in "a.dir" is not taken for an extension. The saves folder has to exist once a path has been
// asked for.
TEST(DiskSavePath, DefaultBesideTheProgram) {
    const std::string saves = cyc_program_folder() + "/saves/";
    EXPECT_EQ(saves + "Side Story.part2.fdssave", cyc_disk_save_default_path("/games/Side Story.part2.fds"));
    EXPECT_EQ(saves + "DISK.fdssave", cyc_disk_save_default_path("DISK"));
    EXPECT_EQ(saves + "b.fdssave", cyc_disk_save_default_path("a.dir\\b.fds"));
    EXPECT_TRUE(fs::is_directory(saves));
}

// ---- Reader, writer and autosave ------------------------------------------------

class DiskSave : public ::testing::Test {
protected:
    void SetUp() override {
        image = two_sides();
        ASSERT_TRUE(boot_disk(image, options));
    }
    bool load(const fs::path& save) {
        // The string is kept in a local so that its characters outlive the call. An empty path
        // becomes null, which turns saving off.
        std::string p = save.string();
        return cyc_disk_save_load(save.empty() ? nullptr : p.c_str(), nullptr, nullptr, image.data(), image.size(),
                                  options);
    }
    // Side 1 with one byte of its file changed, as the drive would leave it.
    void change_side_1(uint8_t value = 0x5A) {
        std::vector<uint8_t> t = working(1);
        t[changed_at] = value;
        ASSERT_TRUE(cyc_fds_replace_side(1, t.data(), uint32_t(t.size())));
    }
    std::vector<uint8_t> working(uint32_t side) {
        uint32_t size = 0;
        const uint8_t* t = cyc_fds_side_data(side, &size);
        return {t, t + size};
    }
    // Both ends are included: steps(12, 69) makes 58 calls, one for each frame number.
    void steps(int32_t from, int32_t to) {
        for (int32_t f = from; f <= to; f++) cyc_disk_autosave(f);
    }
    // The latest fds.save event; kind 0 when there is none.
    cyc_event last_save_event() {
        cyc_event e{};
        // Walks from the oldest entry still in the ring to the newest, and each match replaces the
        // one before, so the latest is left. Entries that can no longer be read are passed over.
        for (uint64_t i = cyc_ring_oldest(); i < cyc_ring_count(); i++) {
            cyc_event x;
            if (cyc_ring_get(i, &x) && x.kind == CYC_EV_FDS_SAVE) e = x;
        }
        return e;
    }

    scratch_folder scratch;
    fs::path save = scratch.path / "disk.fdssave";
    std::vector<uint8_t> image;
    cyc_fds_options options = disk_options();
    // Byte 23537 of the track, far behind the blocks of a 40-byte file, so no block's CRC bytes
    // have to change with it.
    const size_t changed_at = CYC_FDS_LEAD_IN + 20000;
};

TEST_F(DiskSave, IdleSaveFoundAgainAtTheNextStart) {
    ASSERT_TRUE(load(save));
    EXPECT_STREQ("NO SAVE YET", cyc_disk_save_text());
    cyc_fds_eject();  // the motor of an empty drive does not run
    // Idle steps alone must not write a file while no side has changed.
    steps(1, 10);
    EXPECT_STREQ("NO SAVE YET", cyc_disk_save_text()) << "nothing changed";
    change_side_1();
    std::vector<uint8_t> changed = working(1);
    // Step 11 is the first to see the change and counts as idle step 1. Step 69 is then the 59th
    // and step 70 the 60th, which saves.
    steps(11, 11);
    EXPECT_STREQ("UNSAVED", cyc_disk_save_text());
    steps(12, 69);
    EXPECT_FALSE(fs::exists(save)) << "59 idle steps";
    steps(70, 70);
    ASSERT_TRUE(fs::exists(save));
    EXPECT_STREQ("SAVED F70", cyc_disk_save_text());
    EXPECT_EQ(1u, cyc_disk_save.saves_written);
    cyc_event e = last_save_event();
    // The low bit tells success and the bits above it give the reason, so a failed idle save
    // reports 2 * CYC_DISK_SAVE_IDLE. `b` is the number of sides written and `c` the file's size.
    EXPECT_EQ(1 + 2 * CYC_DISK_SAVE_IDLE, e.a);
    EXPECT_EQ(1u, e.b);
    EXPECT_EQ(fs::file_size(save), e.c);
    // With nothing unsaved the call succeeds without writing, so the count of saves stays at 1.
    EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT)) << "nothing new";
    EXPECT_EQ(1u, cyc_disk_save.saves_written);

    ASSERT_TRUE(boot_disk(image, options));
    // Makes sure that the boot brought the old side back; otherwise the comparison after the load
    // would prove nothing.
    ASSERT_NE(changed, working(1));
    ASSERT_TRUE(load(save));
    EXPECT_EQ(changed, working(1));
    EXPECT_STREQ("SAVE LOADED", cyc_disk_save_text());
    const cyc_disk_load_event& pending = cyc_disk_save.load_event_pending;
    EXPECT_EQ(1, pending.pending);
    EXPECT_EQ(0u, pending.source);
    EXPECT_EQ(1u, pending.sides);
    EXPECT_EQ(fs::file_size(save), pending.bytes);
    EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EJECT)) << "the sides put back are not unsaved";

    // A side written back to its load-time bytes drops out of the file.
    uint32_t size = 0;
    // The original byte is read before the side is replaced. Side 1 then equals its load-time
    // bytes again, and the file is written with no records: 40 header bytes and the CRC.
    change_side_1(cyc_fds_side_original(1, &size)[changed_at]);
    ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
    EXPECT_EQ(44u, fs::file_size(save));
}

TEST_F(DiskSave, MotorKeptRunningSavesAfterTheTimeLimit) {
    ASSERT_TRUE(load(save));
    change_side_1();
    // A running motor keeps the drive from being idle, so only the time limit can cause the save.
    cyc_cart.fds.drive.motor = 1;
    steps(1, 3600);
    EXPECT_FALSE(fs::exists(save));
    // The change is first seen at step 1, so the limit of 3600 steps is reached at 3601.
    steps(3601, 3601);
    ASSERT_TRUE(fs::exists(save));
    EXPECT_EQ(1 + 2 * CYC_DISK_SAVE_TIMEOUT, last_save_event().a);
    // The cartridge is a global, so the motor is stopped again before the test ends.
    cyc_cart.fds.drive.motor = 0;
}

TEST_F(DiskSave, WithoutAPathWritesStayInMemory) {
    ASSERT_TRUE(load(""));
    EXPECT_STREQ("SAVING OFF", cyc_disk_save_text());
    // Without a path there is nothing to write to, and that counts as success, so an eject or exit
    // is not held up.
    EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EJECT));
    change_side_1();
    cyc_fds_eject();
    // 80 steps are more than the 60 that would save if there were a path.
    steps(1, 80);
    EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
    EXPECT_STREQ("SAVING OFF", cyc_disk_save_text());
    EXPECT_EQ(0, last_save_event().kind) << "no fds.save without a path";
    EXPECT_EQ(0u, cyc_disk_save.saves_written);
}

// A failed write keeps the disk unsaved: the next 60 idle steps try again.
TEST_F(DiskSave, FailedWriteIsRetried) {
    fs::path nowhere = scratch.path / "gone" / "disk.fdssave";
    // The folder does not exist yet. The load still succeeds, as for a save not made so far; only
    // the write fails.
    ASSERT_TRUE(load(nowhere));
    change_side_1();
    cyc_fds_eject();
    steps(1, 60);
    EXPECT_STREQ("SAVE FAILED F60", cyc_disk_save_text());
    EXPECT_EQ(2 * CYC_DISK_SAVE_IDLE, last_save_event().a);
    EXPECT_EQ(1u, cyc_disk_save.save_failures);
    // The count starts again at the failed step, so steps 61 to 119 are 59 waiting steps and 120
    // tries again.
    EXPECT_EQ(60, cyc_disk_save.unsaved_since);
    fs::create_directory(scratch.path / "gone");
    steps(61, 119);
    EXPECT_FALSE(fs::exists(nowhere));
    steps(120, 120);
    EXPECT_TRUE(fs::exists(nowhere));
    EXPECT_STREQ("SAVED F120", cyc_disk_save_text());
}

// A save that fails a check is not applied and is left as it is; a save
// whose side cannot be put back (its motor runs) stops the start.
TEST_F(DiskSave, RefusedSaveChangesNothing) {
    ASSERT_TRUE(load(save));
    change_side_1();
    ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
    std::vector<uint8_t> bytes = read_file(save);
    // Byte 100 lies in the only record's track, which starts at 52. The file is not resealed, so
    // its CRC no longer fits.
    bytes[100] ^= 0xFF;
    write_bytes(save, bytes);
    // Booted again so that side 1 holds the image's own bytes; a save applied in spite of the
    // refusal would show.
    ASSERT_TRUE(boot_disk(image, options));
    std::vector<uint8_t> before = working(1);
    EXPECT_FALSE(load(save));
    EXPECT_EQ(before, working(1));
    EXPECT_EQ(bytes, read_file(save));

    // Ten bytes, shorter than the 44 of the smallest save.
    write_bytes(save, std::string("not a save"));
    EXPECT_FALSE(load(save));
    fs::remove(save);
    // Something that exists at the path but cannot be read as a file is an error, not a missing
    // save.
    fs::create_directory(save);
    EXPECT_FALSE(load(save)) << "a folder";
}

}  // namespace
