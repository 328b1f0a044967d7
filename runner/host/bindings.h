// Input bindings: for each player an input source, a preferred controller
// and a stick deadzone; for each console button and each shortcut a key and
// a controller binding. Also their text forms, which config.ini and the TCP
// commands use: SDL's scancode names for keys, SDL's game-controller button
// and axis names for controllers.
//
// A controller binding is one integer, a host_pad_code:
//   0           none
//   1-99        one button: button + 1
//   100-999     a half axis: 100 + 2 * axis, + 1 for the positive half
//               (only axes 0-5, codes 100-111, ever act)
//   1000 and up two or more buttons held together: 1000 + mask, bit b =
//               button b
// Buttons and axes are numbered as SDL numbers them.
#pragma once
#include <cstdint>
#include <string>

constexpr unsigned HOST_PLAYERS = 2;
constexpr unsigned HOST_BUTTONS = 8;    // a, b, select, start, up, down, left, right
constexpr unsigned HOST_SHORTCUTS = 7;  // disk, menu, fast_forward, screenshot, fullscreen, save_state, load_state
constexpr unsigned HOST_DEVICE_TEXT = 40;

enum host_source : uint32_t { HOST_SOURCE_NONE = 0, HOST_SOURCE_KEYBOARD = 1, HOST_SOURCE_GAMEPAD = 2 };

enum host_shortcut_index : unsigned {
    HOST_SHORTCUT_DISK,
    HOST_SHORTCUT_MENU,
    HOST_SHORTCUT_FAST_FORWARD,
    HOST_SHORTCUT_SCREENSHOT,
    HOST_SHORTCUT_FULLSCREEN,
    HOST_SHORTCUT_SAVE_STATE,
    HOST_SHORTCUT_LOAD_STATE,
};

// Code ranges of host_pad_code.
constexpr uint32_t HOST_PAD_AXIS = 100;
constexpr uint32_t HOST_PAD_CHORD = 1000;
constexpr unsigned HOST_PAD_AXES = 6;
constexpr unsigned HOST_PAD_BUTTONS = 21;

struct host_binding {
    uint32_t scancode;  // SDL scancode, 0 = no key
    uint32_t pad;       // host_pad_code
};

struct host_bindings {
    uint32_t source[HOST_PLAYERS];                  // host_source
    char device[HOST_PLAYERS][HOST_DEVICE_TEXT];    // GUID text of the preferred controller, empty for none
    uint32_t deadzone[HOST_PLAYERS];                // stick deadzone in percent, 0-100
    host_binding player[HOST_PLAYERS][HOST_BUTTONS];
    host_binding shortcut[HOST_SHORTCUTS];
};

// Table texts; an index out of range gives "".
const char* host_button_key(unsigned index);
const char* host_button_label(unsigned index);
const char* host_shortcut_key(unsigned index);
const char* host_shortcut_label(unsigned index);

void host_bindings_defaults(host_bindings* bindings);

// SDL's name for scancodes 1-511 that have one, else "None".
std::string host_key_name(uint32_t scancode);
// Leading blanks skipped; "" or "none" (any case) is 0; else SDL's scancode
// name or one of the aliases enter, esc, lshift, rshift, lctrl, rctrl (any
// case). False, with *scancode untouched, for anything else.
bool host_key_parse(const char* text, uint32_t* scancode);

// "a", "righttrigger+", "leftshoulder+rightshoulder", or "none".
std::string host_pad_name(uint32_t code);
// The inverse of host_pad_name: the text is cut at its first ',', its ends'
// blanks trimmed and read in any case. False, with *code untouched, for a
// text that names no button, chord or half axis.
bool host_pad_parse(const char* text, uint32_t* code);

// A binding as a player would read it: "D / LB", "F11", "RT"; "DISK" for a
// binding with neither a key nor a controller input. Upper case.
std::string host_binding_label(const host_binding& binding);
