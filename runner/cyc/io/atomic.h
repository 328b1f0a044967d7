// The one rule for every file the runner and its tools write.
//
// A target is written only when it is a regular file, or does not exist yet
// in a folder that does. A symbolic link is followed to the file it names
// (the link stays a link); an existing file that nobody may write is left
// alone. The target itself is never opened for writing: the data goes into
// a new temporary in the target's folder, "<target>.tmp-<pid>-<n>" (the
// name shortened when it would exceed the file-name limit), created
// exclusively (a name in use, such as another run's leftover, is skipped for
// the next n), given the existing target's permission bits, flushed to the
// device and renamed over the target. Any failure before the rename, a write
// or close error included, removes the temporary, so the previous file stays
// whole and no temporary is left behind.
//
// Whether a path is an input of the same run is the caller's question:
// cyc_paths_differ answers it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr unsigned CYC_ATOMIC_ATTEMPTS = 100;

// An output being written: an open temporary that becomes the target when
// committed. Destroying one that was not committed discards it.
struct cyc_output {
    FILE* file = nullptr;   // null: nothing open
    std::string temporary;  // the open temporary's path
    std::string target;     // where it goes: the given path with links followed

    cyc_output() = default;
    cyc_output(const cyc_output&) = delete;
    cyc_output& operator=(const cyc_output&) = delete;
    ~cyc_output();
};

// Empty when the path may be written as above; otherwise why not ("not a
// regular file", "no such folder", "read-only", or the system's text).
std::string cyc_write_refusal(const char* path);

// Opens the temporary for the path; false with the reason when the path is
// refused or the temporary cannot be made.
bool cyc_output_open(cyc_output* out, const char* path, std::string* reason);
// Flushes, closes and renames the temporary over the target; false (with
// the temporary removed and the target as it was) when any step fails.
bool cyc_output_commit(cyc_output* out);
// Closes and removes the temporary; the target stays as it was.
void cyc_output_discard(cyc_output* out);

// The whole data at once, through an output. True when the target now holds
// exactly the data.
bool cyc_write_atomic(const char* target, const uint8_t* data, size_t size);

// True when either path is null or they name different files; false when
// they name one file, or when that cannot be told. A path whose file does
// not exist yet differs from any existing file.
bool cyc_paths_differ(const char* a, const char* b);
