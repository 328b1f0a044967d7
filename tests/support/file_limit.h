// Writes that fail part way, as on a full disk: the process's file size
// limit is lowered while the function runs (SIGXFSZ ignored, so the write
// returns an error instead of ending the process) and restored after.
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace cyc_test {

template <typename Run>
auto with_file_size_limit(rlim_t bytes, Run run) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = run();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    return result;
}

}  // namespace cyc_test
