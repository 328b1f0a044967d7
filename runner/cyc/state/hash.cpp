/*
 * Computes CRC-32 a byte at a time through a table built at compile time.
 */
#include "hash.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

}  // namespace

// Reflected CRC-32; pass a previous result to continue it.
uint32_t cyc_crc32(const uint8_t* p, size_t n, uint32_t crc) {
    // Undoes the final inversion of the previous call; a fresh start of 0 becomes 0xFFFFFFFF.
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
