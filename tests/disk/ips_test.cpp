// Mesen IPS saves: the records the export chooses, the patch reader and
// its refusals, the image form rebuilt from a track, and the export and
// import through the drive's sides.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/disk/ips.h"
#include "cyc/disk/save.h"
#include "cyc/disk/sides.h"
#include "support/disk_image.h"
#include "support/scratch.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace {

using namespace cyc_test;

using bytes = std::vector<uint8_t>;

// One patch record as the tests compare it. `length` counts the patched bytes for both kinds, not
// the record's size in the file. The data bytes are left out; applying the patch checks those.
struct record {
    uint32_t offset, length;
    bool run;
    bool operator==(const record&) const = default;
};

// The records of a patch the encoder wrote (no checks: it is well formed).
std::vector<record> records_of(const bytes& ips) {
    std::vector<record> out;
    // Starts behind the 5 bytes of PATCH and stops where a record would begin with EOF. An offset
    // that spells those letters would end the loop early, so this reader relies on the encoder
    // refusing it.
    for (size_t at = 5; std::memcmp(&ips[at], "EOF", 3) != 0;) {
        uint32_t offset = uint32_t(ips[at] << 16 | ips[at + 1] << 8 | ips[at + 2]);
        uint32_t size = uint32_t(ips[at + 3] << 8 | ips[at + 4]);
        // Offsets take three bytes and sizes two, high byte first. Size 0 marks a run: a two-byte
        // count and one value follow, 3 + 2 + 2 + 1 = 8 bytes in all, while a plain record takes 5
        // plus its data.
        if (size == 0) {
            out.push_back({offset, uint32_t(ips[at + 5] << 8 | ips[at + 6]), true});
            at += 8;
        } else {
            out.push_back({offset, size, false});
            at += 5 + size;
        }
    }
    return out;
}

// `count` changed bytes from `at`: distinct neighbours, or one value.
void change(bytes& b, size_t at, size_t count, int value = -1) {
    // The callers' buffers start as zeros and 0x10 + i % 200 stays within 16 to 215, so each byte
    // really changes. Neighbours differ even at the wrap from 215 to 16, so they hold no run.
    for (size_t i = 0; i < count; i++) b[at + i] = value >= 0 ? uint8_t(value) : uint8_t(0x10 + i % 200);
}

TEST(IpsEncode, RecordsItChooses) {
    struct row {
        const char* name;
        size_t size;
        void (*edit)(bytes&);
        std::vector<record> expected;
    };
    // A run of 4 at the start gets its own record, yet a run of 10 behind 3 other bytes stays in
    // their plain record (13 bytes from offset 10), and a run of 20 there is split off. The last
    // row meets the 16-bit size: 70000 bytes from offset 1 become 65535, then 4465 from offset
    // 65536.
    const row rows[] = {
        {"nothing changed", 100, [](bytes&) {}, {}},
        {"3 changed, then a run of 20", 100,
         [](bytes& b) {
             change(b, 10, 3);
             change(b, 13, 20, 0x77);
         },
         {{10, 3, false}, {13, 20, true}}},
        {"3 changed, then a run of 10", 100,
         [](bytes& b) {
             change(b, 10, 3);
             change(b, 13, 10, 0x77);
         },
         {{10, 13, false}}},
        {"a run of 4 first", 100, [](bytes& b) { change(b, 0, 4, 0x33); }, {{0, 4, true}}},
        {"a run of 300", 400, [](bytes& b) { change(b, 50, 300, 0x33); }, {{50, 300, true}}},
        {"a run ends at a new value", 100,
         [](bytes& b) {
             change(b, 5, 6, 0x33);
             change(b, 11, 2);
         },
         {{5, 6, true}, {11, 2, false}}},
        {"65535 + 4465 distinct", 80000, [](bytes& b) { change(b, 1, 65535 + 4465); },
         {{1, 65535, false}, {65536, 4465, false}}},
    };
    for (const row& r : rows) {
        bytes before(r.size, 0), after = before, ips;
        r.edit(after);
        std::string reason;
        ASSERT_TRUE(cyc_disk_ips_encode(before.data(), after.data(), after.size(), &ips, &reason)) << r.name;
        EXPECT_EQ(0, std::memcmp(ips.data(), "PATCH", 5));
        EXPECT_EQ(r.expected, records_of(ips)) << r.name;
        bytes patched;
        // The record list says nothing about the data values, so the patch is also applied to the
        // old bytes and has to give the new ones.
        ASSERT_TRUE(cyc_disk_ips_apply(ips.data(), ips.size(), before.data(), before.size(), &patched)) << r.name;
        EXPECT_EQ(after, patched) << r.name;
    }
}

