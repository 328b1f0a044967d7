/*
 * Helpers that bring a mod test to a known start, each usable without the others. One writes the
 * mod's global settings, paths and counters back, one empties the recorded game options before an
 * in-process run, and one boots a program and then overwrites sixteen bytes of its CHR RAM.
 */
#include "mod_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cyc/machine/machine.h"
#include "cyc/runtime/mods.h"
#include "mod/frame.h"
#include "mod/game_mod.h"
#include "support/program_run.h"
#include "support/run_in_process.h"

namespace ombrel_test {

// Found by a meet-in-the-middle search over the last bytes.
const std::array<uint8_t, 16> FLIGHT_TILE = {0x66, 0x6C, 0x69, 0x67, 0x68, 0x74, 0x20, 0x73,
                                             0x74, 0x61, 0x67, 0x02, 0x34, 0xBF, 0xCB, 0x2A};
const std::array<uint8_t, 16> GROUND_TILE = {0x67, 0x72, 0x6F, 0x75, 0x6E, 0x64, 0x20, 0x73,
                                             0x74, 0x61, 0x67, 0x06, 0x56, 0x68, 0x1A, 0xB8};

void reset_mod_state() {
    ombrel_enhanced_graphics = 1;
    ombrel_background_artwork = 1;
    ombrel_water_motion = 0;
    ombrel_no_damage = 0;
    ombrel_infinite_lives = 0;
    ombrel_benchmark_renders = 0;
    ombrel_shot_path[0] = '\0';
    ombrel_shot_frame = 301;
    ombrel_lines_path[0] = '\0';
    ombrel_frame_count = 0;
    std::memset(ombrel_key_latch, 0, sizeof ombrel_key_latch);
}

cyc_test::run_result run_runner(const std::vector<std::string>& args) {
    cyc_game_option_args.clear();
    return cyc_test::run_in_process(args);
}

// A failed ASSERT returns from this helper alone, so the calling test carries on unless it checks
// for the fatal failure itself.
void boot_with_tile(const std::array<uint8_t, 16>& tile) {
    ASSERT_TRUE(cyc_test::start_program("terrain_grace"));
    size_t size = 0;
    uint8_t* chr = cyc_chr_ram_region(&size);
    // The tile fills 0x40 to 0x4F, so the region must hold at least 0x50 bytes.
    ASSERT_GE(size, 0x50u);
    std::memcpy(chr + 0x40, tile.data(), tile.size());
}

}  // namespace ombrel_test
