// The presentation benchmark over the project's stage program: the game
// mod's present (snapshot, recognition, Scale2x with the scene's colours,
// the replacement backgrounds and the artwork layers) timed on a flight
// and a ground stage, with background artwork on and off.
//   stage_present_bench [renders]   (default 500)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mod/compose.h"
#include "mod/game_mod.h"
#include "stage_scene.h"
#include "support/program_run.h"

namespace {

using stage_tiles = void (*)();

double ms_per_present(stage_tiles tiles, int renders) {
    cyc_test::start_program("ombrel_stage");
    ombrel_test::stage_common_tiles();
    tiles();
    cyc_test::run_frames(8);
    int width = 0, height = 0;
    ombrel_present(nullptr, &width, &height);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < renders; i++) ombrel_present(nullptr, &width, &height);
    std::chrono::duration<double, std::milli> span = std::chrono::steady_clock::now() - t0;
    return span.count() / renders;
}

}  // namespace

int main(int argc, char** argv) {
    int renders = argc > 1 ? std::atoi(argv[1]) : 500;
    if (renders <= 0) renders = 500;
    std::filesystem::path base = std::filesystem::temp_directory_path() / "present_bench";
    std::filesystem::create_directories(base);
    ombrel_test::stage_artwork(base);
    ombrel_enhanced_graphics = 1;
    struct scene {
        const char* name;
        stage_tiles tiles;
    };
    for (scene s : {scene{"flight", ombrel_test::stage_flight_tiles}, scene{"ground", ombrel_test::stage_ground_tiles}})
        for (int background : {1, 0}) {
            ombrel_background_artwork = uint8_t(background);
            std::printf("%s stage, background artwork %s: %.3f ms per present\n", s.name, background ? "on " : "off",
                        ms_per_present(s.tiles, renders));
        }
    std::filesystem::remove_all(base);
    return 0;
}
