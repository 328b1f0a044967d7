// What recognition finds in a frame's sprites: the heroes and the object
// lists, each with its count, that the artwork layers and backgrounds read
// later in the same present. Counts are reset by their step in every
// enhanced call, before the step's gate is tested; records beyond a count
// are left over from earlier calls and never read.
#pragma once
#include <cstdint>

#include "pictures.h"

// One recognised sprite group. Cleared before a recogniser writes it.
struct ombrel_match {
    int32_t variant;  // form, shape or art sheet
    int32_t x;        // reference column in the 256-pixel picture
    int32_t y;        // reference top line (OAM Y + 1)
    int32_t player;   // per recogniser; heroes: the palette pass, 0 or 1
    int32_t pose;     // animation frame; 8: a hero's special form
    uint8_t flag;     // 1: matched mirrored or flipped
    uint8_t claimed[OMBREL_SPRITES];  // the group's sprites
};

struct ombrel_small_object {
    int32_t x, y;
    int32_t frame;         // frame or kind
    int32_t first_sprite;  // lowest OAM index: the drawing priority
};

constexpr int OMBREL_HERO_SPECIAL_POSE = 8;

extern ombrel_match ombrel_heroes[2];
extern int32_t ombrel_hero_count;
extern uint8_t ombrel_special_hero;                      // 1: a special form was found
extern uint8_t ombrel_special_claimed[OMBREL_SPRITES];  // its sprites

#define OMBREL_OBJECT_LISTS(X)                                     \
    X(ombrel_match, ombrel_treasures, ombrel_treasure_count, 32)  \
    X(ombrel_match, ombrel_flying_masks, ombrel_flying_mask_count, 24) \
    X(ombrel_small_object, ombrel_orbs, ombrel_orb_count, 16)      \
    X(ombrel_small_object, ombrel_bolts, ombrel_bolt_count, 32)    \
    X(ombrel_match, ombrel_wyverns, ombrel_wyvern_count, 8)        \
    X(ombrel_match, ombrel_pods, ombrel_pod_count, 24)             \
    X(ombrel_small_object, ombrel_shots, ombrel_shot_count, 64)    \
    X(ombrel_match, ombrel_guardians, ombrel_guardian_count, 24)   \
    X(ombrel_match, ombrel_green_orbs, ombrel_green_orb_count, 32) \
    X(ombrel_match, ombrel_spring_jumpers, ombrel_spring_jumper_count, 24) \
    X(ombrel_match, ombrel_serpents, ombrel_serpent_count, 24)     \
    X(ombrel_match, ombrel_bursts, ombrel_burst_count, 32)         \
    X(ombrel_match, ombrel_blue_orbs, ombrel_blue_orb_count, 32)   \
    X(ombrel_match, ombrel_flashes, ombrel_flash_count, 32)        \
    X(ombrel_match, ombrel_swirls, ombrel_swirl_count, 64)         \
    X(ombrel_match, ombrel_death_halos, ombrel_death_halo_count, 32) \
    X(ombrel_match, ombrel_chamber_eyes_list, ombrel_chamber_eyes_count, 32) \
    X(ombrel_match, ombrel_turrets, ombrel_turret_count, 32)       \
    X(ombrel_match, ombrel_flight_flashes, ombrel_flight_flash_count, 32) \
    X(ombrel_match, ombrel_guardian_darts, ombrel_guardian_dart_count, 32) \
    X(ombrel_match, ombrel_dragon_bosses, ombrel_dragon_boss_count, 2) \
    X(ombrel_match, ombrel_boss_cannons, ombrel_boss_cannon_count, 8) \
    X(ombrel_match, ombrel_boss_glows, ombrel_boss_glow_count, 64)

#define OMBREL_DECLARE_LIST(type, list, count, capacity) \
    constexpr int32_t list##_capacity = capacity;         \
    extern type list[capacity];                           \
    extern int32_t count;
OMBREL_OBJECT_LISTS(OMBREL_DECLARE_LIST)
#undef OMBREL_DECLARE_LIST

constexpr int32_t OMBREL_LATE_GUARDIAN_LIMIT = 12;
extern int32_t ombrel_late_guardian_count;  // groups found; no records
extern uint8_t ombrel_text_sprites[OMBREL_SPRITES];  // 1: a status-text glyph

// Per chamber-eyes form: the opaque box of its art cell, inclusive, in
// picture pixels relative to the record.
struct ombrel_eye_box {
    int32_t left, top, right, bottom;
};
extern ombrel_eye_box ombrel_chamber_eye_boxes[5];

// Any object the stock layer must take out of the console picture: every
// count but those of the spring jumpers, the serpents and the guardian
// darts.
bool ombrel_objects_found();