// A patch that would mean something else is not written.
TEST(IpsEncode, RefusesWhatIpsCannotSay) {
    bytes before(CYC_IPS_EOF_OFFSET + 10, 0), after = before, ips;
    std::string reason;
    // The only change sits at the offset whose three bytes spell EOF, so its record would read as
    // the end marker.
    after[CYC_IPS_EOF_OFFSET] = 1;
    EXPECT_FALSE(cyc_disk_ips_encode(before.data(), after.data(), after.size(), &ips, &reason));
    EXPECT_NE(std::string::npos, reason.find("EOF")) << reason;
    after[CYC_IPS_EOF_OFFSET - 1] = 1;  // the record then starts before the marker's offset
    EXPECT_TRUE(cyc_disk_ips_encode(before.data(), after.data(), after.size(), &ips, &reason));

    // Two bytes longer than the limit, so that the index at the limit exists. A change at exactly
    // that offset is already refused.
    bytes big(CYC_IPS_OFFSET_LIMIT + 2, 0), changed = big;
    changed[CYC_IPS_OFFSET_LIMIT] = 1;
    EXPECT_FALSE(cyc_disk_ips_encode(big.data(), changed.data(), big.size(), &ips, &reason));
}

// Adds only the PATCH header. The caller spells out EOF, so a body can leave it out or carry bytes
// after it.
bytes patch(std::initializer_list<uint8_t> body) {
    bytes out = {'P', 'A', 'T', 'C', 'H'};
    out.insert(out.end(), body);
    return out;
}

TEST(IpsApply, RecordsAndRefusals) {
    const bytes image(32, 0xEE);
    struct row {
        const char* name;
        bytes ips;
        bool ok;
        size_t size;  // of the patched image
    };
    // A run may grow the image: offset 30 plus 5 bytes ends at 35, past the 32 given. Three bytes
    // after EOF state a size: 35 equals the patched size and 256 lies above it, and both pass
    // without changing the result, while 31 is below 32 and is refused. In "data past the end",
    // size 9 meets only 4 remaining bytes.
    const row rows[] = {
        {"PATCH EOF alone", patch({'E', 'O', 'F'}), true, 32},
        {"plain record", patch({0, 0, 2, 0, 2, 0xAA, 0xBB, 'E', 'O', 'F'}), true, 32},
        {"run record past the end", patch({0, 0, 30, 0, 0, 0, 5, 0xCC, 'E', 'O', 'F'}), true, 35},
        {"truncation at the patched size", patch({0, 0, 30, 0, 0, 0, 5, 0xCC, 'E', 'O', 'F', 0, 0, 35}), true, 35},
        {"truncation above it", patch({0, 0, 2, 0, 1, 0xAA, 'E', 'O', 'F', 0, 1, 0}), true, 32},
        {"truncation below it", patch({0, 0, 2, 0, 1, 0xAA, 'E', 'O', 'F', 0, 0, 31}), false, 0},
        {"7 bytes", patch({'E', 'O'}), false, 0},
        {"not PATCH", bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}, false, 0},
        {"no EOF after the last record", patch({0, 0, 2, 0, 1, 0xAA}), false, 0},
        {"data past the end", patch({0, 0, 2, 0, 9, 0xAA, 'E', 'O', 'F'}), false, 0},
        {"run without its value", patch({'E', 'O', 'G', 0, 0, 0, 1, 'E', 'O'}), false, 0},
    };
    for (const row& r : rows) {
        bytes patched;
        EXPECT_EQ(r.ok, cyc_disk_ips_apply(r.ips.data(), r.ips.size(), image.data(), image.size(), &patched))
            << r.name;
        // Refused rows expect size 0: no half-patched image may be left in the output.
        EXPECT_EQ(r.size, patched.size()) << r.name;
    }
    bytes patched;
    // The record at 30 comes before the one at 2, so offsets need not rise, and the growth to 35
    // bytes has to keep the rest of the image.
    bytes ips = patch({0, 0, 30, 0, 0, 0, 5, 0xCC, 0, 0, 2, 0, 2, 0xAA, 0xBB, 'E', 'O', 'F'});
    ASSERT_TRUE(cyc_disk_ips_apply(ips.data(), ips.size(), image.data(), image.size(), &patched));
    bytes expected = image;
    expected.resize(35);
    std::memset(&expected[30], 0xCC, 5);
    expected[2] = 0xAA;
    expected[3] = 0xBB;
    EXPECT_EQ(expected, patched);
}

