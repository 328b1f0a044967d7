// Phase 4: the object steps in their fixed order. Each is switched on by
// its scene, its artwork and the fingerprints of the tiles it expects; a
// loop step calls its recogniser on a fresh working copy of the OAM with
// the claimed sprites hidden, an inline step (inline_objects.h) reads the
// frame's OAM itself. Every list's count is cleared first, so a step whose
// gate fails leaves its list empty.
#include <cstring>

#include "assets.h"
#include "cyc/state/hash.h"
#include "inline_objects.h"
#include "match_cells.h"
#include "picture_source.h"
#include "recognisers.h"
#include "recognition.h"
#include "snapshot.h"
#include "sprite_lists.h"

namespace {

// An image with a null pixel pointer is absent. Its step is then skipped before any sprite is
// claimed, so those sprites remain free for later steps.
bool present(const ombrel_image& art) { return art.rgba != nullptr; }

// Fingerprints the steps test, first tile and values in tile order.
constexpr uint32_t SWIRL_32_33[] = {0x0F6B0CC9, 0xCC9A0FC9};
constexpr uint32_t EYES_251[] = {0xB400CAC7, 0xF9457C65, 0x92A839AE, 0xAF773048, 0xA23E2768};
constexpr uint32_t EYES_192[] = {0xD74A8658, 0x2A0C1497, 0x28BBE88C, 0x13ACE54E, 0x0B5D2D72};
constexpr uint32_t TURRET_198[] = {0xCDC9F362, 0xD1CCF686, 0x41195292, 0x0C4D4891};
constexpr uint32_t SERPENT_180[] = {0x78DE952B, 0x0259FA8E};
constexpr uint32_t BURST_123[] = {0xFBA2E4B5, 0x5344A9A5, 0x90842621, 0x9813D9C5, 0x8EFFE53A};
constexpr uint32_t POD_133[] = {0x03FF9A34, 0xE7E19A81, 0x4536FCA4, 0xB10923D9};
constexpr uint32_t POD_137[] = {0x43D709FC, 0x4BB72145, 0x1AC2E01E, 0xEB77DB65};
constexpr uint32_t SPINDLE_131[] = {0xC3007970, 0x1D9C4B96};
constexpr uint32_t FLYING_MASK_151[] = {0xFC20EC48, 0x9424194E, 0xCF9C2475, 0xAAB1F86D, 0x0795A185, 0x6CE52A98};
constexpr uint32_t LATE_GUARDIAN_55[] = {0x731C8A0D, 0x4395DCFD, 0x9ACA9543, 0x7536205C, 0xC216C30A};

}  // namespace

const uint32_t ombrel_dragon_fingerprints[OMBREL_DRAGON_TILES] = {
    0x9E890631, 0x6070979D, 0x08498D95, 0xAA4F2BF3, 0x32443095, 0xA049C26D, 0x89CB97C0, 0xECDCC3BD, 0x4F16E3D5,
    0x1D9DFF60, 0x91BF27B3, 0xD94208FD, 0xB704A9B7, 0xF4E95EE0, 0x53C818CA, 0x44B9F69F, 0x34A92A3E, 0x853817EF,
    0x8F2ADC32, 0x3CCBDB65, 0x23A5E09B, 0x529A2F53, 0x6491A84D, 0xE524716B, 0x440273A7, 0x5DD32F60, 0x19FEE385,
    0x42B9F2CD, 0x856472D5, 0xC79548BC, 0x25F2CE66, 0x7694FB24, 0x176DE742, 0xA8032A9F, 0xDFD26229, 0xED61BF43,
    0x268CE99A, 0xB4A4F27C, 0x46556ABD, 0x7FC29E11, 0x0C6074D3, 0xA756F55E, 0x19745E41, 0x6FF914B2, 0x6E43580D,
    0x42E7E474, 0x9046F1D2, 0x88AC8C05, 0x17754EA9, 0xD89324DD, 0xEDCFAA00, 0xEEADF7CD, 0x88AEFDED, 0x64CFE58D,
    0xCB861444, 0x0BAAB81F, 0x02230AEC, 0xA9C28A69, 0x59DDCB24, 0x27A47CBD};
