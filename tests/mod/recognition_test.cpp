// The hero and object phases over the picture double: the gates (scene,
// artwork, fingerprints made to order), the heroes' art and order, the
// special handling of pods, blue orbs and guardians, the inline steps and
// the claims that keep later steps off a sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "enhanced_fixture.h"
#include "fingerprint.h"
#include "mod/inline_objects.h"
#include "mod/pictures.h"
#include "mod/recognition.h"
#include "mod/snapshot.h"
#include "mod/sprite_lists.h"

namespace {

using namespace ombrel_test;

struct row {
    int dx, dy, tile, attribute;
};

// Sprites from `first` on, one per row, at the origin (x, top line y).
int put(int first, const std::vector<row>& rows, int x, int y) {
    for (const row& r : rows) picture_sprite(first++, x + r.dx, y + r.dy - 1, r.tile, r.attribute);
    return first;
}

int claimed_sprites() {
    int n = 0;
    for (uint8_t c : ombrel_claimed) n += c;
    return n;
}

const std::vector<row> FLIGHT_POSE_0 = {{0, 0, 0x00, 0x02},   {0, 8, 0x02, 0x02},   {8, 0, 0x01, 0x02},
                                        {8, 8, 0x03, 0x02},   {8, 16, 0x04, 0x00},  {8, 24, 0x05, 0x00},
                                        {16, 0, 0x01, 0x42},  {16, 8, 0x03, 0x42},  {16, 16, 0x04, 0x40},
                                        {16, 24, 0x05, 0x40}, {24, 0, 0x00, 0x42},  {24, 8, 0x02, 0x42}};
const std::vector<row> FLIGHT_POSE_3 = {{0, 0, 0x1B, 0x02},  {0, 8, 0x1D, 0x02},  {8, 0, 0x1C, 0x02},
                                        {8, 8, 0x1E, 0x02},  {8, 16, 0x1F, 0x02}, {16, 0, 0x1C, 0x42},
                                        {16, 8, 0x1E, 0x42}, {16, 16, 0x1F, 0x42}, {24, 0, 0x1B, 0x42},
                                        {24, 8, 0x1D, 0x42}};
const std::vector<row> GROUND_POSE_12 = {{0, 0, 0x03, 0x42},   {0, 8, 0x06, 0x40},  {0, 8, 0x07, 0x42},
                                         {0, 16, 0x14, 0x40},  {8, 0, 0x02, 0x42},  {8, 8, 0x05, 0x40},
                                         {8, 16, 0x13, 0x40},  {10, 24, 0x0A, 0x40}, {16, 8, 0x04, 0x42},
                                         {-8, 21, 0x0B, 0x40}};
const std::vector<row> GROUND_POSE_13 = {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42},
                                         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {16, 8, 0x04, 0x42}};
const std::vector<row> FLIGHT_SPECIAL_0 = {{0, 8, 0x23, 0},   {0, 24, 0x29, 0},  {8, 0, 0x20, 0},   {8, 8, 0x24, 0},
                                           {8, 16, 0x27, 0},  {8, 24, 0x2A, 0},  {16, 0, 0x21, 0},  {16, 8, 0x25, 0},
                                           {16, 16, 0x28, 0}, {16, 24, 0x2B, 0}, {24, 0, 0x22, 0},  {24, 8, 0x26, 0}};

class Heroes : public Enhanced {};

TEST_F(Heroes, MissingArtEndsThePhase) {
    give_all_art();
    ground_stage();
    put(0, GROUND_POSE_12, 40, 60);  // walking (variant 7): the bigger group, found first
    put(20, GROUND_POSE_13, 150, 60);  // standing (variant 4)
    present_enhanced();
    EXPECT_EQ(2, ombrel_hero_count);
    EXPECT_EQ(7, ombrel_heroes[0].variant);
    EXPECT_EQ(4, ombrel_heroes[1].variant);
    EXPECT_EQ(16, claimed_sprites());
    give_art(ombrel_art_walk, 0, 0);
    std::free(ombrel_art_walk.rgba);
    ombrel_art_walk = {};
    present_enhanced();
    EXPECT_EQ(0, ombrel_hero_count);
    EXPECT_EQ(0, claimed_sprites());
}

TEST_F(Heroes, TwoHeroesTheOneWithTheLowerSpriteFirst) {
    give_all_art();
    flight_stage();
    int next = put(0, FLIGHT_POSE_3, 20, 40);  // sprites 0-9
    put(next, FLIGHT_POSE_0, 100, 40);         // 10-21: a 12-row pose, found first
    present_enhanced();
    ASSERT_EQ(2, ombrel_hero_count);
    EXPECT_EQ(20, ombrel_heroes[0].x);
    EXPECT_EQ(1, ombrel_heroes[0].pose);
    EXPECT_EQ(100, ombrel_heroes[1].x);
    EXPECT_EQ(22, claimed_sprites());
}

