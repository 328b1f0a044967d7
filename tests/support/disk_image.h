// Disk images for the disk system's tests: sides made of blocks (the disk
// header, the file count, then a file header and a data block per file),
// put together as an fwNES file, raw 65500-byte sides or 65536-byte sides
// whose blocks carry their CRC; and the project's own test BIOS, alone or
// beside a sidecar that names its CRC-32.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/disk/image.h"

namespace cyc_test {

struct disk_file {
    std::vector<uint8_t> data;
    std::string name = "FILE    ";  // 8 characters
    uint16_t address = 0x6000;
};

struct disk_side {
    uint8_t side_number = 0;  // 0 side A, 1 side B
    uint8_t disk_number = 0;
    std::vector<disk_file> files;
};

enum class disk_layout { fwnes, raw, crc_bearing };

// A block's stored CRC: the disk CRC-16 of the mark and the block.
uint16_t disk_block_crc(const std::vector<uint8_t>& block);
// The side's blocks in order, each followed by its CRC with with_crc.
std::vector<std::vector<uint8_t>> side_blocks(const disk_side& side);
// One side as an image holds it: its blocks, zeros up to the side size.
std::vector<uint8_t> side_bytes(const disk_side& side, bool with_crc, uint32_t side_size);
std::vector<uint8_t> disk_image(const std::vector<disk_side>& sides, disk_layout layout = disk_layout::fwnes);
// A side with one file of `bytes` bytes (1, 2, 3, ...).
disk_side one_file_side(uint16_t bytes, uint8_t side_number = 0);

// The test BIOS as this build assembled it.
std::vector<uint8_t> test_bios();
// Writes the test BIOS and its sidecar (crc32 = its CRC-32) into the
// folder; returns the BIOS's path.
std::filesystem::path install_test_bios(const std::filesystem::path& folder);
// Loads the image with the test BIOS under the options and powers the
// machine on; the first frame runs the BIOS from its reset vector.
bool boot_disk(const std::vector<uint8_t>& image, const cyc_fds_options& options, int align = 0);
cyc_fds_options disk_options(int32_t profile = 0, int32_t write_at = 0);

// The disk system's registers through its hooks, without a bus cycle: a
// write, and a read that must drive the bus (value: the open bus).
void fds_put(uint16_t address, uint8_t value);
uint8_t fds_get(uint16_t address, uint8_t open_bus = 0);

}  // namespace cyc_test