// A side's image form read back from its track: the blocks one after
// another, zeros after them; blocks that outgrow 65500 bytes are cut.
TEST(IpsSideImage, BlocksFromTheTrack) {
    disk_side side = one_file_side(300);
    bytes image = disk_image({side});
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
    // The builder is called twice: without a buffer it only measures, then it fills one of that
    // size.
    bytes track(cyc_fds_build_side_track(layout, 0, false, false, nullptr, 0));
    cyc_fds_build_side_track(layout, 0, false, false, track.data(), track.size());
    bytes out(CYC_FDS_RAW_SIDE);
    // The result false means that nothing was cut; the longer side below expects true.
    EXPECT_FALSE(cyc_disk_ips_side_image(track.data(), uint32_t(track.size()), out.data()));
    EXPECT_EQ(side_bytes(side, false, CYC_FDS_RAW_SIDE), out);

    // Two files of 40000 bytes: the blocks run past the side's 65500.
    disk_side two = one_file_side(40000);
    // The blocks come to 56 + 2 + 2 * (16 + 40001) = 80092 bytes. The second file's data block
    // begins at 40091, so 25409 of its bytes fit before 65500.
    two.files.push_back(two.files[0]);
    bytes blocks, long_track(100, 0);
    for (const bytes& b : side_blocks(two)) {
        blocks.insert(blocks.end(), b.begin(), b.end());
        // Each block gets its mark, two CRC bytes and a gap of 20 zeros. The CRC bytes are fixed,
        // not computed, so the result must not depend on their being right.
        long_track.push_back(CYC_FDS_MARK);
        long_track.insert(long_track.end(), b.begin(), b.end());
        long_track.insert(long_track.end(), {0x12, 0x34});
        long_track.insert(long_track.end(), 20, 0);
    }
    ASSERT_GT(blocks.size(), CYC_FDS_RAW_SIDE);
    EXPECT_TRUE(cyc_disk_ips_side_image(long_track.data(), uint32_t(long_track.size()), out.data()));
    EXPECT_EQ(bytes(blocks.begin(), blocks.begin() + CYC_FDS_RAW_SIDE), out);
}

// ---- Export and import through the drive ----------------------------------------

class IpsDisk : public ::testing::Test {
protected:
    void SetUp() override {
        image = disk_image({one_file_side(16), one_file_side(40, 1)});
        ASSERT_TRUE(boot_disk(image, options));
    }
    bool start(const char* import_path, const char* export_path, const bytes& with = {}) {
        // An empty `with` means the booted image. The native save path stays null in these tests,
        // so only the IPS paths take part.
        const bytes& i = with.empty() ? image : with;
        return cyc_disk_save_load(nullptr, import_path, export_path, i.data(), i.size(), options);
    }
    // Copies the side out, so bytes taken before a load can be compared with the drive's after it.
    bytes working(uint32_t side) {
        uint32_t size = 0;
        const uint8_t* t = cyc_fds_side_data(side, &size);
        return {t, t + size};
    }
    // Side 1's track as the image with its file's bytes changed builds it.
    bytes changed_track() {
        bytes other = disk_image({one_file_side(16), one_file_side(40, 1)});
        // The 16 header bytes, all of side 0, side 1's blocks of 56, 2 and 16 bytes, then the data
        // block's first byte: file data starts at 65591.
        size_t file_data = 16 + 65500 + 56 + 2 + 16 + 1;
        for (size_t i = 0; i < 40; i++) other[file_data + i] = uint8_t(0xC0 + i);
        cyc_fds_image_layout layout;
        EXPECT_TRUE(cyc_fds_image_parse(other.data(), other.size(), 0, &layout));
        bytes t(cyc_fds_build_side_track(layout, 1, false, false, nullptr, 0));
        cyc_fds_build_side_track(layout, 1, false, false, t.data(), t.size());
        return t;
    }

