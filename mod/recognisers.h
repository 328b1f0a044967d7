// The sprite-group recognisers: each looks at a working copy of the OAM
// (a sprite hidden by the caller has Y 255 and never qualifies) and
// writes at most one group per call, true when it found one. The record is
// cleared first and stays all zero on false. Pure functions of the copy
// and their constant tables.
#pragma once
#include <cstdint>

#include "sprite_lists.h"

// A template row: a sprite with this tile and attribute lies dx columns
// right of and dy lines below the group's origin.
struct ombrel_sprite_template {
    int32_t dx, dy;
    uint8_t tile, attribute;
};

using ombrel_recogniser = bool (*)(const uint8_t* oam, ombrel_match* out);

bool ombrel_match_hero_flight(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_hero_ground(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_wyvern(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_pod(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_guardian(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_green_orb(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_blue_orb(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_flash(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_swirl(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_death_halo(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_chamber_eyes(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_turret(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_flight_flash(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_serpent(const uint8_t* oam, ombrel_match* out);
bool ombrel_match_burst(const uint8_t* oam, ombrel_match* out);
