// Runs a test ROM frame by frame through the machine API and reads the
// result it reports: blargg's $6000 protocol, or the text it printed into
// the nametable when the board has no work RAM at $6000.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cyc_test {

struct rom_result {
    bool loaded = false;
    bool finished = false;  // the ROM reported a final code (or stable screen text)
    int code = -1;          // $6000 result code; -1 when none was reported
    std::string text;       // $6004 text, or the nametable text
    int frames = 0;
};

// Loads the image (giving a mapper-0 image 8 KB of work RAM so that the
// $6000 protocol has somewhere to live), powers on at the alignment and runs
// until the ROM reports or max_frames pass.
rom_result run_blargg(const std::filesystem::path& image, int max_frames, int align = 0);

// The printable text of the first nametable, rows joined with newlines.
std::string nametable_text();

}  // namespace cyc_test
