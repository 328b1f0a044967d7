// The one rule for every file the runner and its tools read: a regular file
// of bounded size, opened without blocking. Anything else (a folder, a pipe,
// a device, a file over the bound) is refused before a byte is read, so no
// input can hang a run or fill its memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class cyc_read_status : uint8_t {
    ok,
    missing,  // the path names nothing (a caller may treat that as empty)
    refused,  // anything else, with the reason
};

// Reads the whole file into `out` (cleared first, and left empty unless the
// result is ok). The reason is "not a regular file", "larger than N bytes",
// "not enough memory" or the system's text for the error.
cyc_read_status cyc_read_file(const char* path, uint64_t limit, std::vector<uint8_t>* out, std::string* reason);
cyc_read_status cyc_read_file(const char* path, uint64_t limit, std::string* out, std::string* reason);

// Walks text in the pieces a line reader with room for `max` characters
// gives: each piece ends after its newline or at `max` characters, so the
// rest of a longer line comes as pieces of its own. `take` gets each piece
// as a NUL-terminated string and returns false to stop the walk; the result
// is false when it did.
template <size_t max, typename Take>
bool cyc_text_pieces(const char* text, size_t size, Take take) {
    char piece[max + 1];
    for (size_t at = 0; at < size;) {
        size_t n = 0;
        while (n < max && at + n < size && text[at + n] != '\n') n++;
        if (n < max && at + n < size) n++;  // the newline ends the piece
        for (size_t i = 0; i < n; i++) piece[i] = text[at + i];
        piece[n] = '\0';
        at += n;
        if (!take(piece)) return false;
    }
    return true;
}
