// Time of one enhanced present (the game mod's 512 x 480 picture) at the
// 16:9 view, on one core, over the terrain-grace program's frame with the
// stage tile of a flight and of a ground stage put in its pattern memory,
// and every artwork image given as a small opaque picture so that no step
// is switched off for want of its art.
// Usage: present_bench [presents] [flight|ground|other]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/present.h"
#include "mod/assets.h"
#include "mod/compose.h"
#include "mod/game_mod.h"
#include "mod/fingerprint.h"

namespace {

void give_every_image() {
    const char* name;
    ombrel_image* image;
    ombrel_assets_loaded = 1;
    for (int i = 0; ombrel_asset_entry(i, &name, &image); i++) {
        image->rgba = static_cast<uint8_t*>(std::malloc(16 * 16 * 4));
        std::memset(image->rgba, 0xFF, 16 * 16 * 4);
        image->width = image->height = 16;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int presents = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::ifstream in(CYC_PROGRAMS_DIR "/terrain_grace.nes", std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!cyc_cart_load_ines(image.data(), image.size())) {
        std::fprintf(stderr, "cannot load " CYC_PROGRAMS_DIR "/terrain_grace.nes\n");
        return 2;
    }
    cyc_power_on(0);
    cyc_runner_reset();
    for (int i = 0; i < 30; i++) cyc_run_frame();
    give_every_image();
    cyc_view_set_mode(1);
    ombrel_enhanced_graphics = 1;
    size_t size = 0;
    uint8_t* chr = cyc_chr_ram_region(&size);
    const struct {
        const char* name;
        uint32_t tile;
    } scenes[] = {{"flight", OMBREL_FLIGHT_TILE}, {"ground", OMBREL_GROUND_TILE}, {"other", 0}};
    for (const auto& s : scenes) {
        if (argc > 2 && std::strcmp(argv[2], s.name) != 0) continue;
        ombrel_test::tile_bytes tile = ombrel_test::tile_with_hash(s.tile);
        std::memcpy(chr + 0x40, tile.data(), tile.size());
        int w, h;
        ombrel_present(nullptr, &w, &h);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < presents; i++) ombrel_present(nullptr, &w, &h);
        double s_total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-7s %dx%d, view width %d: %.3f ms per present (%d presents)\n", s.name, w, h, cyc_view_width(),
                    1000.0 * s_total / presents, presents);
    }
    return 0;
}
