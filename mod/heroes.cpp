// Phase 3: up to two heroes, found with the scene's hero recogniser on one
// working copy of the OAM. A hero is listed and its sprites claimed only
// when the art its variant needs is loaded; the special form is kept apart
// and never claimed.
#include <cstring>

#include "assets.h"
#include "match_cells.h"
#include "picture_source.h"
#include "recognisers.h"
#include "recognition.h"
#include "sprite_lists.h"

namespace {

const ombrel_image& hero_art(const ombrel_match& m) {
    if (!ombrel_scene_ground) return ombrel_art_hero_sheets[m.variant];
    if (m.variant >= 8) return ombrel_art_jump;
    if (m.variant >= 5) return ombrel_art_walk;
    if (m.variant >= 3) return ombrel_art_grounded_cutout;
    return ombrel_art_ground;
}

// False when the search must end: the hero's art is missing.
bool take(uint8_t* oam, const ombrel_match& m) {
    if (m.pose == OMBREL_HERO_SPECIAL_POSE) {
        ombrel_special_hero = 1;
        ombrel_hide_group(oam, m.claimed, ombrel_special_claimed);
        return true;
    }
    if (!hero_art(m).rgba) return false;
    ombrel_heroes[ombrel_hero_count++] = m;
    ombrel_hide_group(oam, m.claimed, ombrel_claimed);
    return true;
}

}  // namespace

void ombrel_find_heroes(bool flight) {
    if (!ombrel_scene_ground && !flight) return;
    uint8_t oam[OMBREL_OAM_BYTES];
    std::memcpy(oam, ombrel_picture.oam(), OMBREL_OAM_BYTES);
    ombrel_recogniser match = ombrel_scene_ground ? ombrel_match_hero_ground : ombrel_match_hero_flight;
    for (int call = 0; call < 2; call++) {
        ombrel_match m;
        if (!match(oam, &m) || !take(oam, m)) break;
    }
    if (ombrel_hero_count == 2 &&
        ombrel_lowest_sprite(ombrel_heroes[1].claimed) < ombrel_lowest_sprite(ombrel_heroes[0].claimed)) {
        ombrel_match first = ombrel_heroes[0];
        ombrel_heroes[0] = ombrel_heroes[1];
        ombrel_heroes[1] = first;
    }
}
