// One frame's mapping: synthetic keyboard and controller snapshots through
// the bindings into the player bytes and the shortcut flags.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "host/input_map.h"

namespace {

// Sets up bindings and a snapshot of keys and controllers by hand, runs host_input_map on them,
// and compares the player bytes, shortcut flags and pad assignment that come out. The fixture
// starts from the default bindings, where player 1 uses the keyboard and player 2 a controller; a
// test changes bindings or snapshot in place and calls map() again. Shortcuts are expected to
// claim their inputs before the players see them. The last test calls host_input_assign_pads
// directly.
constexpr uint8_t A = 0x80, B = 0x40, START = 0x10, UP = 0x08, DOWN = 0x04, LEFT = 0x02, RIGHT = 0x01;
// A half axis is coded as HOST_PAD_AXIS plus twice the SDL axis number, plus 1 for the positive
// half. The right trigger is axis 5, so its positive half is HOST_PAD_AXIS + 11 and its negative
// half one less.
constexpr uint32_t RIGHT_TRIGGER_PLUS = HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1;
constexpr uint32_t LEFTX_PLUS = HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_LEFTX + 1;

uint32_t bit(SDL_GameControllerButton button) { return 1u << button; }

class InputMap : public ::testing::Test {
protected:
    InputMap() {
        host_bindings_defaults(&bindings);
        // The snapshot points at the fixture's own array, so a test can change keys between two
        // map() calls without setting the snapshot again.
        snapshot.keys = keys;
        snapshot.key_count = SDL_NUM_SCANCODES;
    }
    void pads(int count) {
        snapshot.pad_count = count;
        // The count is stored as given, but names are written only for the HOST_MAX_PADS entries
        // the array has. A test can therefore claim 12 controllers without writing past the end.
        for (int i = 0; i < count && i < HOST_MAX_PADS; i++) std::snprintf(snapshot.pad_guid[i], HOST_GUID_TEXT, "guid%d", i);
    }
    host_input_frame map() {
        // Each call starts from a zeroed frame, so nothing pressed in an earlier call can show in
        // this one.
        host_input_frame frame{};
        host_input_map(bindings, snapshot, &frame);
        return frame;
    }
    void both_on_pads() {
        bindings.source[0] = bindings.source[1] = HOST_SOURCE_GAMEPAD;
        pads(2);
    }

    host_bindings bindings{};
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    host_input_snapshot snapshot{};
};

TEST_F(InputMap, KeyboardPlayer) {
    // By default Z is player 1's a, Return its start and Up its up.
    keys[SDL_SCANCODE_Z] = keys[SDL_SCANCODE_RETURN] = keys[SDL_SCANCODE_UP] = 1;
    pads(1);
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_Y);
    host_input_frame frame = map();
    EXPECT_EQ(A | START | UP, frame.p1);
    EXPECT_EQ(0, frame.p2) << "player 2 has the pad, but nothing is bound to Y";
    EXPECT_EQ(-1, frame.pad_of_player[0]);
    EXPECT_EQ(0, frame.pad_of_player[1]);
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(A, map().p2);
    // A keyboard player ignores every controller, a gamepad player the keys.
    keys[SDL_SCANCODE_Z] = keys[SDL_SCANCODE_RETURN] = keys[SDL_SCANCODE_UP] = 0;
    // Player 2 reads a controller, so this key binding must not add the b bit; the a bit still
    // comes from the pad button set above.
    bindings.player[1][1].scancode = SDL_SCANCODE_B;
    keys[SDL_SCANCODE_B] = 1;
    frame = map();
    EXPECT_EQ(0, frame.p1);
    EXPECT_EQ(A, frame.p2);
    // A key beyond the snapshot's count is never down.
    snapshot.key_count = SDL_SCANCODE_B;
    bindings.player[0][1].scancode = SDL_SCANCODE_B;
    EXPECT_EQ(0, map().p1);
}

