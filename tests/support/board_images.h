// Images that keep a board busy, one for every board number the loader
// takes: every 8 KB bank runs a loop that writes the usual registers of
// the board families ($8000, $8001, $A000, $C000, $E001, $6000, $5000,
// $4100) with a rising value and turns rendering on and off, so the PPU
// fetches through the board too. The unit tests and the fuzz targets share
// them.
#pragma once
#include <cstdint>
#include <vector>

namespace cyc_test {

struct board_image {
    unsigned mapper;
    std::vector<uint8_t> bytes;
};

// An iNES image with the loop at the start of every 8 KB bank and every
// vector pointing at $E000, so whichever bank is mapped last runs it.
std::vector<uint8_t> register_loop_image(unsigned mapper, uint32_t prg, uint32_t chr, bool battery);
// For each board number 0-255 the loader takes, the first of a few PRG and
// CHR sizes it takes (the last one tried stays loaded).
std::vector<board_image> board_images();

}  // namespace cyc_test
