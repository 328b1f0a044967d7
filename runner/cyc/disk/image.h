// Disk images and raw side tracks: the disk options, the image layouts the
// disk system recognises (fwNES, raw 65500-byte sides, CRC-bearing and QD
// 65536-byte sides), and the track builder that turns one side of an image
// into the raw track the drive reads: a lead-in, then for every block a
// 0x80 gap-end mark, the block, its two CRC bytes and a gap.
//
// An image is outside input. The builder reads the image only through the
// layout's size: a byte outside the image reads as 0, so a header that
// promises more sides than the file holds, or a block that runs past its
// end, never reads out of bounds; and it never writes at or beyond the
// capacity it is given.
#pragma once
#include <cstddef>
#include <cstdint>

// The disk options: the profile shapes the drive, the builder and the
// audio unit; the rest shape the tracks and the drive. Saved byte for byte
// in the disk's save-state section.
struct cyc_fds_options {
    int32_t profile;   // 0 "mesen", 1 "mesen2", 2 "hardware"
    int32_t crc;       // block CRC bytes of the built tracks: 0 computed, 1 "mesen" (constant 4D 62)
    int32_t write_at;  // where a written byte lands: 0 at the head, 1 "mesen" (two bytes behind)
    uint8_t crc_check;      // report CRC errors in $4030 under every profile
    uint8_t write_protect;
    uint8_t qd;             // the image is read as QD: 65536-byte sides from its first byte
    uint8_t pad;
    int32_t boot_side;      // side inserted at load; -1 leaves the drive empty
};
static_assert(sizeof(cyc_fds_options) == 20, "the disk options are 20 bytes, saved as they are");

// Profile mesen, computed CRC bytes, writes at the head, no CRC check, not
// write-protected, not QD, boot side 0.
void cyc_fds_options_init(cyc_fds_options* options);

constexpr uint32_t CYC_FDS_RAW_SIDE = 65500;
constexpr uint32_t CYC_FDS_QD_SIDE = 65536;
constexpr uint32_t CYC_FDS_LEAD_IN = 3537;
constexpr uint32_t CYC_FDS_GAP = 122;
constexpr uint8_t CYC_FDS_MARK = 0x80;

struct cyc_fds_image_layout {
    const uint8_t* data;
    uint64_t size;
    uint64_t header_length;  // 16 for an fwNES file, else 0
    uint32_t side_size;      // 65500 or 65536
    uint32_t side_count;     // fwNES: as the header says; else whole sides
    uint32_t size_mismatch;  // 0 exact, 1 short of the expected size, 2 bytes left over
    uint32_t kind;           // 1 fwNES, 2 raw sides, 3 CRC-bearing or QD sides
    uint32_t status;         // 1 not a disk image, 0 recognised, 2 no whole side
};

// Recognises the layout; kind_hint 3 reads the image as QD. True when it
// holds at least one side.
bool cyc_fds_image_parse(const uint8_t* data, size_t size, uint32_t kind_hint, cyc_fds_image_layout* out);

// One byte of the disk CRC-16 (reflected polynomial 0x8408, byte-wise). Over
// the 0x80 mark and the block from 0, or over the block alone from 0x8408.
inline uint16_t cyc_fds_crc16_byte(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int k = 0; k < 8; k++) crc = crc & 1 ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    return crc;
}

// Builds side `side` of the image into out (never at or beyond capacity, so
// capacity 0 only measures) and returns the track's length: the side size,
// or more when the blocks do not fit in it. strict: the profiles mesen2 and
// hardware; mesen_crc: the constant CRC bytes. 0 for a side past the count.
uint64_t cyc_fds_build_side_track(const cyc_fds_image_layout& layout, uint32_t side, bool strict, bool mesen_crc,
                                  uint8_t* out, uint64_t capacity);

// The disk header block of a track: true when its first non-zero byte is the
// mark, followed by block code 1 and at least 56 more bytes; copies the 56
// bytes from the block code on.
bool cyc_fds_side_header(const uint8_t* track, uint32_t length, uint8_t out[56]);
