// Runs one of the programs this build assembled under the frame loop, as the
// runner does: load, power on, reset the runner, then frame by frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cyc/diag/ring.h"

namespace cyc_test {

// Loads the program and powers on; the first cyc_run_frame runs the reset
// sequence. Also clears the run-long totals the runner keeps (native and
// interpreted cycles, the trace hash), which a process of tests shares.
bool start_program(const std::string& name, int align = 0);
void run_frames(int count);

// What a traced run leaves to compare, natively against the interpreter:
// the trace hash and traced cycles, the cycle count and CPU RAM.
struct traced_run {
    uint64_t hash;
    uint32_t traced;
    uint64_t cycles;
    std::array<uint8_t, 2048> ram;
};
// Starts the program and runs it traced, natively or on the interpreter
// alone (cyc_native_mode is left as the run had it).
traced_run run_traced(const std::string& name, bool native, int frames);
// The records of one kind the event ring holds, oldest first.
std::vector<cyc_event> ring_records(unsigned kind);

}  // namespace cyc_test
