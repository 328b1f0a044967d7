// Speed of an MMC5 frame: the split-screen test program, whose board watches
// every PPU fetch (line detection, split, CHR placement) and ticks its timer
// and sound every CPU cycle.
// Usage: mmc5_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
    std::ifstream in(CYC_PROGRAMS_DIR "/mmc5_split.nes", std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "cannot load " CYC_PROGRAMS_DIR "/mmc5_split.nes\n");
        return 2;
    }
    cyc_power_on(0);
    cyc_runner_reset();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) cyc_run_frame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("mmc5_split: %d frames in %.3f s: %.0f frames/s, %.1f M CPU cycles/s\n", frames, s,
                frames / s, double(cyc_hw.cycles) / s / 1e6);
    return 0;
}
