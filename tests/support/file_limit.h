// Writes that fail part way, as on a full disk: while one of these lives,
// the process's file size limit is the given number of bytes (SIGXFSZ
// ignored, so the write returns an error instead of ending the process).
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace cyc_test {

struct small_file_limit {
    explicit small_file_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~small_file_limit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
    small_file_limit(const small_file_limit&) = delete;
    small_file_limit& operator=(const small_file_limit&) = delete;

    rlimit old{};
    sighandler_t old_handler;
};

}  // namespace cyc_test
