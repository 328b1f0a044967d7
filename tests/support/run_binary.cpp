/*
 * Spawns a program with its output and error sent to two files, waits for it, and reads the files
 * back once it has ended. Files rather than pipes mean that a child with much output never blocks
 * on a full pipe while the parent waits. The folder must already exist, and a second run in it
 * overwrites the first run's files.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/scratch.h"

extern char** environ;

namespace cyc_test {

namespace {

// The child's wait status, killing it once the limit has passed.
int wait_within(pid_t pid, int time_limit_seconds) {
    int status = 0;
    if (time_limit_seconds <= 0) {
        waitpid(pid, &status, 0);
        return status;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds);
    // WNOHANG makes waitpid return 0 while the child runs; any other result ends the polling, with
    // status filled in when the child was reaped.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be reaped, and this wait replaces status with the
            // signal that ended it.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

}  // namespace

run_result run_binary(const char* binary, const std::vector<std::string>& args, const std::filesystem::path& dir,
                      int time_limit_seconds) {
    std::vector<char*> argv{const_cast<char*>(binary)};
    // The pointers borrow from args, which must stay unchanged until the spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    run_result r;
    // If the spawn fails, the code stays -1.
    if (posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ) == 0) {
        int status = wait_within(pid, time_limit_seconds);
        // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

}  // namespace cyc_test
