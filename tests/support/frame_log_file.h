// An independent reader of CYCFRAME frame-log files, written from the file
// format alone, for tests that check what the runner wrote.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cyc_test {

struct frame_record {
    uint32_t frame = 0;
    uint64_t cycles = 0;
    uint32_t sizes[6] = {};  // RAM, CIRAM, work RAM, CHR RAM, picture, disk audio
    size_t bytes = 0;        // the whole record, header included
    std::vector<uint8_t> palette, oam, ram, ciram, wram, chr_ram, disk_audio;
    std::vector<uint16_t> picture;  // 256 x 240
};

struct frame_log {
    uint32_t version = 0;
    std::vector<frame_record> records;
    std::string error;  // empty when the whole file was read
};

frame_log read_frame_log(const std::filesystem::path& path);

// The printable text of a nametable in CIRAM (tile numbers as ASCII), rows
// joined with newlines, trailing blanks and empty rows left out.
std::string nametable_text(const std::vector<uint8_t>& ciram);

}  // namespace cyc_test
