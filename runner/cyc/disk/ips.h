// Mesen IPS saves: a disk save kept as an IPS patch against the disk image
// file. The export rebuilds the image file's own form from the working
// tracks (the fwNES header when the image has one, then per side its blocks
// one after another, without marks, CRC bytes and gaps, zeros up to 65500
// bytes) and writes the differences from the image as loaded; the import
// patches the loaded image and rebuilds the tracks of the sides it changes.
//
// IPS, big-endian: "PATCH", records (3-byte offset, 2-byte size, the bytes;
// or offset, size 0, 2-byte count, one byte: a run), "EOF", and on import an
// optional 3-byte truncation size. An offset cannot reach 16 MiB, and a
// record at offset 0x454F46 would read as "EOF": the export refuses both
// rather than write a patch that means something else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

constexpr uint64_t CYC_IPS_OFFSET_LIMIT = 1ull << 24;
constexpr uint32_t CYC_IPS_EOF_OFFSET = 0x454F46;
// Far above the patch of any disk image; a larger file is refused unread.
constexpr uint64_t CYC_IPS_READ_LIMIT = 64ull << 20;

// The disk image as loaded, which both directions work against.
struct cyc_disk_image_ref {
    const uint8_t* data;
    uint64_t size;
    cyc_fds_image_layout layout;
    cyc_fds_options options;
};

// Fills one side of the image file (65500 bytes, zeroed first) from a
// working track; true when a block had to be cut at the side's end.
bool cyc_disk_ips_side_image(const uint8_t* track, uint32_t length, uint8_t* side);

// The IPS that turns `before` into `after` (both n bytes). False with the
// reason when the patch cannot say it.
bool cyc_disk_ips_encode(const uint8_t* before, const uint8_t* after, size_t n, std::vector<uint8_t>* out,
                         std::string* reason);

// The image patched by an IPS (zeros up to the largest record's end). False
// for anything that is not a whole patch, or a truncation size below the
// patched size.
bool cyc_disk_ips_apply(const uint8_t* ips, size_t size, const uint8_t* image, size_t image_size,
                        std::vector<uint8_t>* patched);

// Both directions need an fwNES or raw image that is exactly its header and
// whole 65500-byte sides (and, to export, below 16 MiB). False after the
// message.
bool cyc_disk_ips_usable(const cyc_disk_image_ref& image, bool exporting);

// The import at start: sides whose tracks it changed, and the file's length.
// False after its message; sides replaced before a failure stay replaced.
bool cyc_disk_ips_import(const char* path, const cyc_disk_image_ref& image, uint32_t* sides, uint64_t* file_size);

// The export at a disk save; false after its message.
bool cyc_disk_ips_export(const char* path, const cyc_disk_image_ref& image);