// Tested from tile 128 like the dragon's. The first values differ, so the two boss steps cannot
// both pass in one frame. Tiles 144 and 151 share 0x858727EB; both entries are needed to keep the
// later ones in place.
const uint32_t ombrel_cannon_fingerprints[OMBREL_CANNON_TILES] = {
    0x04DDA6B9, 0x7388DD3A, 0x9E030F7E, 0x439FE629, 0x5A6367EA, 0xB83B3E85, 0xA138C87A, 0xB780052B,
    0x41EDB0B6, 0xE36308DF, 0x9E0D4A68, 0x727DFF35, 0xE266BED9, 0x91090B4C, 0x45559CCB, 0x78D6A3B1,
    0x858727EB, 0x77A179FD, 0xF002BAAB, 0xC4371140, 0x011DC19B, 0xDE6A0828, 0xFA572B47, 0x858727EB,
    0xF21C8753, 0x5CD3E7AB, 0xEC1732F1, 0x3C0E654B, 0x93BE27FD, 0xD575542B, 0x38ECE4EB, 0x9394AE01};

namespace {

constexpr uint32_t TREASURE_TABLE = 0x357A966F;  // FNV-1a-32 of pattern bytes $1000-$17FF

bool treasure_table_matches() { return cyc_fnv1a32(ombrel_ppu_snapshot.chr + 0x1000, 0x800) == TREASURE_TABLE; }

template <size_t N>
bool tiles_are(int first, const uint32_t (&values)[N]) {
    return ombrel_fingerprints_match(first, values, int(N));
}

// The 16 pattern bytes of tile 95 are all 0x3C.
bool flash_tile_solid() {
    // Tile 95 starts at 95 * 16 = 1520, which is 0x5F0, in the lower pattern table.
    for (int i = 0; i < 16; i++)
        if (ombrel_ppu_snapshot.chr[0x5F0 + i] != 0x3C) return false;
    return true;
}

// Works on a copy because the loop steps hide sprites as they go, while the inline steps read the
// frame's own OAM. Whatever ombrel_claimed already marks is hidden, so the earlier of two loop
// steps that fit the same sprite gets it.
void fresh_copy(uint8_t* oam) {
    std::memcpy(oam, ombrel_picture.oam(), OMBREL_OAM_BYTES);
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (ombrel_claimed[i]) oam[4 * i] = OMBREL_HIDDEN_Y;
}

// What a loop step does with a result: false hides its sprites only.
using result_rule = bool (*)(const uint8_t* oam, ombrel_match* m);

bool keep_all(const uint8_t*, ombrel_match*) { return true; }

// Calls the recogniser until it finds nothing, the calls reach `calls` or
// the list is full.
void loop_step(ombrel_recogniser match, ombrel_match* list, int32_t* count, int capacity, int calls,
               result_rule rule = keep_all) {
    uint8_t oam[OMBREL_OAM_BYTES];
    fresh_copy(oam);
    // A call counts against `calls` even when the rule rejects its result, so rejected groups can
    // use up the budget before the list is full.
    for (int n = 0; n < calls && *count < capacity; n++) {
        ombrel_match m;
        if (!match(oam, &m)) return;
        // The rule runs before the hiding because it may change m, including which sprites are
        // claimed. A sprite it releases stays visible in this copy and unmarked for later steps.
        bool keep = rule(oam, &m);
        // Without this the next call would be given the same sprites again. A rejected group is
        // hidden from this loop alone: with no new mark in ombrel_claimed, the next step's copy
        // shows it again.
        ombrel_hide_group(oam, m.claimed, keep ? ombrel_claimed : nullptr);
        if (keep) list[(*count)++] = m;
    }
}

// Kept outside the functions because a result_rule receives just the OAM and the match. pods()
// must set all three before the loop, and the recogniser's variant must be 0, 1 or 2 since it
// indexes this array.
bool pod_variants[3];

bool pod_allowed(const uint8_t*, ombrel_match* m) { return pod_variants[m->variant]; }

bool guardian_allowed(const uint8_t*, ombrel_match* m) {
    // Variants other than 3 pass as they are. Variant 3 also needs the blue orb's art and tile
    // 160, which the step's own gate does not test.
    return m->variant != 3 || (present(ombrel_art_blue_orb) && ombrel_fingerprint_is(160, 0x9B606318));
}

// Without the power-up's art and tile the orb is listed plain and the
// power-up sprite stays with the console picture.
bool blue_orb_powerup(const uint8_t* oam, ombrel_match* m) {
    if (m->variant != 1 || (ombrel_fingerprint_is(91, 0xFD6107E5) && present(ombrel_art_powerup))) return true;
    m->variant = 0;
    // Releases sprites by tile alone. Clearing the mark of a sprite outside the group changes
    // nothing, so there is no need to test membership first.
    for (int i = 0; i < OMBREL_SPRITES; i++)
        if (oam[4 * i + 1] == 91) m->claimed[i] = 0;
    return true;
}

void pods() {
    // The caller's gate passes with either image loaded, so each variant tests its own art and
    // tiles here: 133 to 136, 137 to 140, and 131 to 132. With the pod art alone, variant 2 is
    // rejected.
    pod_variants[0] = present(ombrel_art_pod) && tiles_are(133, POD_133);
    pod_variants[1] = present(ombrel_art_pod) && tiles_are(137, POD_137);
    pod_variants[2] = present(ombrel_art_spindle) && tiles_are(131, SPINDLE_131);
    loop_step(ombrel_match_pod, ombrel_pods, &ombrel_pod_count, ombrel_pods_capacity, 24, pod_allowed);
}

void chamber_eyes() {
    ombrel_compute_eye_boxes();
    loop_step(ombrel_match_chamber_eyes, ombrel_chamber_eyes_list, &ombrel_chamber_eyes_count,
              ombrel_chamber_eyes_list_capacity, ombrel_chamber_eyes_list_capacity);
}

}  // namespace

