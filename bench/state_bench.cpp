// The time to save and to load one save state: in memory (the image built
// and checked-then-applied) and through a file (the write rule's temporary,
// flush and rename; the read rule). The machine runs a program for a while
// first, so the state is an ordinary one; the VRC7 program carries the FM
// core's block too.
// Usage: state_bench [IMAGE [ITERATIONS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/io/read.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/save_state.h"

namespace {

using clock_type = std::chrono::steady_clock;

template <typename Op>
double microseconds_each(int iterations, Op op) {
    auto t0 = clock_type::now();
    for (int i = 0; i < iterations; i++)
        if (!op()) {
            std::fprintf(stderr, "state_bench: an operation failed\n");
            std::exit(2);
        }
    return std::chrono::duration<double, std::micro>(clock_type::now() - t0).count() / iterations;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : CYC_PROGRAMS_DIR "/vrc7_tones.nes";
    int iterations = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::vector<uint8_t> image;
    std::string reason;
    if (cyc_read_file(path, 16u << 20, &image, &reason) != cyc_read_status::ok ||
        !cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "state_bench: cannot load %s\n", path);
        return 2;
    }
    cyc_power_on(0);
    cyc_runner_reset();
    for (int f = 0; f < 100; f++) cyc_run_frame();

    char message[256];
    std::vector<uint8_t> state;
    double save = microseconds_each(iterations, [&] { return cyc_state_save_buffer(&state, message, sizeof message); });
    double load = microseconds_each(
        iterations, [&] { return cyc_state_load_buffer(state.data(), state.size(), message, sizeof message); });
    const std::string file = (std::filesystem::temp_directory_path() / "state_bench.state").string();
    int file_iterations = iterations / 10 ? iterations / 10 : 1;
    double save_file = microseconds_each(file_iterations,
                                         [&] { return cyc_state_save_file(file.c_str(), message, sizeof message); });
    double load_file = microseconds_each(file_iterations,
                                         [&] { return cyc_state_load_file(file.c_str(), message, sizeof message); });
    std::filesystem::remove(file);
    std::printf("%s: %zu-byte state; save %.1f us, load %.1f us in memory; save %.1f us, load %.1f us "
                "through a file\n",
                path, state.size(), save, load, save_file, load_file);
    return 0;
}
