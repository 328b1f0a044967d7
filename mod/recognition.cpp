/*
 * Clears recognition's results before a new search, and afterwards tells from them whether the
 * sprite layer must be drawn again.
 */
#include "recognition.h"

#include <cstring>

#include "sprite_lists.h"

void ombrel_reset_recognition() {
    ombrel_hero_count = 0;
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    std::memset(ombrel_special_claimed, 0, sizeof ombrel_special_claimed);
    ombrel_special_hero = 0;
}

bool ombrel_sprite_redraw_needed() {
    return ombrel_objects_found() || ombrel_hero_count > 0 || ombrel_special_hero || ombrel_scene_ground == 1;
}