// Order decides ownership: a sprite claimed by one step is hidden from the loop steps after it, so
// moving a step can change which list a sprite lands in. With neither ground nor flight, only the
// late guardian and dragon boss steps can still run, as their gates test no scene.
void ombrel_find_objects(bool flight) {
#define OMBREL_RESET_COUNT(type, list, count, capacity) count = 0;
    OMBREL_OBJECT_LISTS(OMBREL_RESET_COUNT)
#undef OMBREL_RESET_COUNT
    ombrel_late_guardian_count = 0;
    // Cleared whatever the status-text gate says, so no glyph of an
    // earlier frame is drawn again.
    std::memset(ombrel_text_sprites, 0, sizeof ombrel_text_sprites);
    bool ground = ombrel_scene_ground == 1;
    bool stage = ground || flight;

    // The 2 KB hash comes last, so it is skipped when the art or the scene already rules the step
    // out.
    if (present(ombrel_art_bonus_treasures) && ground && treasure_table_matches()) ombrel_find_treasures();
    if (flight && tiles_are(151, FLYING_MASK_151) && present(ombrel_art_flying_mask)) ombrel_find_flying_masks();
    if (present(ombrel_art_orb) && flight) ombrel_find_orbs();
    if (present(ombrel_art_bolt) && flight) ombrel_find_bolts();
    if (ground && present(ombrel_art_wyvern))
        loop_step(ombrel_match_wyvern, ombrel_wyverns, &ombrel_wyvern_count, ombrel_wyverns_capacity,
                  ombrel_wyverns_capacity);
    if ((present(ombrel_art_pod) || present(ombrel_art_spindle)) && flight) pods();
    // First of two calls. The second, with true, comes after the chamber eyes, so the steps
    // between them choose their sprites before it runs.
    if (stage) ombrel_find_shots(flight, false);
    if (present(ombrel_art_guardian) && ground && ombrel_fingerprint_is(188, 0xF05DCBBC))
        loop_step(ombrel_match_guardian, ombrel_guardians, &ombrel_guardian_count, ombrel_guardians_capacity, 24,
                  guardian_allowed);
    if (ground && present(ombrel_art_green_orb) && ombrel_fingerprint_is(132, 0x2C79497F))
        loop_step(ombrel_match_green_orb, ombrel_green_orbs, &ombrel_green_orb_count, ombrel_green_orbs_capacity,
                  32);
    if (ground && present(ombrel_art_spring_jumper) && ombrel_fingerprint_is(228, 0xD6746FF3))
        ombrel_find_spring_jumpers();
    if (ground && present(ombrel_art_serpent) && ombrel_fingerprint_is(177, 0x8AA1FE0A) && tiles_are(180, SERPENT_180))
        loop_step(ombrel_match_serpent, ombrel_serpents, &ombrel_serpent_count, ombrel_serpents_capacity,
                  ombrel_serpents_capacity);
    if (stage && present(ombrel_art_burst) && ombrel_fingerprint_is(115, 0xCCABE63D) &&
        ombrel_fingerprint_is(119, 0x8C9F9EA7) && tiles_are(123, BURST_123))
        loop_step(ombrel_match_burst, ombrel_bursts, &ombrel_burst_count, ombrel_bursts_capacity,
                  ombrel_bursts_capacity);
    // Tile 91 is not tested here: blue_orb_powerup handles it, so the orb is still listed, as
    // plain, when the power-up's tile differs.
    if (flight && present(ombrel_art_blue_orb) && ombrel_fingerprint_is(86, 0x6A855936) &&
        ombrel_fingerprint_is(90, 0x21735086))
        loop_step(ombrel_match_blue_orb, ombrel_blue_orbs, &ombrel_blue_orb_count, ombrel_blue_orbs_capacity,
                  ombrel_blue_orbs_capacity, blue_orb_powerup);
    if (stage && present(ombrel_art_flash) && flash_tile_solid())
        loop_step(ombrel_match_flash, ombrel_flashes, &ombrel_flash_count, ombrel_flashes_capacity,
                  ombrel_flashes_capacity);
    if (flight && tiles_are(32, SWIRL_32_33) && ombrel_fingerprint_is(37, 0xD44E1F55) &&
        ombrel_fingerprint_is(46, 0x54A29FC5) && present(ombrel_art_swirl))
        loop_step(ombrel_match_swirl, ombrel_swirls, &ombrel_swirl_count, ombrel_swirls_capacity,
                  ombrel_swirls_capacity);
    if (flight && present(ombrel_art_death_halo) && ombrel_fingerprint_is(94, 0xF9DFBA95))
        loop_step(ombrel_match_death_halo, ombrel_death_halos, &ombrel_death_halo_count,
                  ombrel_death_halos_capacity, ombrel_death_halos_capacity);
    if (tiles_are(251, EYES_251) && tiles_are(192, EYES_192) && ground && present(ombrel_art_chamber_eyes))
        chamber_eyes();
    if (stage) ombrel_find_shots(flight, true);
    if (tiles_are(198, TURRET_198) && ground && present(ombrel_art_turret))
        loop_step(ombrel_match_turret, ombrel_turrets, &ombrel_turret_count, ombrel_turrets_capacity,
                  ombrel_turrets_capacity);
    // Uses the same art as the flash step above but its own tile, recogniser and list. Both can
    // run in one flight frame, and sprites the earlier one claimed are already hidden here.
    if (flight && present(ombrel_art_flash) && ombrel_fingerprint_is(83, 0x34F7C63D))
        loop_step(ombrel_match_flight_flash, ombrel_flight_flashes, &ombrel_flight_flash_count,
                  ombrel_flight_flashes_capacity, ombrel_flight_flashes_capacity);
    if (present(ombrel_art_ui_font) && stage) ombrel_mark_status_text();
    if (present(ombrel_art_guardian_dart) && ground && ombrel_fingerprint_is(190, 0x6E90F7BD) &&
        ombrel_fingerprint_is(191, 0x975E0361))
        ombrel_find_guardian_darts();
    if (tiles_are(55, LATE_GUARDIAN_55) && present(ombrel_art_late_guardian) &&
        ombrel_fingerprint_is(60, 0x08CB0841)) ombrel_find_late_guardians();
    if (present(ombrel_art_dragon_boss) && tiles_are(128, ombrel_dragon_fingerprints)) ombrel_find_dragon_bosses();
    if (ground && present(ombrel_art_boss_cannon) && tiles_are(128, ombrel_cannon_fingerprints)) {
        // Cannons and glows share one gate, so neither search runs when it fails.
        ombrel_find_boss_cannons();
        ombrel_find_boss_glows();
    }
}
