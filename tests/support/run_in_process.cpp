/*
 * Calls the runner's main function directly between the start and end of output capture, so the
 * globals it changes stay visible to the test.
 */
#include "run_in_process.h"

#include <gtest/gtest.h>

#include "cyc/app/main.h"

namespace cyc_test {

run_result run_in_process(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"cyc_runner"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once all is complete, as growing it could move the strings.
    for (std::string& a : all) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_result r;
    r.code = cyc_runner_main(int(argv.size()), argv.data());
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

}  // namespace cyc_test
