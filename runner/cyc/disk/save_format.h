// The disk save file (".fdssave"): every side whose working track differs
// from the track built from the image at load, whole, behind a header that
// names the image it belongs to. Little-endian:
//
//   0  "ZDFDSAV" 0x1A          28 u16 side count
//   8  u32 version (1)         30 u16 side size, low 16 bits
//  12  u32 image CRC-32        32 u8 profile is not mesen
//  16  u64 image FNV-1a 64     33 u8 crc option is mesen
//  24  u32 image data size     34 u8 2 when write_at is mesen
//                              35 u8 record count n, 36 u32 reserved 0
//  40  n records: u32 side, u32 length L (1 to 1 MiB), u32 CRC-32, L bytes
//  end-4  u32 CRC-32 of every byte before it
//
// The records come in ascending side order. The option bytes record how
// the tracks were made; the check does not compare them. Everything here
// is pure: the file comes in as bytes and goes out as bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"

constexpr size_t CYC_DISK_SAVE_HEADER = 40;
constexpr size_t CYC_DISK_SAVE_MIN = CYC_DISK_SAVE_HEADER + 4;
constexpr size_t CYC_DISK_SAVE_RECORD_HEAD = 12;
constexpr uint32_t CYC_DISK_SAVE_TRACK_LIMIT = 0x100000;
constexpr uint32_t CYC_DISK_SAVE_RECORDS = 255;  // the count is one byte
constexpr uint32_t CYC_DISK_SAVE_SIDES = 256;    // side indices below this

// The image a save belongs to: CRC-32 and FNV-1a 64 of its side area (the
// bytes after the header for side count x side size bytes, zeros where the
// image is shorter).
struct cyc_disk_identity {
    uint32_t crc32;
    uint32_t data_size;
    uint64_t fnv1a64;
    uint16_t side_count;
    uint16_t side_size;  // low 16 bits: a 65536-byte side is 0
};

cyc_disk_identity cyc_disk_identity_of(const cyc_fds_image_layout& layout);
bool cyc_disk_save_same_image(const cyc_disk_identity& a, const cyc_disk_identity& b);

struct cyc_disk_save_record {
    uint32_t side;
    const uint8_t* track;
    uint32_t length;
};

// The largest file a save for an image of that many sides can be.
uint64_t cyc_disk_save_size_limit(uint32_t side_count);

// Checks a file against the image's identity; null when it passes (the
// records then point into data), else the reason: "corrupt or truncated",
// "written by a newer version" or "made for a different disk image".
const char* cyc_disk_save_check(const uint8_t* data, size_t size, const cyc_disk_identity& image,
                                std::vector<cyc_disk_save_record>* records);

// The file for the records (ascending sides below 256, at most 255 of
// them, each 1 byte to 1 MiB long). False, with out empty, when the
// records break those bounds or memory runs out.
bool cyc_disk_save_build(const cyc_disk_identity& image, const cyc_fds_options& options,
                         const std::vector<cyc_disk_save_record>& records, std::vector<uint8_t>* out);
