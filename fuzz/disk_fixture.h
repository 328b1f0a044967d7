// The disk the disk-save and IPS fuzz targets load, and their seeds are
// made for: two fwNES sides, each with one file of 16 bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cyc/disk/image.h"

// A side's blocks: the disk header, the file count, and one file of 16
// bytes (its header, then its data), each followed by its CRC when the
// layout keeps them.
inline std::vector<uint8_t> fuzz_disk_side(uint8_t side_number, bool with_crc, uint32_t side_size) {
    std::vector<uint8_t> header(56, 0);
    header[0] = 0x01;
    std::copy_n("*NINTENDO-HVC*", 14, header.begin() + 1);
    header[21] = side_number;
    const std::vector<uint8_t> blocks[] = {
        header,
        {0x02, 0x01},
        {0x03, 0x00, 0x00, 'S', 'E', 'E', 'D', ' ', ' ', ' ', ' ', 0x00, 0x60, 0x10, 0x00, 0x00},
        {0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    };
    std::vector<uint8_t> side;
    for (const std::vector<uint8_t>& block : blocks) {
        side.insert(side.end(), block.begin(), block.end());
        if (!with_crc) continue;
        uint16_t crc = cyc_fds_crc16_byte(0, CYC_FDS_MARK);
        for (uint8_t b : block) crc = cyc_fds_crc16_byte(crc, b);
        side.push_back(uint8_t(crc));
        side.push_back(uint8_t(crc >> 8));
    }
    side.resize(side_size, 0);
    return side;
}

inline std::vector<uint8_t> fuzz_two_sides() {
    std::vector<uint8_t> fwnes = {'F', 'D', 'S', 0x1A, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t s : {0, 1}) {
        std::vector<uint8_t> side = fuzz_disk_side(s, false, CYC_FDS_RAW_SIDE);
        fwnes.insert(fwnes.end(), side.begin(), side.end());
    }
    return fwnes;
}
