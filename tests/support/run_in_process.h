// Runs cyc_runner_main inside the test process, with its standard output
// and error caught: for tests that must know the process id (the write
// rule's temporary names carry it) or look at the machine afterwards.
#pragma once
#include <string>
#include <vector>

#include "run_binary.h"

namespace cyc_test {

// The arguments after the program name.
run_result run_in_process(const std::vector<std::string>& args);

}  // namespace cyc_test
