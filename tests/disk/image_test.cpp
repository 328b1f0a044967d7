// Raw side tracks as the builder lays them out: where each block's mark
// lands, which CRC bytes follow it under each CRC mode and image kind, how
// the profiles end a side, how a side cut short or read as QD comes out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cyc/disk/image.h"
#include "support/disk_image.h"

namespace {

using namespace cyc_test;

// STORED: the image's own CRC bytes (this image's are right, so they are
// the computed ones; StoredCrcBytesTravelAsTheyAre shows they are copied).
enum crc_bytes { COMPUTED, MESEN_CONSTANT, STORED };

struct track_case {
    const char* name;
    std::vector<uint8_t> image;
    uint32_t kind_hint;
    bool strict, mesen_crc;
    uint32_t kind;
    crc_bytes crc;
    std::vector<uint32_t> marks;  // each block's mark, in order
    int64_t extra_mark;           // the strict profiles' mark after the last gap, or -1
    uint64_t length;
};

std::vector<uint8_t> build(const cyc_fds_image_layout& layout, uint32_t side, bool strict, bool mesen_crc) {
    uint64_t length = cyc_fds_build_side_track(layout, side, strict, mesen_crc, nullptr, 0);
    std::vector<uint8_t> track(length, 0xEE);
    EXPECT_EQ(length, cyc_fds_build_side_track(layout, side, strict, mesen_crc, track.data(), length));
    return track;
}

// A block at its mark: the mark, the bytes, the CRC bytes the case expects,
// then a gap of zeros; returns the position after the gap.
size_t expect_block(const std::vector<uint8_t>& track, size_t at, const std::vector<uint8_t>& block,
                    crc_bytes crc, const char* name) {
    EXPECT_EQ(CYC_FDS_MARK, track[at]) << name << " at " << at;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), track.begin() + at + 1)) << name << " at " << at;
    uint16_t c = disk_block_crc(block);
    size_t gap = at + 1 + block.size();
    EXPECT_EQ(crc == MESEN_CONSTANT ? 0x4D : uint8_t(c), track[gap]) << name << " CRC low at " << at;
    EXPECT_EQ(crc == MESEN_CONSTANT ? 0x62 : uint8_t(c >> 8), track[gap + 1]) << name << " CRC high at " << at;
    gap += 2;
    for (size_t i = gap; i < gap + CYC_FDS_GAP; i++) EXPECT_EQ(0, track[i]) << name << " gap at " << i;
    return gap + CYC_FDS_GAP;
}

TEST(DiskTracks, Layouts) {
    const std::vector<uint8_t> fwnes = disk_image({one_file_side(16)});
    const std::vector<uint8_t> crc_bearing = disk_image({one_file_side(16)}, disk_layout::crc_bearing);
    const std::vector<uint32_t> marks = {3537, 3718, 3845, 3986};
    const track_case cases[] = {
        {"fwnes_mesen", fwnes, 0, false, false, 1, COMPUTED, marks, -1, 65500},
        {"fwnes_mesen_crc", fwnes, 0, false, true, 1, MESEN_CONSTANT, marks, -1, 65500},
        // the rest of the side (65500 - 91 bytes) copied after the extra mark
        {"fwnes_hardware", fwnes, 0, true, false, 1, COMPUTED, marks, 4128, 4129 + 65409},
        {"headerless_raw", disk_image({one_file_side(16)}, disk_layout::raw), 0, false, false, 2, COMPUTED, marks, -1,
         65500},
        {"crc_bearing_by_probe", crc_bearing, 0, false, false, 3, STORED, marks, -1, 65536},
        {"crc_bearing_by_hint", crc_bearing, 3, true, false, 3, STORED, marks, 4128, 4129 + 65536 - 99},
    };
    for (const track_case& c : cases) {
        cyc_fds_image_layout layout;
        ASSERT_TRUE(cyc_fds_image_parse(c.image.data(), c.image.size(), c.kind_hint, &layout)) << c.name;
        EXPECT_EQ(c.kind, layout.kind) << c.name;
        std::vector<uint8_t> track = build(layout, 0, c.strict, c.mesen_crc);
        ASSERT_EQ(c.length, track.size()) << c.name;
        for (uint32_t i = 0; i < CYC_FDS_LEAD_IN; i++) {
            ASSERT_EQ(0, track[i]) << c.name << " lead-in " << i;
        }
        std::vector<std::vector<uint8_t>> blocks = side_blocks(one_file_side(16));
        size_t end = 0;
        for (size_t b = 0; b < blocks.size(); b++) {
            end = expect_block(track, c.marks[b], blocks[b], c.crc, c.name);
            if (b + 1 < blocks.size()) {
                EXPECT_EQ(c.marks[b + 1], end) << c.name;
            }
        }
        if (c.extra_mark >= 0) {
            EXPECT_EQ(uint64_t(c.extra_mark), end) << c.name;
            EXPECT_EQ(CYC_FDS_MARK, track[end++]) << c.name;
        }
        for (size_t i = end; i < track.size(); i++) {
            ASSERT_EQ(0, track[i]) << c.name << " tail at " << i;
        }
    }
}

