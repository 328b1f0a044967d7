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

// A whole run of a program through the frame loop with the trace on (or
// off, where the clock counts plain cycles in steps), natively or on the
// interpreter alone (cyc_native_mode is left as the run had it), and what
// tells the two apart.
struct program_outcome {
    uint64_t hash;    // the trace hash
    uint32_t traced;  // traced cycles
    uint64_t cycles;
    std::array<uint8_t, 2048> ram;
    uint64_t native;           // cycles spent in native code
    uint64_t interpreted_rom;  // cycles of ROM instructions on the interpreter
    bool jammed;
    uint16_t pc;
};
program_outcome run_program(const std::string& name, bool native, int frames, bool traced = true);
// The program run both ways: the two must end jammed on the same machine, the
// native run with every ROM instruction native. Returns the native run.
program_outcome run_both_ways(const std::string& name, int frames);
// The records of one kind the event ring holds, oldest first.
std::vector<cyc_event> ring_records(unsigned kind);

}  // namespace cyc_test
