/*
 * Defines the globals that hold a frame's recognition results, expanding the header's list table
 * so that each array and its count match their declarations, and tests whether any of the counts
 * that matter to the stock picture is non-zero.
 */
#include "sprite_lists.h"

ombrel_match ombrel_heroes[2];
int32_t ombrel_hero_count;
uint8_t ombrel_special_hero;
uint8_t ombrel_special_claimed[OMBREL_SPRITES];

#define OMBREL_DEFINE_LIST(type, list, count, capacity) \
    type list[capacity];                                 \
    int32_t count;
OMBREL_OBJECT_LISTS(OMBREL_DEFINE_LIST)
#undef OMBREL_DEFINE_LIST

int32_t ombrel_late_guardian_count;
uint8_t ombrel_text_sprites[OMBREL_SPRITES];
ombrel_eye_box ombrel_chamber_eye_boxes[5];

bool ombrel_objects_found() {
    const int32_t* counts[] = {&ombrel_treasure_count,     &ombrel_flying_mask_count, &ombrel_orb_count,
                               &ombrel_bolt_count,         &ombrel_wyvern_count,      &ombrel_pod_count,
                               &ombrel_shot_count,         &ombrel_guardian_count,    &ombrel_green_orb_count,
                               &ombrel_burst_count,        &ombrel_blue_orb_count,    &ombrel_flash_count,
                               &ombrel_swirl_count,        &ombrel_death_halo_count,  &ombrel_chamber_eyes_count,
                               &ombrel_turret_count,       &ombrel_flight_flash_count, &ombrel_late_guardian_count,
                               &ombrel_dragon_boss_count,  &ombrel_boss_cannon_count, &ombrel_boss_glow_count};
    // The header table has 23 lists; three are left out and the late guardian count, which has no
    // records, is added, giving 21. The check covers only the length of this array, so a new list
    // has to be entered here by hand.
    static_assert(sizeof counts / sizeof counts[0] == 21);
    for (const int32_t* c : counts)
        if (*c != 0) return true;
    return false;
}
