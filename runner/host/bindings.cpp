/*
 * Holds the default bindings and translates key and controller codes to text and back. Parsing
 * trims the text, looks it up through SDL's name functions and writes the code only on success;
 * naming picks the SDL lookup from the range the code lies in. The player-facing label is built on
 * the naming functions, with a table of short names tried first. The tables are constant, so no
 * call depends on an earlier one.
 */
#include "bindings.h"

#include <SDL.h>

#include <cctype>
#include <string_view>

#include "text.h"

namespace {

struct name_pair {
    const char* key;
    const char* label;
};

// Row order is the button index, and player1_defaults follows the same order; moving a row here
// means moving it there.
constexpr name_pair button_names[HOST_BUTTONS] = {
    {"a", "A"},   {"b", "B"},       {"select", "Select"}, {"start", "Start"},
    {"up", "Up"}, {"down", "Down"}, {"left", "Left"},     {"right", "Right"},
};

// Rows follow host_shortcut_index, as do those of shortcut_defaults.
constexpr name_pair shortcut_names[HOST_SHORTCUTS] = {
    {"disk", "Disk (show / swap side)"},
    {"menu", "Menu"},
    {"fast_forward", "Fast-forward (hold)"},
    {"screenshot", "Screenshot"},
    {"fullscreen", "Fullscreen"},
    {"save_state", "Save state"},
    {"load_state", "Load state"},
};

struct key_alias {
    const char* name;
    uint32_t scancode;
};

// Extra spellings for keys SDL names differently, such as "Return" and "Left Shift".
constexpr key_alias key_aliases[] = {
    {"enter", SDL_SCANCODE_RETURN}, {"esc", SDL_SCANCODE_ESCAPE},  {"lshift", SDL_SCANCODE_LSHIFT},
    {"rshift", SDL_SCANCODE_RSHIFT}, {"lctrl", SDL_SCANCODE_LCTRL}, {"rctrl", SDL_SCANCODE_RCTRL},
};

// Short labels of the controller inputs a player most often binds to a
// shortcut; any other code is labelled with its config.ini name.
constexpr struct {
    // A host_pad_code, hence the 1 added to SDL's button numbers in the rows.
    uint32_t code;
    const char* label;
} pad_labels[] = {
    {1 + SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "LB"},
    {1 + SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "RB"},
    {1 + SDL_CONTROLLER_BUTTON_LEFTSTICK, "L3"},
    {1 + SDL_CONTROLLER_BUTTON_RIGHTSTICK, "R3"},
    {1 + SDL_CONTROLLER_BUTTON_BACK, "BACK"},
    {1 + SDL_CONTROLLER_BUTTON_START, "START"},
    {1 + SDL_CONTROLLER_BUTTON_GUIDE, "GUIDE"},
    {HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1, "RT"},
    {HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_TRIGGERLEFT + 1, "LT"},
};

constexpr uint32_t key_count = SDL_NUM_SCANCODES;

// The added 1 keeps code 0 free for "none", because SDL's own numbering starts at 0 with the A
// button.
constexpr uint32_t pad_button(SDL_GameControllerButton button) { return uint32_t(button) + 1; }

constexpr host_binding player1_defaults[HOST_BUTTONS] = {
    {SDL_SCANCODE_Z, pad_button(SDL_CONTROLLER_BUTTON_A)},
    {SDL_SCANCODE_X, pad_button(SDL_CONTROLLER_BUTTON_X)},
    {SDL_SCANCODE_BACKSLASH, pad_button(SDL_CONTROLLER_BUTTON_BACK)},
    {SDL_SCANCODE_RETURN, pad_button(SDL_CONTROLLER_BUTTON_START)},
    {SDL_SCANCODE_UP, pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
    {SDL_SCANCODE_DOWN, pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
    {SDL_SCANCODE_LEFT, pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
    {SDL_SCANCODE_RIGHT, pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
};

// The right trigger is SDL axis 5, so fast-forward's code is 100 + 2 * 5 + 1 = 111, the positive
// half.
constexpr host_binding shortcut_defaults[HOST_SHORTCUTS] = {
    {SDL_SCANCODE_D, pad_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)},
    {SDL_SCANCODE_ESCAPE, pad_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
    {SDL_SCANCODE_TAB, HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1},
    {SDL_SCANCODE_F12, 0},
    {SDL_SCANCODE_F11, 0},
    {SDL_SCANCODE_F8, 0},
    {SDL_SCANCODE_F9, 0},
};

// Text of nothing but blanks gives an empty view, which both parsers read as "none".
std::string_view skip_blanks(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// SDL returns null for a button or axis it has no name for, and a std::string must not be built
// from null.
const char* or_none(const char* name) { return name ? name : "none"; }

// Names come out lowest bit first, whatever order the chord was typed in: mask 1536 (bits 9 and
// 10) gives "leftshoulder+rightshoulder". Bits from HOST_PAD_BUTTONS up are passed over.
std::string chord_name(uint32_t mask) {
    std::string text;
    for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++) {
        if (!(mask >> b & 1)) continue;
        if (!text.empty()) text += '+';
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b));
        text += name ? name : "?";
    }
    return text.empty() ? "none" : text;
}

// "leftx+" and the like: the text before the sign must be an axis name.
bool parse_half_axis(const std::string& text, uint32_t* code) {
    // The caller has checked that the text ends in a sign, so there is at least one character to
    // cut. "leftx-" becomes code 100 and "leftx+" 101.
    std::string name = text.substr(0, text.size() - 1);
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    *code = HOST_PAD_AXIS + 2 * uint32_t(axis) + (text.back() == '+' ? 1 : 0);
    return true;
}

// "a" or "a+b+...": every part a button name; one distinct button is that
// button's code, several a chord.
bool parse_buttons(const std::string& text, uint32_t* code) {
    // Collects one bit per named button, so order and repeats make no difference to the code.
    uint32_t mask = 0;
    int last = -1;
    for (size_t start = 0;;) {
        size_t plus = text.find('+', start);
        std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(part.c_str());
        // An empty part, as in "a++b", refuses the whole text. The test against 32 keeps the shift
        // below within the mask's width.
        if (part.empty() || button == SDL_CONTROLLER_BUTTON_INVALID || unsigned(button) >= 32) return false;
        mask |= 1u << button;
        // Used only when the mask ends up with a single bit, which is when mask & (mask - 1) is 0.
        // "a+a" leaves mask 1 and gives code 1, plain A; "a+b" leaves mask 3 and gives the chord
        // code 1003.
        last = button;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    *code = (mask & (mask - 1)) ? HOST_PAD_CHORD + mask : uint32_t(last) + 1;
    return true;
}

}  // namespace

const char* host_button_key(unsigned index) { return index < HOST_BUTTONS ? button_names[index].key : ""; }
const char* host_button_label(unsigned index) { return index < HOST_BUTTONS ? button_names[index].label : ""; }
const char* host_shortcut_key(unsigned index) { return index < HOST_SHORTCUTS ? shortcut_names[index].key : ""; }
const char* host_shortcut_label(unsigned index) { return index < HOST_SHORTCUTS ? shortcut_names[index].label : ""; }

void host_bindings_defaults(host_bindings* bindings) {
    *bindings = host_bindings{};
    // Player 1 starts on the keyboard and player 2 on a controller. The clearing above has already
    // emptied both preferred-device texts.
    bindings->source[0] = HOST_SOURCE_KEYBOARD;
    bindings->source[1] = HOST_SOURCE_GAMEPAD;
    for (unsigned p = 0; p < HOST_PLAYERS; p++) {
        bindings->deadzone[p] = 30;
        for (unsigned b = 0; b < HOST_BUTTONS; b++) {
            // The default keys go to player 1 alone, since one key would otherwise press the
            // button for both players. The controller defaults can be the same for both.
            bindings->player[p][b].scancode = p == 0 ? player1_defaults[b].scancode : 0;
            bindings->player[p][b].pad = player1_defaults[b].pad;
        }
    }
    for (unsigned s = 0; s < HOST_SHORTCUTS; s++) bindings->shortcut[s] = shortcut_defaults[s];
}

std::string host_key_name(uint32_t scancode) {
    // The range is checked before the cast to SDL's enum. SDL answers an empty string for a
    // scancode without a name, which the next line turns into "None".
    const char* name = scancode >= 1 && scancode < key_count ? SDL_GetScancodeName(SDL_Scancode(scancode)) : nullptr;
    return name && *name ? name : "None";
}

bool host_key_parse(const char* text, uint32_t* scancode) {
    std::string rest(skip_blanks(text));
    // Tested before SDL is asked, because SDL's lookup reports a failure for both texts and they
    // would be refused instead of clearing the key.
    if (rest.empty() || host_str_ieq(rest, "none")) {
        *scancode = 0;
        return true;
    }
    if (SDL_Scancode found = SDL_GetScancodeFromName(rest.c_str()); found != SDL_SCANCODE_UNKNOWN) {
        *scancode = uint32_t(found);
        return true;
    }
    // The aliases come second, so a name SDL knows keeps SDL's meaning.
    for (const key_alias& alias : key_aliases) {
        if (host_str_ieq(rest, alias.name)) {
            *scancode = alias.scancode;
            return true;
        }
    }
    return false;
}

std::string host_pad_name(uint32_t code) {
    // The ranges are tested from low to high; code 0 fits none of them and falls through to
    // "none".
    if (code >= 1 && code < HOST_PAD_AXIS)
        return or_none(SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code - 1)));
    if (code >= HOST_PAD_AXIS && code < HOST_PAD_CHORD) {
        // Two codes share each axis, so halving drops the sign: 111 gives (111 - 100) / 2 = 5. As
        // HOST_PAD_AXIS is even, an odd code is the positive half.
        uint32_t axis = (code - HOST_PAD_AXIS) / 2;
        return std::string(or_none(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis)))) +
               (code % 2 ? '+' : '-');
    }
    if (code >= HOST_PAD_CHORD) return chord_name(code - HOST_PAD_CHORD);
    return "none";
}

