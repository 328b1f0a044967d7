// The hero and object phases over the picture double: the gates (scene,
// artwork, fingerprints made to order), the heroes' art and order, the
// special handling of pods, blue orbs and guardians, the inline steps and
// the claims that keep later steps off a sprite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "cyc/state/hash.h"

#include "enhanced_fixture.h"
#include "fingerprint.h"
#include "mod/inline_objects.h"
#include "mod/pictures.h"
#include "mod/recognition.h"
#include "mod/snapshot.h"
#include "mod/sprite_lists.h"
#include "sprite_rows.h"

namespace {

using namespace ombrel_test;

// Sums the claim flags, so the result is a sprite count only as long as each flag is 0 or 1.
int claimed_sprites() {
    int n = 0;
    for (uint8_t c : ombrel_claimed) n += c;
    return n;
}

// Ten rows, one of them at dx -8, so the x passed to put_rows is not the group's left edge: placed
// at 40, the 0x0B sprite lands at 32. Attribute 0x42 is palette 2 mirrored, 0x40 palette 0
// mirrored.
const sprite_rows GROUND_POSE_12 = {{0, 0, 0x03, 0x42},   {0, 8, 0x06, 0x40},  {0, 8, 0x07, 0x42},
                                         {0, 16, 0x14, 0x40},  {8, 0, 0x02, 0x42},  {8, 8, 0x05, 0x40},
                                         {8, 16, 0x13, 0x40},  {10, 24, 0x0A, 0x40}, {16, 8, 0x04, 0x42},
                                         {-8, 21, 0x0B, 0x40}};
// All six rows also occur in GROUND_POSE_12. A search that tried this smaller pose first could
// match it inside the walking hero and leave four of its sprites over.
const sprite_rows GROUND_POSE_13 = {{0, 0, 0x03, 0x42}, {0, 8, 0x06, 0x40}, {0, 8, 0x07, 0x42},
                                         {8, 0, 0x02, 0x42}, {8, 8, 0x05, 0x40}, {16, 8, 0x04, 0x42}};
// Tiles 0x20 to 0x2B, each used once and unmirrored, all in palette 0. Four columns hold 2, 4, 4
// and 2 sprites, which makes the 12 that SpecialFormThenAHero counts.
const sprite_rows FLIGHT_SPECIAL_0 = {{0, 8, 0x23, 0},   {0, 24, 0x29, 0},  {8, 0, 0x20, 0},   {8, 8, 0x24, 0},
                                           {8, 16, 0x27, 0},  {8, 24, 0x2A, 0},  {16, 0, 0x21, 0},  {16, 8, 0x25, 0},
                                           {16, 16, 0x28, 0}, {16, 24, 0x2B, 0}, {24, 0, 0x22, 0},  {24, 8, 0x26, 0}};

class Heroes : public Enhanced {};

// The groups sit at sprites 0-9 and 20-25, hence 16 claims. Taking away the walking image alone
// also drops the standing hero, whose own art is still there, and the claims of the earlier
// present must be gone as well.
TEST_F(Heroes, MissingArtEndsThePhase) {
    give_all_art();
    ground_stage();
    put_rows(0, GROUND_POSE_12, 40, 60);  // walking (variant 7): the bigger group, found first
    put_rows(20, GROUND_POSE_13, 150, 60);  // standing (variant 4)
    present_enhanced();
    EXPECT_EQ(2, ombrel_hero_count);
    EXPECT_EQ(7, ombrel_heroes[0].variant);
    EXPECT_EQ(4, ombrel_heroes[1].variant);
    EXPECT_EQ(16, claimed_sprites());
    give_art(ombrel_art_walk, 0, 0);
    // The pixels are freed before the struct is cleared, since clearing it first would lose the
    // only pointer used to release them.
    std::free(ombrel_art_walk.rgba);
    ombrel_art_walk = {};
    present_enhanced();
    EXPECT_EQ(0, ombrel_hero_count);
    EXPECT_EQ(0, claimed_sprites());
}

// The search meets the 12-row pose first, yet the list must be in sprite order: the hero at x 20
// starts at sprite 0 and the one at x 100 at sprite 10. The claims are 10 + 12 = 22.
TEST_F(Heroes, TwoHeroesTheOneWithTheLowerSpriteFirst) {
    give_all_art();
    flight_stage();
    int next = put_rows(0, FLIGHT_POSE_3, 20, 40);  // sprites 0-9
    put_rows(next, FLIGHT_POSE_0, 100, 40);         // 10-21: a 12-row pose, found first
    present_enhanced();
    ASSERT_EQ(2, ombrel_hero_count);
    EXPECT_EQ(20, ombrel_heroes[0].x);
    EXPECT_EQ(1, ombrel_heroes[0].pose);
    EXPECT_EQ(100, ombrel_heroes[1].x);
    EXPECT_EQ(22, claimed_sprites());
}

// The special form takes the first of the two calls and is never claimed.
TEST_F(Heroes, SpecialFormThenAHero) {
    // The hero comes first in sprite memory at 0-11 and the special form follows at 12-23. Both
    // have 12 sprites, so the two totals alone could not tell them apart; the check of sprite 12
    // shows that the claims belong to the hero.
    give_all_art();
    flight_stage();
    int next = put_rows(0, FLIGHT_POSE_0, 100, 40);  // 0-11
    put_rows(next, FLIGHT_SPECIAL_0, 180, 100);      // 12-23, palette 0
    present_enhanced();
    EXPECT_EQ(1, ombrel_special_hero);
    ASSERT_EQ(1, ombrel_hero_count);
    EXPECT_EQ(100, ombrel_heroes[0].x);
    int special = 0;
    // Walks all 64 sprites of the console's sprite memory; the special form keeps its flags in an
    // array apart from the ordinary claims.
    for (int i = 0; i < 64; i++) special += ombrel_special_claimed[i];
    EXPECT_EQ(12, special);
    EXPECT_EQ(12, claimed_sprites());
    EXPECT_EQ(0, ombrel_claimed[12]);
}

// The pose and the art are those of the flight tests, and only the stage call is left out, so a
// count of 0 can be put down to the scene gate.
TEST_F(Heroes, NoStageNoHeroes) {
    give_all_art();
    put_rows(0, FLIGHT_POSE_0, 100, 40);
    present_enhanced();
    EXPECT_EQ(0, ombrel_hero_count);
}

class Objects : public Enhanced {};

// Three groups of four sprites are placed and two are listed, which gives 8 claims. Sprites 0-3
// stay unclaimed, so the console's own picture of them remains.
TEST_F(Objects, PodsOfAWithdrawnVariantAreHiddenNotListed) {
    give_all_art();
    flight_stage();
    const uint32_t spindle[] = {0xC3007970, 0x1D9C4B96};
    const uint32_t pod1[] = {0x43D709FC, 0x4BB72145, 0x1AC2E01E, 0xEB77DB65};
    set_tile_hashes(131, spindle, 2);
    set_tile_hashes(137, pod1, 4);
    put_rows(0, {{0, 0, 0x85, 0}, {8, 0, 0x86, 0}, {0, 8, 0x87, 0}, {8, 8, 0x88, 0}}, 40, 40);   // pod 0: withdrawn
    put_rows(4, {{0, 0, 0x89, 0}, {8, 0, 0x8A, 0}, {0, 8, 0x8B, 0}, {8, 8, 0x8C, 0}}, 80, 40);   // pod 1
    // The spindle needs two tiles only, 0x83 and 0x84, each with a mirrored copy. It is placed
    // last, at sprites 8-11, so that its first place in the list shows pods are ordered by pass
    // and not by sprite number as heroes are.
    put_rows(8, {{0, 0, 0x83, 0}, {8, 0, 0x83, 0x40}, {0, 8, 0x84, 0}, {8, 8, 0x84, 0x40}}, 120, 40);  // spindle
    present_enhanced();
    ASSERT_EQ(2, ombrel_pod_count);
    EXPECT_EQ(2, ombrel_pods[0].variant);  // the spindle's pass comes first
    EXPECT_EQ(1, ombrel_pods[1].variant);
    EXPECT_EQ(0, ombrel_claimed[0]);
    EXPECT_EQ(8, claimed_sprites());
}

// The fifth sprite, tile 0x5B in the middle of the orb, is the power-up. With its art the orb is
// variant 1 and owns all five sprites; without it the orb falls back to variant 0 and claims four,
// leaving sprite 4 to be drawn by the console.
TEST_F(Objects, BlueOrbWithoutPowerUpArtIsPlain) {
    give_all_art();
    flight_stage();
    set_tile_hash(86, 0x6A855936);
    set_tile_hash(90, 0x21735086);
    set_tile_hash(91, 0xFD6107E5);
    put_rows(0, {{0, 0, 0x56, 1}, {8, 0, 0x5A, 1}, {0, 8, 0x5A, 0xC1}, {8, 8, 0x5A, 0x81}, {4, 4, 0x5B, 0}}, 60, 60);
    present_enhanced();
    ASSERT_EQ(1, ombrel_blue_orb_count);
    EXPECT_EQ(1, ombrel_blue_orbs[0].variant);
    EXPECT_EQ(1, ombrel_claimed[4]);
    std::free(ombrel_art_powerup.rgba);
    ombrel_art_powerup = {};
    present_enhanced();
    ASSERT_EQ(1, ombrel_blue_orb_count);
    EXPECT_EQ(0, ombrel_blue_orbs[0].variant);
    // Both the object's own claim list and the global one must leave sprite 4 out, or the power-up
    // would vanish with nothing drawn in its place.
    EXPECT_EQ(0, ombrel_blue_orbs[0].claimed[4]);
    EXPECT_EQ(0, ombrel_claimed[4]);
    EXPECT_EQ(4, claimed_sprites());
}

// Tile 188 opens the guardian step as a whole, but this group is built from tiles 0xA0-0xA3, and
// 0xA0 is 160. The first present therefore lists nothing, and giving tile 160 its fingerprint is
// the single change before the second.
TEST_F(Objects, GuardianOfVariant3NeedsTheBlueOrbTile) {
    give_all_art();
    ground_stage();
    set_tile_hash(188, 0xF05DCBBC);
    put_rows(0, {{0, 0, 0xA0, 3}, {8, 0, 0xA1, 3}, {0, 8, 0xA2, 3}, {8, 8, 0xA3, 3}}, 60, 60);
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
    set_tile_hashes(128, ombrel_dragon_fingerprints, OMBREL_DRAGON_TILES);
    set_tile_hash(0x3D, 0xEAFFCCBD);
    // Lays out 4 columns by 3 rows of consecutive tiles: k = 5 gives x 92, y 58 and tile 0x89.
    for (int k = 0; k < 12; k++) picture_sprite(k, 84 + 8 * (k % 4), 50 + 8 * (k / 4), 0x84 + k, 3);
    picture_sprite(12, 10, 10, 0x3D, 0);  // a flight shot
    present_enhanced();
    EXPECT_EQ(1, ombrel_dragon_boss_count);
    EXPECT_EQ(2, ombrel_dragon_bosses[0].variant);
    // The listed x is 16 pixels left of the leftmost sprite, so 84 becomes 68.
    EXPECT_EQ(84 - 16, ombrel_dragon_bosses[0].x);
    EXPECT_EQ(0, ombrel_shot_count);
    // Only the boss's 12 sprites are claimed. The shot's tile carries a valid fingerprint, so it
    // is the lack of a stage that keeps it off the list.
    EXPECT_EQ(12, claimed_sprites());
}

// Steps called one by one on a snapshot of the double.
class Inline : public Enhanced {
protected:
    // The steps run here without the present around them, so the state it would prepare is reset
    // by hand. The list macro expands to one `count = 0;` per list, which covers a newly added
    // list without a change here; counts left by an earlier test would spoil the exact counts
    // expected below.
    void SetUp() override {
        Enhanced::SetUp();
        ombrel_reset_recognition();
#define OMBREL_ZERO(type, list, count, capacity) count = 0;
        OMBREL_OBJECT_LISTS(OMBREL_ZERO)
#undef OMBREL_ZERO
    }
    // The snapshot has to follow the writes to the double, because the step works from the
    // snapshot. Claims set by hand before this call stay in force. Several tests give no art,
    // fingerprint or stage and still expect finds, so those gates lie with the caller of a step.
    void run(void (*step)()) {
        ombrel_take_snapshot();
        step();
    }
};

// At x 248 the right half would start at 256, off the screen, so the two left quadrants are
// enough. The pair at x 40 and 48 fails because its palettes are 1 and 2, and its sprites stay
// unclaimed.
TEST_F(Inline, TreasuresByVisibleQuadrantsOfOnePalette) {
    picture_sprite(0, 248, 99, 0x96, 1);  // row 1, top-left, at the right edge
    picture_sprite(1, 248, 107, 0x9C, 1);  // bottom-left from the alternate row 5
    picture_sprite(2, 40, 99, 0x8A, 1);   // row 0: the top-right in another palette
    picture_sprite(3, 48, 99, 0x8B, 2);
    run(ombrel_find_treasures);
    ASSERT_EQ(1, ombrel_treasure_count);
    EXPECT_EQ(1, ombrel_treasures[0].variant);
    EXPECT_EQ(248, ombrel_treasures[0].x);
    // Sprite memory holds the line before the first one shown, so a stored y of 99 is listed as
    // 100.
    EXPECT_EQ(100, ombrel_treasures[0].y);
    EXPECT_EQ(2, claimed_sprites());
}

TEST_F(Inline, OrbsAndBoltsTakeClaimedSprites) {
    // Orb tile 0x81 anchored flipped both ways: left X - 8, top Y - 8.
    picture_sprite(0, 108, 58, 0x81, 0xC0);
    // The four sprites are stored out of order, so the group cannot be recognised by taking them
    // from left to right. This one is claimed beforehand, and the orb must be found all the same.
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
    // Claims are flags by sprite number, and the bolts reuse the numbers of the orb's sprites, so
    // both the picture and the flags are emptied between the halves. The bolt count is still 0
    // from SetUp.
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    picture_sprite(0, 30, 3, 0x80, 0x80);    // flipped: top 3 - 8 = -5, the lower half itself
    picture_sprite(1, 60, 232, 0x80, 0x00);  // top 232 > 230
    picture_sprite(2, 90, 100, 0x80, 0x00);  // its lower half missing
    run(ombrel_find_bolts);
    ASSERT_EQ(2, ombrel_bolt_count);
    // Listed positions are the stored y plus one: -5 gives -4 here, and 232 gives 233 for the next
    // bolt.
    EXPECT_EQ(-4, ombrel_bolts[0].y);
    EXPECT_EQ(233, ombrel_bolts[1].y);
    EXPECT_EQ(1, ombrel_bolts[1].first_sprite);
}

TEST_F(Inline, SpringJumperUpsideDownAndDartsAtTheBottom) {
    // Form 1 upside down: its rows drawn bottom up, every attribute's bit 7
    // toggled; found from the anchor in the bottom row.
    picture_sprite(0, 50, 75, 0xE6, 0x83);
    // The three rows are stored at y 75, 67 and 59. The listed y is that of the highest row, 59 +
    // 1 = 60, although the anchor is in the lowest. The last row is tile 0xEA twice, the second
    // time with the mirror bit: 0x83 becomes 0xC3.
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
    // An upright dart has 0xBF above 0xBE, eight lines apart; flipped, 0xBE is on top. At y 231
    // the partner would lie at 239, past the last visible line, so its absence is accepted, while
    // at y 200 it is not.
    picture_sprite(0, 10, 231, 0xBF, 0x03);  // no partner, but low enough
    picture_sprite(1, 30, 200, 0xBF, 0x03);  // no partner
    picture_sprite(2, 50, 100, 0xBE, 0x83);  // flipped, with its partner
    picture_sprite(3, 50, 108, 0xBF, 0x83);
    run(ombrel_find_guardian_darts);
    ASSERT_EQ(2, ombrel_guardian_dart_count);
    EXPECT_EQ(10, ombrel_guardian_darts[0].x);
    EXPECT_EQ(1, ombrel_guardian_darts[1].flag);
    // For darts the variant is the whole attribute byte, flip bit included, not a small index.
    EXPECT_EQ(0x83, ombrel_guardian_darts[1].variant);
    // Sprite 0 and the pair 2-3 are claimed; the lone sprite at y 200 is left to the console.
    EXPECT_EQ(3, claimed_sprites());
}

// The sprite in the status band is marked as text although it is already claimed, so marking does
// not depend on claims. The same tile at y 200 is left out for its height alone.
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
    // The set pixels span columns 1-7 and rows 2-15. One pixel of margin gives left 0, top 1 and
    // right 8, while the bottom stays at 15, the form's last row.
    EXPECT_EQ(0, ombrel_chamber_eye_boxes[0].left);
    EXPECT_EQ(1, ombrel_chamber_eye_boxes[0].top);
    EXPECT_EQ(8, ombrel_chamber_eye_boxes[0].right);
    EXPECT_EQ(15, ombrel_chamber_eye_boxes[0].bottom);
    // Left 15 lies beyond right 1, so a form without pixels yields an inverted box that can hold
    // no point.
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
    // The step takes two flags and so does not fit run(). Both calls share one snapshot; the
    // second must neither list sprite 0 again nor start the list over.
    ombrel_take_snapshot();
    ombrel_find_shots(true, false);
    ombrel_find_shots(true, true);
    ASSERT_EQ(2, ombrel_shot_count);
    EXPECT_EQ(0, ombrel_shots[0].frame);
    // Frame 4 belongs to sprite 3, the 0x5C tile, which only the second call adds.
    EXPECT_EQ(4, ombrel_shots[1].frame);
    EXPECT_EQ(3, ombrel_shots[1].first_sprite);
    EXPECT_EQ(2, claimed_sprites());
}

