// Phases 3 and 4 of the present: which of the frame's sprites the
// compositor replaces by artwork. Phase 3 finds up to two heroes, phase 4
// runs the object steps in their fixed order; each step is switched on by
// its scene, its artwork and the fingerprints of the tiles it expects, fills
// its list (sprite_lists.h) and claims the sprites it used, which later
// steps then leave alone.
#pragma once
#include <cstdint>

// The fingerprints of tiles 128 on of the pattern table at $0000 while the
// dragon boss, and while the boss cannons, are loaded.
constexpr int OMBREL_DRAGON_TILES = 60, OMBREL_CANNON_TILES = 32;
extern const uint32_t ombrel_dragon_fingerprints[OMBREL_DRAGON_TILES];
extern const uint32_t ombrel_cannon_fingerprints[OMBREL_CANNON_TILES];

// Clears the hero list, the claims and the special form (phase 2).
void ombrel_reset_recognition();
void ombrel_find_heroes(bool flight);
void ombrel_find_objects(bool flight);
// A hero or any counted object was found, or the scene is a ground stage.
bool ombrel_sprite_redraw_needed();
