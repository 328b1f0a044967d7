// The stage screen of the enhanced picture's end-to-end test and benchmark:
// made-up artwork written to an assets folder, and the pattern memory of the
// project's stage program (ombrel_stage) given the tiles, and so the
// fingerprints, of a flight or a ground stage.
#pragma once
#include <filesystem>

namespace ombrel_test {

// Writes the artwork to base/assets and loads it as the set, which the
// present's own load then leaves alone.
void stage_artwork(const std::filesystem::path& base);
// After cyc_test::start_program("ombrel_stage"): the tiles both stages
// share (a letter, two status digits, the sprites), then those of one.
void stage_common_tiles();
void stage_flight_tiles();
void stage_ground_tiles();

}  // namespace ombrel_test
