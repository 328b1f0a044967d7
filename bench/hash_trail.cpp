// The machine's trail of hashes, one line per frame, for proving that a
// change to the hot path leaves behaviour unchanged: record the trail before
// the change, again after it, and compare the files.
//   hash_trail IMAGE FRAMES ALIGN [trace] [audio] [full] [start]
// trace: the instruction and bus trace is on and its hash is printed;
// audio: the audio output is on (the APU's channel timing runs) and the
// sample ring is hashed; full: the PPU runs its reference path (every
// half-step on the full path, in step with the clock); start:
// Start is held for frames 60-63 (AccuracyCoin's run-all-tests key).
// Each line: frame, hardware hash, memory hash, trace hash, and a hash of
// everything the first two leave out (the raw PPU, APU, clock and CPU
// records, the line records, the opaque-background mask, the audio ring).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "support/machine_marks.h"

namespace {

bool has_arg(int argc, char** argv, const char* word) {
    for (int i = 4; i < argc; i++)
        if (!std::strcmp(argv[i], word)) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: hash_trail IMAGE FRAMES ALIGN [trace] [audio] [full] [start]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A plain NROM image gets 8 KB of work RAM, as the test-ROM runs give it.
    if (image.size() >= 16 && ((image[6] >> 4) | (image[7] & 0xF0)) == 0 && image[8] == 0) image[8] = 1;
    if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    int frames = std::atoi(argv[2]);
    bool press_start = has_arg(argc, argv, "start");
    cyc_ppu_force_full = has_arg(argc, argv, "full");
    cyc_trace_enabled = has_arg(argc, argv, "trace");
    cyc_trace_hash = 0;
    cyc_power_on(std::atoi(argv[3]));
    if (has_arg(argc, argv, "audio")) cyc_audio_enable(48000);
    cyc_runner_reset();
    for (int f = 0; f < frames; f++) {
        cyc_set_pad(0, press_start && f >= 60 && f < 64 ? 0x10 : 0);
        cyc_run_frame();
        cyc_test::machine_mark m = cyc_test::mark_machine();
        std::printf("%d %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", f, m.hw, m.memory,
                    cyc_trace_hash, m.rest);
    }
    return 0;
}
