// Speed of the expansion-sound boards: each sound program runs on the
// interpreter with the audio output on, beside the plain APU tone, so the
// cost of the board's M2 tick and mix level shows per CPU cycle.
// Usage: board_audio_bench [emulated seconds]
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

struct run {
    const char* label;
    const char* program;
    int mode;  // the program's mode byte (-1: none)
};

constexpr run runs[] = {
    {"APU square", "apu_square", -1},       {"N163, 1 channel", "n163_wave", 0},
    {"N163, 8 channels", "n163_wave", 1},   {"5B tone", "s5b_sound", 0},
    {"5B noise", "s5b_sound", 2},           {"5B envelope", "s5b_sound", 3},
};

std::vector<uint8_t> read_program(const char* name) {
    std::ifstream in(std::string(CYC_PROGRAMS_DIR "/") + name + ".nes", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    int16_t samples[4096];
    for (const run& r : runs) {
        std::vector<uint8_t> image = read_program(r.program);
        if (r.mode >= 0 && image.size() > 16 + 0x6000) image[16 + 0x6000] = uint8_t(r.mode);
        if (!cyc_cart_load_ines(image.data(), image.size())) {
            std::fprintf(stderr, "cannot load %s\n", r.program);
            return 2;
        }
        cyc_power_on(0);
        cyc_cpu_power_on();
        cyc_cpu_start_reset();
        cyc_audio_configure(true, 48000);
        uint64_t end = uint64_t(seconds * CYC_CPU_HZ);
        auto t0 = std::chrono::steady_clock::now();
        while (cyc_hw.cycles < end) {
            for (int i = 0; i < 4096; i++) cyc_cpu_interp_step();
            while (cyc_audio_ring_read(samples, 4096)) {
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-17s %.1f M CPU cycles/s (%.0fx real time)\n", r.label, double(cyc_hw.cycles) / s / 1e6,
                    double(cyc_hw.cycles) / CYC_CPU_HZ / s);
        cyc_audio_configure(false, 48000);
    }
    return 0;
}
