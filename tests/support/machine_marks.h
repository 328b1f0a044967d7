// A machine's marks at one moment, for comparing two runs: the machine
// hashes, and a hash of what they leave out (the raw PPU, APU, clock and
// CPU records with the PPU's latches outside its field table and the APU's
// channels, the line records, the opaque-background mask, the audio ring).
// Header-only, so the benchmark tools can use it without the test library.
#pragma once
#include <cstdint>

#include "cyc/apu/apu.h"
#include "cyc/apu/audio.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/state/dump.h"
#include "cyc/state/hash.h"
#include "cyc/ppu/ppu.h"

namespace cyc_test {

template <typename T>
uint64_t fold_record(uint64_t h, const T& record) {
    return cyc_hash_mix(h, cyc_hash_bytes(0, reinterpret_cast<const uint8_t*>(&record), sizeof record));
}

inline uint64_t rest_of_machine() {
    uint64_t h = fold_record(0, cyc_ppu);
    h = fold_record(h, cyc_apu);
    h = fold_record(h, cyc_hw);
    h = fold_record(h, cyc_cpu);
    h = fold_record(h, cyc_pic_lines);
    h = fold_record(h, cyc_pic_bg);
    return fold_record(h, cyc_audio_ring);
}

struct machine_mark {
    uint64_t hw, memory, rest;
    bool operator==(const machine_mark&) const = default;
};

inline machine_mark mark_machine() { return {cyc_hash_hw(), cyc_hash_memory(), rest_of_machine()}; }

}  // namespace cyc_test