bool host_pad_parse(const char* text, uint32_t* code) {
    std::string_view view = skip_blanks(text);
    // Without a comma find gives npos, and substr then keeps the whole text.
    view = view.substr(0, view.find(','));
    // For an empty or all-blank view find_last_not_of gives npos; adding 1 wraps to 0, leaving an
    // empty view.
    view = view.substr(0, view.find_last_not_of(" \t") + 1);
    std::string lower(view);
    // tolower is undefined for negative values, which a plain char above 127 can be.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "none") {
        *code = 0;
        return true;
    }
    // A sign at the end means a half axis, a "+" further in separates buttons. "a+" is therefore
    // tried as an axis and refused.
    if (lower.back() == '+' || lower.back() == '-') return parse_half_axis(lower, code);
    return parse_buttons(lower, code);
}

std::string host_binding_label(const host_binding& binding) {
    // Scancode 0 is kept from host_key_name, whose "None" would otherwise appear in the label.
    std::string key = binding.scancode ? host_key_name(binding.scancode) : "";
    std::string pad;
    for (const auto& row : pad_labels)
        if (row.code == binding.pad) pad = row.label;
    // Inputs outside the short table, chords among them, get their config.ini name.
    if (pad.empty() && binding.pad) pad = host_pad_name(binding.pad);
    // Both parts are joined with a slash, a single one stands alone, and "DISK" remains when both
    // are empty.
    std::string label = !key.empty() && !pad.empty() ? key + " / " + pad : !key.empty() ? key : !pad.empty() ? pad : "DISK";
    for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
    return label;
}
