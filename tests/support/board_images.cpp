/*
 * Builds iNES images whose every 8 KB bank holds the same register-writing loop, and picks one
 * that loads for each mapper number. board_images passes each candidate from register_loop_image
 * to the real loader, so the result follows what the loader accepts, and the global cartridge is
 * replaced along the way.
 */
#include "board_images.h"

#include <algorithm>
#include <iterator>

#include "cyc/cart/cart.h"

namespace cyc_test {

namespace {

// LDX #0; loop: INX; STX to $8000, $8001, $A000, $C000, $E001, $6000,
// $5000, $4100, $2000, $2001; CLV; BVC loop. The branch keeps the loop
// whole wherever the bank is mapped.
const std::vector<uint8_t> register_loop = {
    0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x80, 0x8E, 0x01, 0x80, 0x8E, 0x00, 0xA0, 0x8E, 0x00, 0xC0, 0x8E, 0x01, 0xE0,
    0x8E, 0x00, 0x60, 0x8E, 0x00, 0x50, 0x8E, 0x00, 0x41, 0x8E, 0x00, 0x20, 0x8E, 0x01, 0x20, 0xB8, 0x50, 0xDE,
};

constexpr uint32_t KB = 1024;

}  // namespace

std::vector<uint8_t> register_loop_image(unsigned mapper, uint32_t prg, uint32_t chr, bool battery) {
    std::vector<uint8_t> bytes(16 + prg + chr, 0);
    // The mapper number is split over two bytes: 0x45 with a battery gives 0x52 in byte 6 and 0x40
    // in byte 7.
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg / (16 * KB)), uint8_t(chr / (8 * KB)),
                                uint8_t((mapper & 0x0F) << 4 | (battery ? 2 : 0)), uint8_t(mapper & 0xF0)};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    for (uint32_t bank = 0; bank < prg; bank += 8 * KB) {
        // The loop is 36 bytes long and its closing branch offset 0xDE is -34, which leads back to
        // byte 2, the INX. The LDX therefore runs only on entry.
        std::copy(register_loop.begin(), register_loop.end(), bytes.begin() + 16 + bank);
        // The last six bytes of a bank are the NMI, reset and IRQ vectors when it is mapped at
        // $E000. Each is stored low byte first.
        for (uint32_t v = 8 * KB - 6; v < 8 * KB; v += 2) {
            bytes[16 + bank + v] = 0x00;
            bytes[16 + bank + v + 1] = 0xE0;
        }
    }
    return bytes;
}

std::vector<board_image> board_images() {
    struct size_pair {
        uint32_t prg, chr;
    };
    // The order matters, because the first size the loader accepts ends the search for that
    // mapper. A mapper that refuses all four gets no entry.
    const size_pair sizes[] = {{32 * KB, 8 * KB}, {32 * KB, 0}, {128 * KB, 128 * KB}, {512 * KB, 0}};
    std::vector<board_image> out;
    for (unsigned mapper = 0; mapper < 256; mapper++)
        for (const size_pair& s : sizes) {
            std::vector<uint8_t> bytes = register_loop_image(mapper, s.prg, s.chr, true);
            if (!cyc_cart_load_ines(bytes.data(), bytes.size())) continue;
            out.push_back({mapper, std::move(bytes)});
            break;
        }
    return out;
}

}  // namespace cyc_test
