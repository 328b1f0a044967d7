// Cost of the Bandai boards' hooks on the hot path: the PPU address snoop
// of the Datach (its EEPROM lines on every change of the selected CHR
// register) and of BA-JUMP2 (a remap when PRG A18 changes with it), and the
// M2 tick (EEPROM write timers and the IRQ counter), beside a board with no
// hooks and MMC1's A12 snoop. The PPU side is the address pattern of
// rendering: per tile a nametable, an attribute and two pattern fetches,
// the tiles spread over all four 1 KB quarters of a pattern table, with the
// CHR registers set so that every quarter change moves a line.
// Usage: bandai_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"

namespace {

struct board {
    const char* label;
    uint8_t header[16];
    size_t chr_bytes;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

const board boards[] = {
    {"NROM (no hooks)", {'N', 'E', 'S', 0x1A, 2, 1}, 8192, {}},
    {"MMC1 (A12 snoop)", {'N', 'E', 'S', 0x1A, 2, 1, 0x10}, 8192, {}},
    {"LZ93D50 (M2 tick)", {'N', 'E', 'S', 0x1A, 2, 1, 0x02, 0x18, 0x50, 0, 0x20}, 8192, {{0x800A, 1}}},
    {"BA-JUMP2 (A18 snoop)", {'N', 'E', 'S', 0x1A, 32, 0, 0x92, 0x98, 0, 0, 0x70, 0x07}, 0,
     {{0x8001, 1}, {0x8003, 1}}},
    {"Datach (EEPROM lines)", {'N', 'E', 'S', 0x1A, 2, 0, 0xD2, 0x98, 0, 0, 0x10, 0x07}, 0,
     {{0x8001, 8}, {0x8003, 8}, {0x800A, 1}}},
};

// One line's fetch addresses: 34 tiles, each from the next 1 KB quarter.
std::vector<uint16_t> line_fetches() {
    std::vector<uint16_t> a;
    for (uint16_t t = 0; t < 34; t++) {
        uint16_t tile = uint16_t((t * 64 + t) & 0xFF);
        a.push_back(uint16_t(0x2000 + t));
        a.push_back(uint16_t(0x23C0 + t / 4));
        a.push_back(uint16_t(tile * 16));
        a.push_back(uint16_t(tile * 16 + 8));
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = argc > 1 ? std::atol(argv[1]) : 2000;
    std::vector<uint16_t> fetches = line_fetches();
    for (const board& b : boards) {
        size_t prg = size_t(b.header[4]) * 16384;
        std::vector<uint8_t> image(b.header, b.header + 16);
        image.resize(16 + prg + b.chr_bytes);
        if (!cyc_cart_load_ines(image.data(), image.size())) {
            std::fprintf(stderr, "cannot load %s\n", b.label);
            return 2;
        }
        cyc_power_on(0);
        for (auto [address, value] : b.writes) cyc_cart_cpu_write(address, value);
        uint64_t dots = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (long f = 0; f < frames; f++) {
            for (int line = 0; line < 240; line++) {
                for (int dot = 0; dot < 341; dot++) {
                    // Each fetch holds its address for two dots.
                    cyc_cart_ppu_addr(fetches[(dot >> 1) % fetches.size()]);
                    if (++dots % 3 == 0) {
                        cyc_hw.cycles++;
                        cyc_cart_m2_tick();
                    }
                }
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-22s %.2f ns per dot (%.0f M dots/s)\n", b.label, s * 1e9 / double(dots),
                    double(dots) / s / 1e6);
    }
    return 0;
}