// The special form takes the first of the two calls and is never claimed.
TEST_F(Heroes, SpecialFormThenAHero) {
    give_all_art();
    flight_stage();
    int next = put(0, FLIGHT_POSE_0, 100, 40);  // 0-11
    put(next, FLIGHT_SPECIAL_0, 180, 100);      // 12-23, palette 0
    present_enhanced();
    EXPECT_EQ(1, ombrel_special_hero);
    ASSERT_EQ(1, ombrel_hero_count);
    EXPECT_EQ(100, ombrel_heroes[0].x);
    int special = 0;
    for (int i = 0; i < 64; i++) special += ombrel_special_claimed[i];
    EXPECT_EQ(12, special);
    EXPECT_EQ(12, claimed_sprites());
    EXPECT_EQ(0, ombrel_claimed[12]);
}

TEST_F(Heroes, NoStageNoHeroes) {
    give_all_art();
    put(0, FLIGHT_POSE_0, 100, 40);
    present_enhanced();
    EXPECT_EQ(0, ombrel_hero_count);
}

class Objects : public Enhanced {};

TEST_F(Objects, PodsOfAWithdrawnVariantAreHiddenNotListed) {
    give_all_art();
    flight_stage();
    const uint32_t spindle[] = {0xC3007970, 0x1D9C4B96};
    const uint32_t pod1[] = {0x43D709FC, 0x4BB72145, 0x1AC2E01E, 0xEB77DB65};
    set_tile_hashes(131, spindle, 2);
    set_tile_hashes(137, pod1, 4);
    put(0, {{0, 0, 0x85, 0}, {8, 0, 0x86, 0}, {0, 8, 0x87, 0}, {8, 8, 0x88, 0}}, 40, 40);   // pod 0: withdrawn
    put(4, {{0, 0, 0x89, 0}, {8, 0, 0x8A, 0}, {0, 8, 0x8B, 0}, {8, 8, 0x8C, 0}}, 80, 40);   // pod 1
    put(8, {{0, 0, 0x83, 0}, {8, 0, 0x83, 0x40}, {0, 8, 0x84, 0}, {8, 8, 0x84, 0x40}}, 120, 40);  // spindle
    present_enhanced();
    ASSERT_EQ(2, ombrel_pod_count);
    EXPECT_EQ(2, ombrel_pods[0].variant);  // the spindle's pass comes first
    EXPECT_EQ(1, ombrel_pods[1].variant);
    EXPECT_EQ(0, ombrel_claimed[0]);
    EXPECT_EQ(8, claimed_sprites());
}

TEST_F(Objects, BlueOrbWithoutPowerUpArtIsPlain) {
    give_all_art();
    flight_stage();
    set_tile_hash(86, 0x6A855936);
    set_tile_hash(90, 0x21735086);
    set_tile_hash(91, 0xFD6107E5);
    put(0, {{0, 0, 0x56, 1}, {8, 0, 0x5A, 1}, {0, 8, 0x5A, 0xC1}, {8, 8, 0x5A, 0x81}, {4, 4, 0x5B, 0}}, 60, 60);
    present_enhanced();
    ASSERT_EQ(1, ombrel_blue_orb_count);
    EXPECT_EQ(1, ombrel_blue_orbs[0].variant);
    EXPECT_EQ(1, ombrel_claimed[4]);
    std::free(ombrel_art_powerup.rgba);
    ombrel_art_powerup = {};
    present_enhanced();
    ASSERT_EQ(1, ombrel_blue_orb_count);
    EXPECT_EQ(0, ombrel_blue_orbs[0].variant);
    EXPECT_EQ(0, ombrel_blue_orbs[0].claimed[4]);
    EXPECT_EQ(0, ombrel_claimed[4]);
    EXPECT_EQ(4, claimed_sprites());
}

TEST_F(Objects, GuardianOfVariant3NeedsTheBlueOrbTile) {
    give_all_art();
    ground_stage();
    set_tile_hash(188, 0xF05DCBBC);
    put(0, {{0, 0, 0xA0, 3}, {8, 0, 0xA1, 3}, {0, 8, 0xA2, 3}, {8, 8, 0xA3, 3}}, 60, 60);
    present_enhanced();
    EXPECT_EQ(0, ombrel_guardian_count);
    EXPECT_EQ(0, claimed_sprites());
    set_tile_hash(160, 0x9B606318);
    present_enhanced();
    EXPECT_EQ(1, ombrel_guardian_count);
    EXPECT_EQ(4, claimed_sprites());
}