TEST_F(InputMap, OppositeDirectionsCancelOnAnyMixOfInputs) {
    keys[SDL_SCANCODE_LEFT] = keys[SDL_SCANCODE_RIGHT] = keys[SDL_SCANCODE_Z] = 1;
    EXPECT_EQ(A, map().p1);
    keys[SDL_SCANCODE_UP] = keys[SDL_SCANCODE_DOWN] = 1;
    EXPECT_EQ(A, map().p1);
    // With down released, up is alone again, while left and right still cancel.
    keys[SDL_SCANCODE_DOWN] = 0;
    EXPECT_EQ(A | UP, map().p1);

    bindings.source[0] = HOST_SOURCE_GAMEPAD;
    pads(1);
    // The d-pad and the stick are joined before opposites cancel. Left against stick right gives
    // nothing, and down from both gives a single DOWN bit. The value 20000 lies beyond the default
    // 30 percent threshold of 9830.
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT) | bit(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = 20000;  // stick right against the pad's left
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTY] = 20000;  // stick down with the pad's down
    EXPECT_EQ(DOWN, map().p1);
    // SDL's y axis grows downward, so a negative value is up and now cancels the d-pad's down.
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTY] = -20000;
    EXPECT_EQ(0, map().p1);
}

TEST_F(InputMap, DeadzoneThresholds) {
    const struct {
        uint32_t percent;
        // The percentage is held to 5 through 95 and then taken of 32767, dropping the fraction:
        // 30 gives 9830.1, so 9830, and 50 gives 16383.5, so 16383. Both 0 and 4 count as 5,
        // giving 1638.
        int threshold;
    } cases[] = {{0, 1638}, {4, 1638}, {5, 1638}, {30, 9830}, {50, 16383}, {95, 31128}, {96, 31128}, {100, 31128}};
    for (const auto& c : cases) EXPECT_EQ(c.threshold, host_deadzone_threshold(c.percent)) << c.percent;

    // The left stick moves a gamepad player exactly from the threshold on.
    bindings.source[0] = HOST_SOURCE_GAMEPAD;
    pads(1);
    for (uint32_t percent : {0u, 30u, 100u}) {
        bindings.deadzone[0] = percent;
        int d = host_deadzone_threshold(percent);
        // One below the threshold must give nothing and the threshold itself must move the player,
        // so the comparison includes the limit on both sides of the centre.
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = int16_t(d - 1);
        EXPECT_EQ(0, map().p1) << percent;
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = int16_t(d);
        EXPECT_EQ(RIGHT, map().p1) << percent;
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = int16_t(-d);
        EXPECT_EQ(LEFT, map().p1) << percent;
        // The x axis goes back to the centre first, so that the y axis alone decides the next
        // result.
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = 0;
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTY] = int16_t(-d);
        EXPECT_EQ(UP, map().p1) << percent;
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTY] = 0;
    }
}

// The right trigger's positive half is fast_forward by default: it fires at
// half travel whatever the deadzone and then takes the axis from player
// bindings; below that a player's half-axis binding acts at its deadzone.
TEST_F(InputMap, HalfAxisAgainstShortcut) {
    bindings.player[1][1].pad = RIGHT_TRIGGER_PLUS;  // player 2's b
    pads(1);
    const struct {
        int16_t trigger;
        uint8_t p2;
        uint8_t fast_forward;
    } cases[] = {{9829, 0, 0}, {9830, B, 0}, {16383, B, 0}, {16384, 0, 1}, {32767, 0, 1}, {-32768, 0, 0}};
    for (const auto& c : cases) {
        snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = c.trigger;
        host_input_frame frame = map();
        EXPECT_EQ(c.p2, frame.p2) << c.trigger;
        EXPECT_EQ(c.fast_forward, frame.shortcut[HOST_SHORTCUT_FAST_FORWARD]) << c.trigger;
    }
    // A negative half fires at -16384 and takes only its own half.
    bindings.shortcut[HOST_SHORTCUT_MENU].pad = RIGHT_TRIGGER_PLUS - 1;
    // At -16384 this binding is past its own deadzone of 9830, so p2 can be 0 only because the
    // menu shortcut took the negative half.
    bindings.player[1][0].pad = RIGHT_TRIGGER_PLUS - 1;
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = -16384;
    host_input_frame frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_MENU]);
    EXPECT_EQ(0, frame.p2);
}