// Every object step's gate, one condition at a time: with all of them a
// group is listed; without any one (a fingerprint off by a bit, the art,
// the scene) the list stays empty. The fingerprints are written out again
// here, except the two long boss tables.
struct gate_case {
    const char* name;
    char scene;  // 'F' flight, 'G' ground, 'S' either stage, 'N' none needed
    // Points at the global image itself, since check() frees and clears it to test the gate.
    ombrel_image* art;
    std::vector<std::pair<int, uint32_t>> fingerprints;
    sprite_rows group;
    // The live counter of the step's list, read again after each present.
    const int32_t* count;
};

// Conditions on raw pattern bytes that a list of tile fingerprints cannot express: the content of
// tile 95, or one hash over the 2048 bytes at $1000.
enum special_gate { NONE, SOLID_95, TREASURE_TABLE };

// Hashes the first 0x7FC bytes and looks for four closing bytes at $17FC that bring the whole
// table to the wanted value. If there are none for that state, the first byte is changed and the
// hash is taken again from the start, as every later state depends on it.
void set_treasure_table() {
    uint32_t state = cyc_fnv1a32(picture.chr.data() + 0x1000, 0x7FC);
    for (int tries = 0; !fnv_suffix(state, 0x357A966F, picture.chr.data() + 0x17FC); tries++) {
        picture.chr[0x1000] = uint8_t(tries + 1);
        state = cyc_fnv1a32(picture.chr.data() + 0x1000, 0x7FC);
    }
}