// Outside the stages only the late guardian and the dragon boss are looked
// for; a shot sprite stays the console's.
TEST_F(Objects, NoStageRunsTheStepsWithoutASceneCondition) {
    give_all_art();
    std::vector<uint32_t> dragon_tiles = {
        0x9E890631, 0x6070979D, 0x08498D95, 0xAA4F2BF3, 0x32443095, 0xA049C26D, 0x89CB97C0, 0xECDCC3BD, 0x4F16E3D5,
        0x1D9DFF60, 0x91BF27B3, 0xD94208FD, 0xB704A9B7, 0xF4E95EE0, 0x53C818CA, 0x44B9F69F, 0x34A92A3E, 0x853817EF,
        0x8F2ADC32, 0x3CCBDB65, 0x23A5E09B, 0x529A2F53, 0x6491A84D, 0xE524716B, 0x440273A7, 0x5DD32F60, 0x19FEE385,
        0x42B9F2CD, 0x856472D5, 0xC79548BC, 0x25F2CE66, 0x7694FB24, 0x176DE742, 0xA8032A9F, 0xDFD26229, 0xED61BF43,
        0x268CE99A, 0xB4A4F27C, 0x46556ABD, 0x7FC29E11, 0x0C6074D3, 0xA756F55E, 0x19745E41, 0x6FF914B2, 0x6E43580D,
        0x42E7E474, 0x9046F1D2, 0x88AC8C05, 0x17754EA9, 0xD89324DD, 0xEDCFAA00, 0xEEADF7CD, 0x88AEFDED, 0x64CFE58D,
        0xCB861444, 0x0BAAB81F, 0x02230AEC, 0xA9C28A69, 0x59DDCB24, 0x27A47CBD};
    set_tile_hashes(128, dragon_tiles.data(), 60);
    set_tile_hash(0x3D, 0xEAFFCCBD);
    for (int k = 0; k < 12; k++) picture_sprite(k, 84 + 8 * (k % 4), 50 + 8 * (k / 4), 0x84 + k, 3);
    picture_sprite(12, 10, 10, 0x3D, 0);  // a flight shot
    present_enhanced();
    EXPECT_EQ(1, ombrel_dragon_boss_count);
    EXPECT_EQ(2, ombrel_dragon_bosses[0].variant);
    EXPECT_EQ(84 - 16, ombrel_dragon_bosses[0].x);
    EXPECT_EQ(0, ombrel_shot_count);
    EXPECT_EQ(12, claimed_sprites());
}

// Steps called one by one on a snapshot of the double.
class Inline : public Enhanced {
protected:
    void SetUp() override {
        Enhanced::SetUp();
        ombrel_reset_recognition();
#define OMBREL_ZERO(type, list, count, capacity) count = 0;
        OMBREL_OBJECT_LISTS(OMBREL_ZERO)
#undef OMBREL_ZERO
    }
    void run(void (*step)()) {
        ombrel_take_snapshot();
        step();
    }
};

TEST_F(Inline, TreasuresByVisibleQuadrantsOfOnePalette) {
    picture_sprite(0, 248, 99, 0x96, 1);  // row 1, top-left, at the right edge
    picture_sprite(1, 248, 107, 0x9C, 1);  // bottom-left from the alternate row 5
    picture_sprite(2, 40, 99, 0x8A, 1);   // row 0: the top-right in another palette
    picture_sprite(3, 48, 99, 0x8B, 2);
    run(ombrel_find_treasures);
    ASSERT_EQ(1, ombrel_treasure_count);
    EXPECT_EQ(1, ombrel_treasures[0].variant);
    EXPECT_EQ(248, ombrel_treasures[0].x);
    EXPECT_EQ(100, ombrel_treasures[0].y);
    EXPECT_EQ(2, claimed_sprites());
}

TEST_F(Inline, OrbsAndBoltsTakeClaimedSprites) {
    // Orb tile 0x81 anchored flipped both ways: left X - 8, top Y - 8.
    picture_sprite(0, 108, 58, 0x81, 0xC0);
    picture_sprite(1, 100, 50, 0x81, 0x00);
    picture_sprite(2, 100, 58, 0x81, 0x80);
    picture_sprite(3, 108, 50, 0x81, 0x40);
    ombrel_claimed[1] = 1;
    run(ombrel_find_orbs);
    ASSERT_EQ(1, ombrel_orb_count);
    EXPECT_EQ(100, ombrel_orbs[0].x);
    EXPECT_EQ(51, ombrel_orbs[0].y);
    EXPECT_EQ(0, ombrel_orbs[0].frame);
    EXPECT_EQ(0, ombrel_orbs[0].first_sprite);
    // Bolts: the lower half alone above the top, the upper alone at the bottom.
    picture_clear();
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    picture_sprite(0, 30, 3, 0x80, 0x80);    // flipped: top 3 - 8 = -5, the lower half itself
    picture_sprite(1, 60, 232, 0x80, 0x00);  // top 232 > 230
    picture_sprite(2, 90, 100, 0x80, 0x00);  // its lower half missing
    run(ombrel_find_bolts);
    ASSERT_EQ(2, ombrel_bolt_count);
    EXPECT_EQ(-4, ombrel_bolts[0].y);
    EXPECT_EQ(233, ombrel_bolts[1].y);
    EXPECT_EQ(1, ombrel_bolts[1].first_sprite);
}

