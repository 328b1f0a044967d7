// What the mod's tests share: the mod's state put back to its values at
// process start (the mod itself never resets it), the game mod's part of
// an in-process runner start, and pattern bytes that the scene tests take
// for a stage.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace ombrel_test {

void reset_mod_state();

// cyc_runner_main in this process, after clearing the game options a
// previous run recorded.
cyc_test::run_result run_runner(const std::vector<std::string>& args);

// Sixteen bytes that hash to the flight and ground fingerprints.
extern const std::array<uint8_t, 16> FLIGHT_TILE, GROUND_TILE;

// Boots the terrain_grace program (CHR RAM) and puts the tile at PPU $0040.
void boot_with_tile(const std::array<uint8_t, 16>& tile);

}  // namespace ombrel_test