void set_scene(char scene) {
    // 'S' accepts either stage and is tested with flight; 'N' sets none.
    if (scene == 'F' || scene == 'S') flight_stage();
    if (scene == 'G') ground_stage();
}

// Numbers the values as consecutive tiles: run_of(198, four values) covers tiles 198 to 201.
std::vector<std::pair<int, uint32_t>> run_of(int first, std::vector<uint32_t> values) {
    std::vector<std::pair<int, uint32_t>> out;
    for (uint32_t v : values) out.push_back({first++, v});
    return out;
}

class ObjectGates : public Enhanced {
protected:
    // Rebuilds the fixture within one test, so that nothing broken for the previous probe carries
    // over. The table hash is made last, because a later write to $1000-$17FF would undo it.
    void prepare(const gate_case& c, special_gate special) {
        Enhanced::TearDown();
        Enhanced::SetUp();
        give_all_art();
        set_scene(c.scene);
        for (auto [tile, hash] : c.fingerprints) set_tile_hash(tile, hash);
        // 0x5F0 is 95 * 16, the start of tile 95; all 16 bytes get the same value.
        if (special == SOLID_95) std::memset(picture.chr.data() + 0x5F0, 0x3C, 16);
        if (special == TREASURE_TABLE) set_treasure_table();
        put_rows(0, c.group, 100, 100);
    }
    // Starts with a present where everything holds, without which the empty lists afterwards would
    // prove nothing. Each further probe prepares the case afresh and breaks one condition, so a
    // failure names the gate at fault.
    void check(const gate_case& c, special_gate special = NONE) {
        prepare(c, special);
        present_enhanced();
        EXPECT_EQ(1, *c.count) << c.name << ": all conditions";
        for (size_t i = 0; i < c.fingerprints.size(); i++) {
            prepare(c, special);
            set_tile_hash(c.fingerprints[i].first, c.fingerprints[i].second ^ 1);
            present_enhanced();
            EXPECT_EQ(0, *c.count) << c.name << ": tile " << c.fingerprints[i].first;
        }
        prepare(c, special);
        std::free(c.art->rgba);
        *c.art = {};
        present_enhanced();
        EXPECT_EQ(0, *c.count) << c.name << ": no art";
        // With no scene needed there is no wrong one to try.
        if (c.scene == 'N') return;
        prepare(c, special);
        // Clears tile 4, at 4 * 16 = 0x40, which marks the stage, before the opposite stage is
        // set. A case for either stage gets no replacement and is tested with no stage at all.
        std::memset(picture.chr.data() + 0x40, 0, 16);
        if (c.scene == 'F') ground_stage();
        if (c.scene == 'G') flight_stage();
        present_enhanced();
        EXPECT_EQ(0, *c.count) << c.name << ": other scene";
        if (special == NONE) return;
        prepare(c, special);
        // One flipped bit is enough: tile 95 is no longer uniform, and an FNV-1a hash always
        // changes when a single byte does.
        picture.chr[special == SOLID_95 ? 0x5F0 : 0x1000] ^= 0x10;
        present_enhanced();
        EXPECT_EQ(0, *c.count) << c.name << ": pattern bytes";
    }
};

