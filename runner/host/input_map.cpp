/*
 * Turns one snapshot of keys and pads into two player bytes and the shortcut flags. host_input_map
 * first tests each shortcut and records the inputs it used in consumed_inputs, then gives pads to
 * players, then builds each player's byte without the recorded inputs. That order matters: a byte
 * built before the shortcuts were tested would still hold their keys. Nothing is kept between
 * calls, so the result depends only on the bindings and the snapshot.
 */
#include "input_map.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// What the shortcuts took this frame.
struct consumed_inputs {
    const host_input_snapshot* snapshot;
    uint8_t keys[SDL_NUM_SCANCODES];
    uint32_t buttons[HOST_MAX_PADS];
    uint32_t half_axis[HOST_MAX_PADS];  // a host_pad_code, 0 none
};

std::string_view bounded(const char* text, size_t size) { return {text, strnlen(text, size)}; }

// Held to 0 to 8 because it bounds the loops over the pad arrays.
int open_pads(const host_input_snapshot& snapshot) { return std::clamp(snapshot.pad_count, 0, HOST_MAX_PADS); }

// Scancode 0 is SDL's unknown key and is never down. The SDL_NUM_SCANCODES bound also guards
// consumed_inputs::keys, which callers index with the same scancode after this test.
bool key_down(const host_input_snapshot& snapshot, uint32_t scancode) {
    return scancode > 0 && scancode < uint32_t(std::max(snapshot.key_count, 0)) &&
           scancode < SDL_NUM_SCANCODES && snapshot.keys[scancode];
}

// The buttons a one-button or chord code names; 0 for any other code.
uint32_t code_buttons(uint32_t code) {
    // Code 3 gives bit 2, which is 0x4.
    if (code >= 1 && code <= 32) return 1u << (code - 1);
    return code >= HOST_PAD_CHORD ? code - HOST_PAD_CHORD : 0;
}

bool is_half_axis(uint32_t code) { return code >= HOST_PAD_AXIS && code < HOST_PAD_AXIS + 2 * HOST_PAD_AXES; }

// Two codes share an axis; the odd one is its positive half, the even one its negative half.
// Callers test is_half_axis first, as the code indexes pad_axes.
bool half_axis_at(const host_input_snapshot& snapshot, int pad, uint32_t code, int threshold) {
    int value = snapshot.pad_axes[pad][(code - HOST_PAD_AXIS) / 2];
    return code % 2 ? value >= threshold : value <= -threshold;
}

// Goes on after the first match, so that the key and each pad that satisfies the binding are
// marked as used. It reads the snapshot and not the marks, so two shortcuts on one key both fire.
bool shortcut_active(const host_binding& binding, consumed_inputs* used) {
    const host_input_snapshot& snapshot = *used->snapshot;
    bool active = false;
    if (key_down(snapshot, binding.scancode)) {
        active = true;
        used->keys[binding.scancode] = 1;
    }
    uint32_t buttons = code_buttons(binding.pad);
    for (int pad = 0; pad < open_pads(snapshot); pad++) {
        if (buttons && (snapshot.pad_buttons[pad] & buttons) == buttons) {
            active = true;
            used->buttons[pad] |= buttons;
        } else if (is_half_axis(binding.pad) && half_axis_at(snapshot, pad, binding.pad, HOST_SHORTCUT_AXIS)) {
            active = true;
            used->half_axis[pad] = binding.pad;
        }
    }
    return active;
}

bool pad_pressed(uint32_t code, int pad, int threshold, const consumed_inputs& used) {
    const host_input_snapshot& snapshot = *used.snapshot;
    // A chord needs all its buttons held, and one button taken by a shortcut blocks the whole
    // chord.
    if (uint32_t buttons = code_buttons(code))
        return (snapshot.pad_buttons[pad] & buttons) == buttons && !(used.buttons[pad] & buttons);
    return is_half_axis(code) && half_axis_at(snapshot, pad, code, threshold) && code != used.half_axis[pad];
}