TEST(DiskTracks, StoredCrcBytesTravelAsTheyAre) {
    std::vector<uint8_t> image = disk_image({one_file_side(16)}, disk_layout::crc_bearing);
    size_t block2_crc = 58 + 2;
    image[block2_crc] ^= 0x5A;
    for (bool mesen_crc : {false, true}) {
        cyc_fds_image_layout layout;
        ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
        std::vector<uint8_t> track = build(layout, 0, false, mesen_crc);
        EXPECT_EQ(image[block2_crc], track[3718 + 1 + 2]);
        EXPECT_EQ(image[block2_crc + 1], track[3718 + 1 + 3]);
        EXPECT_EQ(0, track[3718 + 1 + 4]) << "no CRC appended";
    }
}

// A CRC-bearing side whose first block's CRC is broken is read as raw
// 65500-byte sides: its blocks get computed CRC bytes after their own.
TEST(DiskTracks, BrokenFirstCrcMeansRawSides) {
    std::vector<uint8_t> image = disk_image({one_file_side(16)}, disk_layout::crc_bearing);
    image[56] ^= 0xFF;
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
    EXPECT_EQ(2u, layout.kind);
    EXPECT_EQ(CYC_FDS_RAW_SIDE, layout.side_size);
    std::vector<uint8_t> track = build(layout, 0, false, false);
    std::vector<uint8_t> block1(image.begin(), image.begin() + 56);
    expect_block(track, CYC_FDS_LEAD_IN, block1, COMPUTED, "raw");
}

// With the QD flag an fwNES file is cut into 65536-byte sides from its first
// byte: the header is part of side 0, and its first byte starts no block.
TEST(DiskTracks, QdFlagCutsFromTheFirstByte) {
    std::vector<uint8_t> image = disk_image({one_file_side(16), one_file_side(16, 1)});
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 3, &layout));
    EXPECT_EQ(3u, layout.kind);
    EXPECT_EQ(0u, layout.header_length);
    EXPECT_EQ(1u, layout.side_count);  // 131016 bytes hold one whole side
    EXPECT_EQ(2u, layout.size_mismatch);
    std::vector<uint8_t> mesen = build(layout, 0, false, false);
    EXPECT_EQ(std::vector<uint8_t>(65536, 0), mesen);
    std::vector<uint8_t> strict = build(layout, 0, true, false);
    ASSERT_EQ(CYC_FDS_LEAD_IN + 1 + 65536u, strict.size()) << "the whole side copied after one more mark";
    EXPECT_EQ(CYC_FDS_MARK, strict[CYC_FDS_LEAD_IN]);
    EXPECT_EQ(0, std::memcmp(strict.data() + CYC_FDS_LEAD_IN + 1, image.data(), 65536));
}

// A header that promises more than the file holds: the missing bytes read
// as 0. "mesen" drops the block that runs past the end; the strict profiles
// write it with zeros for the missing bytes, then a mark and zeros.
TEST(DiskTracks, SideCutShort) {
    std::vector<uint8_t> image = disk_image({one_file_side(16), one_file_side(16, 1)});
    size_t side1 = 16 + CYC_FDS_RAW_SIDE;
    size_t block4 = side1 + 56 + 2 + 16;
    image.resize(block4 + 9);  // block 4 cut after 8 of its 16 data bytes
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
    EXPECT_EQ(2u, layout.side_count);
    EXPECT_EQ(1u, layout.size_mismatch);

    std::vector<uint8_t> mesen = build(layout, 1, false, false);
    EXPECT_EQ(65500u, mesen.size());
    EXPECT_EQ(0, mesen[3986]) << "no fourth block";

    std::vector<uint8_t> strict = build(layout, 1, true, false);
    std::vector<uint8_t> cut = side_blocks(one_file_side(16, 1))[3];
    std::fill(cut.begin() + 9, cut.end(), 0);
    size_t end = expect_block(strict, 3986, cut, COMPUTED, "strict");
    EXPECT_EQ(CYC_FDS_MARK, strict[end]);
    for (size_t i = end + 1; i < strict.size(); i++) {
        ASSERT_EQ(0, strict[i]) << i;
    }
}

// The builder writes nothing at or past its capacity and still measures.
TEST(DiskTracks, CapacityBoundsTheWrites) {
    std::vector<uint8_t> image = disk_image({one_file_side(16)});
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
    std::vector<uint8_t> track(4000, 0xEE);
    EXPECT_EQ(65500u, cyc_fds_build_side_track(layout, 0, false, false, track.data(), 3600));
    EXPECT_EQ(CYC_FDS_MARK, track[3537]);
    EXPECT_EQ(0xEE, track[3600]);
    EXPECT_EQ(0u, cyc_fds_build_side_track(layout, 1, false, false, nullptr, 0)) << "no side 1";
}

TEST(DiskTracks, SideHeader) {
    std::vector<uint8_t> image = disk_image({one_file_side(16)});
    cyc_fds_image_layout layout;
    ASSERT_TRUE(cyc_fds_image_parse(image.data(), image.size(), 0, &layout));
    std::vector<uint8_t> track = build(layout, 0, false, false);
    uint8_t header[56];
    ASSERT_TRUE(cyc_fds_side_header(track.data(), uint32_t(track.size()), header));
    EXPECT_EQ(0, std::memcmp(header, image.data() + 16, 56));
    EXPECT_FALSE(cyc_fds_side_header(track.data(), 3537 + 56, header)) << "57 bytes needed from the mark";
    track[3538] = 2;
    EXPECT_FALSE(cyc_fds_side_header(track.data(), uint32_t(track.size()), header)) << "not block 1";
    std::vector<uint8_t> blank(100, 0);
    EXPECT_FALSE(cyc_fds_side_header(blank.data(), 100, header));
}

}  // namespace