    scratch_folder scratch;
    // Members are initialised in the order of declaration, so `scratch` has to stand before this
    // path.
    std::string ips = (scratch.path / "mesen.ips").string();
    bytes image;
    cyc_fds_options options = disk_options();
};

TEST_F(IpsDisk, ExportThenImportGivesTheSameTracks) {
    ASSERT_TRUE(start(nullptr, ips.c_str()));
    EXPECT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
    EXPECT_FALSE(fs::exists(ips)) << "nothing changed, nothing written";
    bytes t = changed_track();
    ASSERT_TRUE(cyc_fds_replace_side(1, t.data(), uint32_t(t.size())));
    ASSERT_TRUE(cyc_disk_save_write(CYC_DISK_SAVE_EXIT));
    bytes patch_file = read_file(ips);
    // Offset 65591, 40 bytes. The data block's CRC bytes changed in the track as well, but the
    // image form holds none, so no record covers them.
    ASSERT_EQ((std::vector<record>{{16 + 65500 + 75, 40, false}}), records_of(patch_file));

    // Booting again puts the image's own sides in the drive, so the change can only come back
    // through the patch.
    ASSERT_TRUE(boot_disk(image, options));
    bytes side0 = working(0);
    ASSERT_TRUE(start(ips.c_str(), nullptr));
    // The whole track has to match, so the changed block's CRC bytes must come out right on import
    // too.
    EXPECT_EQ(t, working(1));
    EXPECT_EQ(side0, working(0));
    EXPECT_STREQ("MESEN SAVE LOADED", cyc_disk_save_text());
    // Source 1 stands for an IPS import; a native save reports 0. Only side 1 is counted, since
    // the patch leaves side 0 as it was.
    EXPECT_EQ(1u, cyc_disk_save.load_event_pending.source);
    EXPECT_EQ(1u, cyc_disk_save.load_event_pending.sides);
    EXPECT_EQ(patch_file.size(), cyc_disk_save.load_event_pending.bytes);

    // A patch without records is accepted and puts no side back.
    write_bytes(ips, patch({'E', 'O', 'F'}));
    ASSERT_TRUE(boot_disk(image, options));
    ASSERT_TRUE(start(ips.c_str(), nullptr));
    EXPECT_EQ(0u, cyc_disk_save.load_event_pending.sides);
}

TEST_F(IpsDisk, Refusals) {
    // A patch that gives the image another side count.
    write_bytes(ips, patch({0, 0, 4, 0, 1, 3, 'E', 'O', 'F'}));
    // Byte 4 of the fwNES header is the side count: the patch turns 2 into 3 while the data still
    // holds two sides.
    EXPECT_FALSE(start(ips.c_str(), nullptr));
    write_bytes(ips, patch({0, 0, 4, 0, 1, 3}));
    EXPECT_FALSE(start(ips.c_str(), nullptr));
    // A missing patch to import is an error, whereas a missing native save only means that there
    // is no save yet.
    EXPECT_FALSE(start((scratch.path / "missing.ips").c_str(), nullptr));

    // Only fwNES and raw images that are whole sides.
    bytes odd = image;
    // Five bytes beyond the last whole side. Export refuses such an image, but it still starts
    // when no path is given.
    odd.resize(odd.size() + 5);
    EXPECT_FALSE(start(nullptr, ips.c_str(), odd));
    EXPECT_TRUE(start(nullptr, nullptr, odd));
    cyc_fds_options qd = options;
    qd.qd = 1;
    bytes qd_image = disk_image({one_file_side(16)}, disk_layout::crc_bearing);
    EXPECT_FALSE(cyc_disk_save_load(nullptr, ips.c_str(), nullptr, qd_image.data(), qd_image.size(), qd));
}

}  // namespace