TEST_F(ObjectGates, EveryConditionOfEveryStep) {
    // One tile mirrored into four quadrants. 0xB4 is tile 180, one of the three whose fingerprints
    // the serpent case lists.
    const sprite_rows two_by_two_b4 = {{0, 0, 0xB4, 0}, {8, 0, 0xB4, 0x40}, {0, 8, 0xB4, 0x80}, {8, 8, 0xB4, 0xC0}};
    const gate_case cases[] = {
        {"flying masks", 'F', &ombrel_art_flying_mask,
         run_of(151, {0xFC20EC48, 0x9424194E, 0xCF9C2475, 0xAAB1F86D, 0x0795A185, 0x6CE52A98}),
         {{0, 0, 0x37, 3}, {8, 0, 0x38, 3}, {0, 8, 0x39, 3}, {8, 8, 0x3A, 3}, {0, 16, 0x3B, 3}, {8, 16, 0x3C, 3}},
         &ombrel_flying_mask_count},
        {"orbs", 'F', &ombrel_art_orb, {},
         {{0, 0, 0x82, 0}, {8, 0, 0x82, 0x40}, {0, 8, 0x82, 0x80}, {8, 8, 0x82, 0xC0}}, &ombrel_orb_count},
        {"bolts", 'F', &ombrel_art_bolt, {}, {{0, 0, 0x80, 0}, {0, 8, 0x80, 0x80}}, &ombrel_bolt_count},
        {"wyverns", 'G', &ombrel_art_wyvern, {},
         {{0, 8, 0xF2, 1}, {0, 16, 0xF5, 1}, {0, 24, 0xF7, 1}, {8, 8, 0xF9, 1}, {8, 16, 0xF6, 1}, {8, 24, 0xF8, 1},
          {16, 8, 0xFA, 1}},
         &ombrel_wyvern_count},
        {"guardians", 'G', &ombrel_art_guardian, {{188, 0xF05DCBBC}},
         {{0, 0, 0xBC, 0x23}, {8, 0, 0xBC, 0x63}, {0, 8, 0xBC, 0xA3}, {8, 8, 0xBC, 0xE3}}, &ombrel_guardian_count},
        {"green orbs", 'G', &ombrel_art_green_orb, {{132, 0x2C79497F}},
         {{0, 0, 0xD9, 3}, {8, 0, 0xDA, 3}, {0, 8, 0xDB, 3}, {8, 8, 0xDC, 3}}, &ombrel_green_orb_count},
        {"spring jumpers", 'G', &ombrel_art_spring_jumper, {{228, 0xD6746FF3}},
         {{0, 0, 0xE4, 3}, {8, 0, 0xE5, 3}, {0, 8, 0xE4, 0x83}, {8, 8, 0xE5, 0x83}}, &ombrel_spring_jumper_count},
        {"serpents", 'G', &ombrel_art_serpent, {{177, 0x8AA1FE0A}, {180, 0x78DE952B}, {181, 0x0259FA8E}},
         two_by_two_b4, &ombrel_serpent_count},
        {"bursts", 'S', &ombrel_art_burst,
         {{115, 0xCCABE63D}, {119, 0x8C9F9EA7}, {123, 0xFBA2E4B5}, {124, 0x5344A9A5}, {125, 0x90842621},
          {126, 0x9813D9C5}, {127, 0x8EFFE53A}},
         {{0, 0, 0x7B, 0}}, &ombrel_burst_count},
        {"blue orbs", 'F', &ombrel_art_blue_orb, {{86, 0x6A855936}, {90, 0x21735086}},
         {{0, 0, 0x56, 0}, {8, 0, 0x5A, 0}, {0, 8, 0x5A, 0xC0}, {8, 8, 0x5A, 0x80}}, &ombrel_blue_orb_count},
        {"swirls", 'F', &ombrel_art_swirl,
         {{32, 0x0F6B0CC9}, {33, 0xCC9A0FC9}, {37, 0xD44E1F55}, {46, 0x54A29FC5}}, {{0, 0, 0x20, 3}},
         &ombrel_swirl_count},
        {"death halos", 'F', &ombrel_art_death_halo, {{94, 0xF9DFBA95}}, {{0, 0, 0x5E, 2}, {8, 0, 0x5E, 0x42}},
         &ombrel_death_halo_count},
        {"chamber eyes", 'G', &ombrel_art_chamber_eyes,
         {{251, 0xB400CAC7}, {252, 0xF9457C65}, {253, 0x92A839AE}, {254, 0xAF773048}, {255, 0xA23E2768},
          {192, 0xD74A8658}, {193, 0x2A0C1497}, {194, 0x28BBE88C}, {195, 0x13ACE54E}, {196, 0x0B5D2D72}},
         {{0, 0, 0xFB, 0}, {8, 0, 0xFB, 0x40}, {0, 8, 0xFC, 0}, {8, 8, 0xFC, 0x40}}, &ombrel_chamber_eyes_count},
        {"turrets", 'G', &ombrel_art_turret, run_of(198, {0xCDC9F362, 0xD1CCF686, 0x41195292, 0x0C4D4891}),
         {{0, 0, 0xC6, 1}, {8, 0, 0xC7, 1}, {16, 0, 0xC6, 0x41}, {4, 8, 0xC8, 2}, {12, 8, 0xC8, 0x42}},
         &ombrel_turret_count},
        {"flight flashes", 'F', &ombrel_art_flash, {{83, 0x34F7C63D}}, {{0, 0, 0x53, 0}}, &ombrel_flight_flash_count},
        {"guardian darts", 'G', &ombrel_art_guardian_dart, {{190, 0x6E90F7BD}, {191, 0x975E0361}},
         {{0, 0, 0xBF, 3}, {0, 8, 0xBE, 3}}, &ombrel_guardian_dart_count},
        {"late guardian", 'N', &ombrel_art_late_guardian,
         run_of(55, {0x731C8A0D, 0x4395DCFD, 0x9ACA9543, 0x7536205C, 0xC216C30A, 0x08CB0841}),
         {{0, 0, 0x37, 3}, {8, 0, 0x38, 3}, {0, 8, 0x39, 3}, {8, 8, 0x3A, 3}}, &ombrel_late_guardian_count},
        {"shots of kind 2", 'G', &ombrel_art_shot, {{73, 0xDC638C05}}, {{0, 0, 0x49, 0x42}}, &ombrel_shot_count},
        {"shots of kind 3", 'G', &ombrel_art_impact, {{87, 0x0BA8ECB3}}, {{0, 0, 0x57, 0x40}}, &ombrel_shot_count},
        {"shots of kind 5", 'F', &ombrel_art_impact, {{0x5D, 0xFA1C0E66}}, {{0, 0, 0x5D, 0}}, &ombrel_shot_count},
        {"shots of kind 6", 'G', &ombrel_art_pellet, {{0xC5, 0xBD786F95}}, {{0, 0, 0xC5, 1}}, &ombrel_shot_count},
        {"shots of kind 7", 'G', &ombrel_art_flash, {{0xCA, 0x09A18705}}, {{0, 0, 0xCA, 2}}, &ombrel_shot_count},
    };
    for (const gate_case& c : cases) check(c);
    // The braces hold two pointers, which do not convert to uint32_t, so the vector is filled from
    // the range between them. Cannons and glows share these tiles and the same image.
    std::vector<std::pair<int, uint32_t>> cannon_tiles =
        run_of(128, {ombrel_cannon_fingerprints, ombrel_cannon_fingerprints + OMBREL_CANNON_TILES});
    check({"boss cannons", 'G', &ombrel_art_boss_cannon, cannon_tiles, {{0, 0, 0x80, 3}, {8, 0, 0x81, 3}},
           &ombrel_boss_cannon_count});
    check({"boss glows", 'G', &ombrel_art_boss_cannon, cannon_tiles, {{0, 0, 0xA8, 0}}, &ombrel_boss_glow_count});
    check({"flashes", 'S', &ombrel_art_flash, {}, {{0, 0, 0x5F, 2}}, &ombrel_flash_count}, SOLID_95);
    // No tile fingerprints are listed here, so the table hash is the only pattern condition
    // probed.
    check({"treasures", 'G', &ombrel_art_bonus_treasures, {},
           {{0, 0, 0x8A, 0}, {8, 0, 0x8B, 0}, {0, 8, 0x8C, 0}, {8, 8, 0x8D, 0}}, &ombrel_treasure_count},
          TREASURE_TABLE);
}

}  // namespace
