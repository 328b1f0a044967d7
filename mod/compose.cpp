#include "compose.h"

#include "assets.h"
#include "backgrounds.h"
#include "cyc/state/hash.h"
#include "game_mod.h"
#include "layers.h"
#include "picture_source.h"
#include "pictures.h"
#include "recognition.h"
#include "scale.h"
#include "snapshot.h"
#include "stock_layer.h"
#include "title.h"

namespace {

constexpr uint16_t PROBE_TILE = 0x0040;  // tile 4 of the table at $0000
constexpr int PROBE_BYTES = 16;

}  // namespace

const uint32_t* ombrel_present(void*, int* width, int* height) {
    const uint32_t* frame = ombrel_picture.frame_argb();
    if (ombrel_enhanced_graphics != 1) {
        *width = OMBREL_PIC_W;
        *height = OMBREL_PIC_H;
        return frame;
    }
    ombrel_take_snapshot();
    ombrel_assets_load();
    bool flight = ombrel_scene_is_flight();
    ombrel_reset_recognition();
    ombrel_scene_ground = ombrel_scene_is_ground();
    ombrel_find_heroes(flight);
    ombrel_find_objects(flight);
    ombrel_build_stock_layer(frame, ombrel_sprite_redraw_needed());
    ombrel_scale_picture(flight);
    ombrel_mark_sprite_proximity();
    if (ombrel_background_artwork == 1) ombrel_replace_backgrounds(flight);
    ombrel_draw_layers();
    ombrel_draw_title_screen();
    *width = OMBREL_CANVAS_W;
    *height = OMBREL_CANVAS_H;
    return ombrel_canvas;
}

bool ombrel_chr_probe_matches(uint32_t expected) {
    uint8_t bytes[PROBE_BYTES];
    for (int i = 0; i < PROBE_BYTES; i++) bytes[i] = ombrel_picture.chr_byte(uint16_t(PROBE_TILE + i));
    return cyc_fnv1a32(bytes, PROBE_BYTES) == expected;
}

bool ombrel_scene_is_flight() { return ombrel_chr_probe_matches(OMBREL_FLIGHT_TILE); }
bool ombrel_scene_is_ground() { return ombrel_chr_probe_matches(OMBREL_GROUND_TILE); }
