// Cost of the expansion sound boards: the machine runs each tone program
// with audio output on for the same number of CPU cycles (the time the VRC7
// program takes to play its six notes); the NROM square tone is the
// baseline without board work.
// Usage: vrc_sound_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "cyc/apu/audio.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/machine.h"

namespace {

constexpr uint64_t CYCLES = 2500000;

bool boot(const char* name) {
    std::ifstream in(std::string(CYC_PROGRAMS_DIR "/") + name + ".nes", std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!cyc_cart_load_ines(image.data(), image.size())) return false;
    cyc_power_on(0);
    cyc_cpu_power_on();
    cyc_cpu_start_reset();
    cyc_audio_configure(true, 48000);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    int16_t drain[4096];
    for (const char* name : {"apu_square", "vrc6_tones", "vrc7_tones"}) {
        double best = 1e9;
        for (int r = 0; r < repeats; r++) {
            if (!boot(name)) {
                std::fprintf(stderr, "cannot load %s\n", name);
                return 2;
            }
            auto t0 = std::chrono::steady_clock::now();
            while (cyc_hw.cycles < CYCLES) {
                cyc_cpu_interp_step();
                if ((cyc_hw.cycles & 0xFFF) < 8) cyc_audio_ring_read(drain, 4096);
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%-11s %.1f M CPU cycles/s, %.1f ms per emulated second\n", name, CYCLES / best / 1e6,
                    best / (CYCLES / CYC_CPU_HZ) * 1000);
    }
    return 0;
}
