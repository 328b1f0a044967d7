// Speed of the frame loop over the dispatch test program: every instruction
// on the interpreter, then with the program's first page as native code.
// Usage: frame_bench [frames]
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
    int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::ifstream in(CYC_PROGRAMS_DIR "/dispatch.nes", std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "cannot load " CYC_PROGRAMS_DIR "/dispatch.nes\n");
        return 2;
    }
    // The image is loaded once and run twice, with native mode 0 and then 1. Each pass goes
    // through power-on and runner reset again, so the second does not carry on from where the
    // first stopped.
    for (int native = 0; native <= 1; native++) {
        cyc_native_mode = uint8_t(native);
        // Cleared for each pass, or the second pass's native share would also count what the first
        // had added.
        native_cycles = 0;
        cyc_power_on(0);
        cyc_runner_reset();
        // The clock starts after power-on and reset, so only the frame loop is timed.
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; i++) cyc_run_frame();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cycles = double(cyc_hw.cycles);
        // The share is native cycles over all CPU cycles: 750 of 1000 prints as 75.0%.
        std::printf("%-11s %d frames in %.3f s: %.0f frames/s, %.1f M CPU cycles/s, %.1f%% native\n",
                    native ? "native:" : "interp-only:", frames, s, frames / s, cycles / s / 1e6,
                    100.0 * double(native_cycles) / cycles);
    }
    return 0;
}
