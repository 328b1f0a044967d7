// Frames per second of the machine on the interpreter: loads an image, runs
// it frame after frame with no outputs, prints the rate.
//   ppu_bench [image.nes] [frames] [align]
// Without an image it runs the project's scene program, which renders
// background and sprites in every frame.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : CYC_BENCH_DEFAULT_IMAGE;
    int frames = argc > 2 ? std::atoi(argv[2]) : 3000;
    int align = argc > 3 ? std::atoi(argv[3]) : 0;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "cannot load %s\n", path);
        return 2;
    }
    cyc_power_on(align);
    cyc_runner_reset();
    for (int f = 0; f < 60; f++) cyc_run_frame();  // past the start-up frames

    // CPU time as well as wall time: on a busy machine the wall clock also
    // counts the time the process waited for a core.
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu_start = std::clock();
    for (int f = 0; f < frames; f++) cyc_run_frame();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu_seconds = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::printf("%s: %d frames in %.3f s (%.3f s of CPU), %.0f frames per second (%.0f per CPU second)\n",
                path, frames, seconds, cpu_seconds, frames / seconds, frames / cpu_seconds);
    return 0;
}
