#include "backgrounds.h"

#include "title.h"

namespace {

// Steps still to be drawn; each leaves the scaled picture as it is.
void ground_stage_steps() {}
void flight_stage_steps() {}
void gateway_step() {}
void arena_and_boss_backdrop() {}
void background_text(bool) {}

}  // namespace

void ombrel_replace_backgrounds(bool flight) {
    ground_stage_steps();
    if (flight) flight_stage_steps();
    gateway_step();
    arena_and_boss_backdrop();
    bool backdrop = ombrel_draw_title_backdrop();
    background_text(backdrop);
}
