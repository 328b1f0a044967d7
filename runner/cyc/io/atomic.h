// Replacing files the user keeps, and telling whether two paths name one
// file.
//
// cyc_write_atomic never opens the target for writing. The data goes into a
// new temporary in the target's folder, "<target>.tmp-<pid>-<n>", created
// exclusively (a name in use, such as another run's leftover, is skipped for
// the next n), flushed to the device and renamed over the target. Any
// failure before the rename removes the temporary, so the previous file
// stays whole and no temporary is left behind.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr unsigned CYC_ATOMIC_ATTEMPTS = 100;

// True when the target now holds exactly the data.
bool cyc_write_atomic(const char* target, const uint8_t* data, size_t size);

// True when either path is null or they name different files; false when
// they name one file, or when that cannot be told. A path whose file does
// not exist yet differs from any existing file.
bool cyc_paths_differ(const char* a, const char* b);
