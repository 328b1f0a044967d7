/*
 * Supplies the picture to show and tells flight from ground stages. Both scene tests hash the same
 * 16 live pattern bytes and differ only in the expected value, so their answer changes as soon as
 * the game loads other graphics there.
 */
#include "compose.h"

#include "assets.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/picture.h"
#include "cyc/state/hash.h"
#include "game_mod.h"

namespace {

constexpr uint16_t PROBE_TILE = 0x0040;  // tile 4 of the table at $0000
constexpr int PROBE_BYTES = 16;

}  // namespace

const uint32_t* ombrel_present(void*, int* width, int* height) {
    const uint32_t* frame = cyc_frame_argb();
    *width = 256;
    *height = 240;
    if (ombrel_enhanced_graphics != 1) return frame;
    // Only the enhanced setting reaches this call, so with it off no artwork is loaded from here.
    ombrel_assets_load();
    return frame;
}

bool ombrel_chr_probe_matches(uint32_t expected) {
    uint8_t bytes[PROBE_BYTES];
    for (int i = 0; i < PROBE_BYTES; i++) bytes[i] = cyc_picture_chr_byte(uint16_t(PROBE_TILE + i));
    return cyc_fnv1a32(bytes, PROBE_BYTES) == expected;
}

bool ombrel_scene_is_flight() { return ombrel_chr_probe_matches(OMBREL_FLIGHT_TILE); }
bool ombrel_scene_is_ground() { return ombrel_chr_probe_matches(OMBREL_GROUND_TILE); }
