// Runs a program of this build as a user would: with arguments, its
// standard output and error caught in files of a folder.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace cyc_test {

struct run_result {
    int code = -1;  // the exit code, or 128 + the signal that ended it
    std::string out, err;
};

// With a time limit, a program still running when it ends is killed
// (the code is then 128 + SIGKILL): a hang fails its test instead of
// stalling the suite.
run_result run_binary(const char* binary, const std::vector<std::string>& args, const std::filesystem::path& dir,
                      int time_limit_seconds = 0);

}  // namespace cyc_test
