// Runs one of the programs this build assembled under the frame loop, as the
// runner does: load, power on, reset the runner, then frame by frame.
#pragma once
#include <string>
#include <vector>

#include "cyc/diag/ring.h"

namespace cyc_test {

// Loads the program and powers on; the first cyc_run_frame runs the reset
// sequence. Also clears the run-long totals the runner keeps (native and
// interpreted cycles, the trace hash), which a process of tests shares.
bool start_program(const std::string& name, int align = 0);
void run_frames(int count);
// The records of one kind the event ring holds, oldest first.
std::vector<cyc_event> ring_records(unsigned kind);

}  // namespace cyc_test
