// One frame's input: the keyboard and up to eight game controllers, through
// the bindings, into the two console controller bytes and the shortcut
// flags.
//
// Shortcuts are resolved first and take their inputs away from the players:
// a key, a button or a half axis that made a shortcut fire presses no
// player button in the same frame (the left stick's directions excepted).
// A player button byte never holds up with down, nor left with right.
#pragma once
#include <cstdint>

#include "bindings.h"

constexpr int HOST_MAX_PADS = 8;
constexpr unsigned HOST_GUID_TEXT = 33;
// A shortcut's half axis fires at half travel whatever the deadzones.
constexpr int HOST_SHORTCUT_AXIS = 16384;

// Console controller bits (a in bit 7 ... right in bit 0): 0x80 >> button.
constexpr uint8_t host_button_bit(unsigned button) { return uint8_t(0x80u >> button); }

struct host_input_snapshot {
    const uint8_t* keys;  // per scancode, 1 = down
    int32_t key_count;
    int32_t pad_count;    // open controllers; only the first eight are read
    uint32_t pad_buttons[HOST_MAX_PADS];                 // bit b = button b down
    int16_t pad_axes[HOST_MAX_PADS][HOST_PAD_AXES];
    char pad_guid[HOST_MAX_PADS][HOST_GUID_TEXT];
};

struct host_input_frame {
    uint8_t p1;
    uint8_t p2;
    uint8_t shortcut[HOST_SHORTCUTS];   // 1 = active
    int32_t pad_of_player[HOST_PLAYERS];  // controller serving each player, -1 none
};

// A gamepad player takes first the free controller whose GUID text is its
// device, then any free one; player 1 before player 2 at each step.
void host_input_assign_pads(const host_bindings& bindings, const host_input_snapshot& snapshot,
                            int32_t pad_of_player[HOST_PLAYERS]);

void host_input_map(const host_bindings& bindings, const host_input_snapshot& snapshot, host_input_frame* frame);

// The stick travel at which a player's half axes and left stick act.
int host_deadzone_threshold(uint32_t percent);
