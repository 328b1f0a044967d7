// Synthetic cartridge images for board and loader tests: every 4 KB PRG
// page and every 1 KB CHR page is filled with its own number (low byte), so
// a read through a window tells which page the window shows.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace cyc_test {

constexpr uint32_t KB = 1024;

struct cart_layout {
    uint16_t mapper = 0;
    uint8_t submapper = 0;  // NES 2.0 only
    bool nes2 = false;
    uint32_t prg = 32 * KB;  // a multiple of 16 KB
    uint32_t chr = 8 * KB;   // CHR ROM, a multiple of 8 KB; 0 for none
    uint8_t flags6 = 0;      // byte 6 bits 0-3: vertical, battery, trainer, four-screen
    uint8_t byte8 = 0;       // iNES 1.0: work RAM in 8 KB units
    uint8_t byte10 = 0;      // NES 2.0: PRG RAM and NVRAM shifts
    uint8_t byte11 = 0;      // NES 2.0: CHR RAM and NVRAM shifts
};

// The image file's bytes; a trainer (flags6 bit 2) is 512 bytes of $EE.
std::vector<uint8_t> numbered_image(const cart_layout& layout);
// Loads the image, numbers its CHR RAM like CHR ROM (by 1 KB page of the
// whole CHR buffer) and powers the machine on at alignment 0.
bool boot_numbered(const cart_layout& layout);

using pages = std::array<int, 8>;
using writes = std::vector<std::pair<uint16_t, uint8_t>>;

// Window layouts by bank: 32 KB or 16 KB PRG banks, 8 KB or 4 KB CHR banks.
pages prg32(int bank);
pages prg16(int low, int high);
pages chr8(int bank);
pages chr4(int low, int high);

// CPU writes through the bus decode, two CPU cycles apart (so that no two
// look like the writes of one read-modify-write instruction).
void write_cpu(const writes& list);
// What each window shows now: the number read through it, in the middle of
// the window so that pokes at a page's first byte do not hide it (-1 for an
// unmapped PRG window).
pages prg_seen();
pages chr_seen();

}  // namespace cyc_test