TEST_F(InputMap, ShortcutsTakeTheirInputsFromPlayers) {
    // Tab is fast_forward; player 1's a also on Tab never fires while it is held.
    bindings.player[0][0].scancode = SDL_SCANCODE_TAB;
    // X is player 1's default b. It is not a shortcut key, so it still counts while Tab is
    // claimed.
    keys[SDL_SCANCODE_TAB] = keys[SDL_SCANCODE_X] = 1;
    host_input_frame frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_FAST_FORWARD]);
    EXPECT_EQ(B, frame.p1);

    // A button bound to a shortcut and to a player button: the shortcut
    // takes it on each pad where the shortcut's inputs are held.
    both_on_pads();
    // A single button is stored as its SDL number plus 1, which leaves 0 to mean unbound.
    bindings.player[0][0].pad = bindings.player[1][0].pad = 1 + SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    bindings.shortcut[HOST_SHORTCUT_DISK].pad =
        HOST_PAD_CHORD + (bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) | bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    // The menu shortcut is on the right shoulder by default. Unbound, it cannot claim half of the
    // chord under test.
    bindings.shortcut[HOST_SHORTCUT_MENU].pad = 0;
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    snapshot.pad_buttons[1] = bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) | bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_DISK]);
    EXPECT_EQ(A, frame.p1) << "pad 0 holds only half the chord";
    EXPECT_EQ(0, frame.p2) << "the chord fired on pad 1";
    // With one button as the shortcut, both pads hold its whole input, so both players lose their
    // a.
    bindings.shortcut[HOST_SHORTCUT_DISK].pad = 1 + SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_DISK]);
    EXPECT_EQ(0, frame.p1);
    EXPECT_EQ(0, frame.p2);
}

TEST_F(InputMap, Chords) {
    const uint32_t lb_rb = HOST_PAD_CHORD + (bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) | bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    bindings.shortcut[HOST_SHORTCUT_DISK].pad = lb_rb;
    bindings.shortcut[HOST_SHORTCUT_MENU].pad = 0;
    bindings.player[1][0].pad = 1 + SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    bindings.player[1][1].pad = HOST_PAD_CHORD + (bit(SDL_CONTROLLER_BUTTON_X) | bit(SDL_CONTROLLER_BUTTON_Y));
    pads(1);
    // Left shoulder and X are each half of a different chord. Neither chord fires, and the left
    // shoulder stays free for player 2's a.
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) | bit(SDL_CONTROLLER_BUTTON_X);
    host_input_frame frame = map();
    EXPECT_EQ(0, frame.shortcut[HOST_SHORTCUT_DISK]);
    EXPECT_EQ(A, frame.p2) << "half a chord is not the chord";
    snapshot.pad_buttons[0] |= bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) | bit(SDL_CONTROLLER_BUTTON_Y);
    frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_DISK]);
    EXPECT_EQ(B, frame.p2) << "the chord took the left shoulder";
    // A player chord with one consumed button does not fire.
    bindings.player[1][1].pad = HOST_PAD_CHORD + (bit(SDL_CONTROLLER_BUTTON_X) | bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    EXPECT_EQ(0, map().p2);
    // The empty chord never fires.
    bindings.shortcut[HOST_SHORTCUT_SCREENSHOT].pad = HOST_PAD_CHORD;
    bindings.player[1][2].pad = HOST_PAD_CHORD;
    // With the low 21 button bits set, an empty mask would count as fully held if only its bits
    // were compared; the mapping has to refuse it separately.
    snapshot.pad_buttons[0] = 0x1FFFFF;
    frame = map();
    EXPECT_EQ(0, frame.shortcut[HOST_SHORTCUT_SCREENSHOT]);
    // 0x20 is the bit of binding index 2, between B at index 1 and START at index 3.
    EXPECT_EQ(0, frame.p2 & 0x20);
}

