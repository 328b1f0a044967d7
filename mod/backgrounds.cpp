#include "backgrounds.h"

#include "cyc/machine/machine.h"
#include "flight_stage.h"
#include "game_mod.h"
#include "ground_stages.h"
#include "late_stages.h"
#include "pictures.h"
#include "picture_source.h"
#include "title.h"

// Each step has its own gate (its scene, its artwork, the fingerprints of
// the tiles it expects); one that fails leaves the picture as it is.
void ombrel_replace_backgrounds(bool flight) {
    if (ombrel_scene_ground) {
        ombrel_draw_cavern(ombrel_cavern_prints);
        ombrel_draw_temple(ombrel_temple_prints);
        ombrel_draw_bonus_bricks();
    }
    uint64_t cycles = cyc_cycles();
    if (flight) {
        ombrel_draw_flight_stage(ombrel_flight_prints, ombrel_water_phase_at(cycles, ombrel_water_motion == 1));
        ombrel_draw_gateway(ombrel_gateway_prints);
    }
    ombrel_draw_arena(ombrel_arena_prints, ombrel_picture.oam(), cycles);
    if (ombrel_scene_ground) ombrel_draw_boss_backdrop(ombrel_boss_screen_prints);
    bool backdrop = ombrel_draw_title_backdrop();
    ombrel_draw_background_text(backdrop);
}