TEST_F(Inline, SpringJumperUpsideDownAndDartsAtTheBottom) {
    // Form 1 upside down: its rows drawn bottom up, every attribute's bit 7
    // toggled; found from the anchor in the bottom row.
    picture_sprite(0, 50, 75, 0xE6, 0x83);
    picture_sprite(1, 58, 75, 0xE7, 0x83);
    picture_sprite(2, 50, 67, 0xE8, 0x83);
    picture_sprite(3, 58, 67, 0xE9, 0x83);
    picture_sprite(4, 50, 59, 0xEA, 0x83);
    picture_sprite(5, 58, 59, 0xEA, 0xC3);
    run(ombrel_find_spring_jumpers);
    ASSERT_EQ(1, ombrel_spring_jumper_count);
    EXPECT_EQ(1, ombrel_spring_jumpers[0].variant);
    EXPECT_EQ(1, ombrel_spring_jumpers[0].flag);
    EXPECT_EQ(60, ombrel_spring_jumpers[0].y);
    EXPECT_EQ(6, claimed_sprites());
    picture_clear();
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    picture_sprite(0, 10, 231, 0xBF, 0x03);  // no partner, but low enough
    picture_sprite(1, 30, 200, 0xBF, 0x03);  // no partner
    picture_sprite(2, 50, 100, 0xBE, 0x83);  // flipped, with its partner
    picture_sprite(3, 50, 108, 0xBF, 0x83);
    run(ombrel_find_guardian_darts);
    ASSERT_EQ(2, ombrel_guardian_dart_count);
    EXPECT_EQ(10, ombrel_guardian_darts[0].x);
    EXPECT_EQ(1, ombrel_guardian_darts[1].flag);
    EXPECT_EQ(0x83, ombrel_guardian_darts[1].variant);
    EXPECT_EQ(3, claimed_sprites());
}

TEST_F(Inline, StatusTextAndEyeBoxes) {
    set_tile_hash(0x61, 0x0C9DF18D);
    picture_sprite(0, 10, 210, 0x61, 0);
    picture_sprite(1, 18, 200, 0x61, 0);  // above the status band
    ombrel_claimed[0] = 1;
    run(ombrel_mark_status_text);
    EXPECT_EQ(1, ombrel_text_sprites[0]);
    EXPECT_EQ(0, ombrel_text_sprites[1]);
    // Form 0's upper tile 0xFB: second plane bits at rows 2-3, columns 1-6.
    picture.chr[0xFB * 16 + 8 + 2] = 0x7E;
    picture.chr[0xFB * 16 + 8 + 3] = 0x40;
    picture.chr[0xFC * 16 + 8 + 7] = 0x01;  // lower tile, row 15, column 7
    run(ombrel_compute_eye_boxes);
    EXPECT_EQ(0, ombrel_chamber_eye_boxes[0].left);
    EXPECT_EQ(1, ombrel_chamber_eye_boxes[0].top);
    EXPECT_EQ(8, ombrel_chamber_eye_boxes[0].right);
    EXPECT_EQ(15, ombrel_chamber_eye_boxes[0].bottom);
    EXPECT_EQ(15, ombrel_chamber_eye_boxes[1].left);  // an empty form: its start, widened
    EXPECT_EQ(1, ombrel_chamber_eye_boxes[1].right);
}

// Step 7 claims every shot sprite it lists; step 18 goes on from its count.
TEST_F(Inline, ShotsByKindAndPermission) {
    give_all_art();
    set_tile_hash(0xFE, 0xFBB582E5);
    set_tile_hash(0x5C, 0x8845BE7D);
    picture_sprite(0, 10, 10, 0xFE, 0x00);
    picture_sprite(1, 20, 10, 0x3D, 0x00);  // kind 1 not permitted: its tile differs
    picture_sprite(2, 30, 210, 0xFE, 0x00);  // below the short band
    picture_sprite(3, 40, 10, 0x5C, 0x00);
    ombrel_take_snapshot();
    ombrel_find_shots(true, false);
    ombrel_find_shots(true, true);
    ASSERT_EQ(2, ombrel_shot_count);
    EXPECT_EQ(0, ombrel_shots[0].frame);
    EXPECT_EQ(4, ombrel_shots[1].frame);
    EXPECT_EQ(3, ombrel_shots[1].first_sprite);
    EXPECT_EQ(2, claimed_sprites());
}

}  // namespace