// The left stick moves a gamepad player even when a shortcut took its axis.
TEST_F(InputMap, LeftStickAlwaysMovesTheGamepadPlayer) {
    bindings.shortcut[HOST_SHORTCUT_SCREENSHOT].pad = LEFTX_PLUS;
    // Index 7 is right. The shortcut claims this half axis at 20000, so RIGHT can only come from
    // the built-in stick movement.
    bindings.player[1][7].pad = LEFTX_PLUS;
    pads(1);
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = 20000;
    host_input_frame frame = map();
    EXPECT_EQ(1, frame.shortcut[HOST_SHORTCUT_SCREENSHOT]);
    EXPECT_EQ(RIGHT, frame.p2);
}

TEST_F(InputMap, NoSourceOrNoControllerPressesNothing) {
    bindings.source[0] = HOST_SOURCE_NONE;
    keys[SDL_SCANCODE_Z] = 1;
    pads(1);
    snapshot.pad_buttons[0] = bit(SDL_CONTROLLER_BUTTON_A);
    snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_LEFTX] = 32767;
    host_input_frame frame = map();
    EXPECT_EQ(0, frame.p1);
    EXPECT_EQ(A | RIGHT, frame.p2);
    // Only the count changes; the button and stick values of pad 0 stay set, which shows that the
    // count decides what is read.
    pads(0);
    frame = map();
    EXPECT_EQ(0, frame.p2);
    EXPECT_EQ(-1, frame.pad_of_player[1]);
    // Shortcuts read only the open controllers.
    bindings.shortcut[HOST_SHORTCUT_SCREENSHOT].pad = 1 + SDL_CONTROLLER_BUTTON_A;
    EXPECT_EQ(0, map().shortcut[HOST_SHORTCUT_SCREENSHOT]);
}

TEST_F(InputMap, ControllerAssignment) {
    // Source 1 is the keyboard and 2 a controller. Named devices are matched for both players
    // before anyone takes the first free pad: if player 2 names guid0, player 1 gets pad 1. If
    // both name guid1, player 1 gets it and player 2 falls back to pad 0.
    const struct {
        const char* name;
        uint32_t source1;
        const char* device1;
        uint32_t source2;
        const char* device2;
        int pads;
        int32_t pad1, pad2;
    } cases[] = {
        {"first free in order", 2, "", 2, "", 2, 0, 1},
        {"a match beats the other's fallback", 2, "", 2, "guid0", 2, 1, 0},
        {"both matched", 2, "guid1", 2, "guid0", 2, 1, 0},
        {"a device not present falls back", 2, "guid7", 2, "", 2, 0, 1},
        {"one pad, two players", 2, "", 2, "", 1, 0, -1},
        {"one pad matched by player 2", 2, "", 2, "guid0", 1, -1, 0},
        {"same device twice", 2, "guid1", 2, "guid1", 2, 1, 0},
        {"keyboard player takes none", 1, "guid0", 2, "", 2, -1, 0},
        {"no pads", 2, "guid0", 2, "", 0, -1, -1},
        {"only eight pads are read", 2, "guid8", 2, "", 12, 0, 1},
    };
    for (const auto& c : cases) {
        bindings.source[0] = c.source1;
        bindings.source[1] = c.source2;
        std::snprintf(bindings.device[0], HOST_DEVICE_TEXT, "%s", c.device1);
        std::snprintf(bindings.device[1], HOST_DEVICE_TEXT, "%s", c.device2);
        pads(c.pads);
        // Left without a value on purpose of the check: the call has to write both entries, with
        // -1 for a player who gets no pad.
        int32_t assigned[HOST_PLAYERS];
        host_input_assign_pads(bindings, snapshot, assigned);
        EXPECT_EQ(c.pad1, assigned[0]) << c.name;
        EXPECT_EQ(c.pad2, assigned[1]) << c.name;
    }
}

}  // namespace