uint8_t left_stick(const host_input_snapshot& snapshot, int pad, int threshold) {
    int x = snapshot.pad_axes[pad][SDL_CONTROLLER_AXIS_LEFTX];
    int y = snapshot.pad_axes[pad][SDL_CONTROLLER_AXIS_LEFTY];
    uint8_t bits = 0;
    if (y <= -threshold) bits |= host_button_bit(4);
    if (y >= threshold) bits |= host_button_bit(5);
    if (x <= -threshold) bits |= host_button_bit(6);
    if (x >= threshold) bits |= host_button_bit(7);
    return bits;
}

// Up, down and right together, 0x0D, become right alone, 0x01.
uint8_t cancel_opposites(uint8_t bits) {
    constexpr uint8_t up_down = host_button_bit(4) | host_button_bit(5);
    constexpr uint8_t left_right = host_button_bit(6) | host_button_bit(7);
    if ((bits & up_down) == up_down) bits &= uint8_t(~up_down);
    if ((bits & left_right) == left_right) bits &= uint8_t(~left_right);
    return bits;
}

// A gamepad player without a pad gets 0, as does a source that is neither keyboard nor gamepad.
uint8_t player_byte(const host_bindings& bindings, unsigned player, int pad, const consumed_inputs& used) {
    const host_binding* buttons = bindings.player[player];
    int threshold = host_deadzone_threshold(bindings.deadzone[player]);
    uint8_t bits = 0;
    if (bindings.source[player] == HOST_SOURCE_KEYBOARD) {
        for (unsigned b = 0; b < HOST_BUTTONS; b++)
            if (key_down(*used.snapshot, buttons[b].scancode) && !used.keys[buttons[b].scancode])
                bits |= host_button_bit(b);
    } else if (bindings.source[player] == HOST_SOURCE_GAMEPAD && pad >= 0) {
        for (unsigned b = 0; b < HOST_BUTTONS; b++)
            if (pad_pressed(buttons[b].pad, pad, threshold, used)) bits |= host_button_bit(b);
        bits |= left_stick(*used.snapshot, pad, threshold);
    }
    return cancel_opposites(bits);
}

}  // namespace

// Held to 5 to 95 percent: 5 * 32767 / 100 is 1638. A threshold of 0 would let a half axis at rest
// count as pressed.
int host_deadzone_threshold(uint32_t percent) {
    if (percent < 5) return 1638;
    if (percent > 95) return 31128;
    return int(percent * 32767 / 100);
}

void host_input_assign_pads(const host_bindings& bindings, const host_input_snapshot& snapshot,
                            int32_t pad_of_player[HOST_PLAYERS]) {
    bool taken[HOST_MAX_PADS] = {};
    int pads = open_pads(snapshot);
    auto take = [&](unsigned player, auto fits) {
        for (int pad = 0; pad < pads; pad++) {
            if (taken[pad] || !fits(pad)) continue;
            taken[pad] = true;
            pad_of_player[player] = pad;
            return;
        }
    };
    for (unsigned p = 0; p < HOST_PLAYERS; p++) pad_of_player[p] = -1;
    // Named devices are served for both players first: if player 2 names pad 0 and player 1 names
    // none, player 2 gets pad 0 and player 1 is left with pad 1.
    for (unsigned p = 0; p < HOST_PLAYERS; p++) {
        std::string_view device = bounded(bindings.device[p], HOST_DEVICE_TEXT);
        if (bindings.source[p] == HOST_SOURCE_GAMEPAD && !device.empty())
            take(p, [&](int pad) { return bounded(snapshot.pad_guid[pad], HOST_GUID_TEXT) == device; });
    }
    // A player whose named device is not connected, or is already taken, also ends up here.
    for (unsigned p = 0; p < HOST_PLAYERS; p++)
        if (bindings.source[p] == HOST_SOURCE_GAMEPAD && pad_of_player[p] < 0)
            take(p, [](int) { return true; });
}

void host_input_map(const host_bindings& bindings, const host_input_snapshot& snapshot, host_input_frame* frame) {
    *frame = host_input_frame{};
    consumed_inputs used{};
    used.snapshot = &snapshot;
    for (unsigned s = 0; s < HOST_SHORTCUTS; s++) frame->shortcut[s] = shortcut_active(bindings.shortcut[s], &used);
    host_input_assign_pads(bindings, snapshot, frame->pad_of_player);
    frame->p1 = player_byte(bindings, 0, frame->pad_of_player[0], used);
    frame->p2 = player_byte(bindings, 1, frame->pad_of_player[1], used);
}
