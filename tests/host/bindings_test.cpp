// Binding records and their text forms: key and controller names, aliases,
// chords, half axes and labels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bindings.h"

namespace {

// Put in the output before each parse to show that a refusal does not write to it. Zero would not
// do, since an empty text is accepted and gives 0.
constexpr uint32_t untouched = 0xDEAD;

struct text_case {
    const char* text;
    bool ok;
    uint32_t value;  // untouched when refused
};

TEST(Bindings, KeyTextsParse) {
    // Case is ignored and leading blanks are skipped, but the trailing blank in "esc " is refused.
    // An empty text, blanks alone and "none" are accepted as 0, no key, which is not the same as a
    // refusal.
    const text_case cases[] = {
        {"Z", true, SDL_SCANCODE_Z},           {"z", true, SDL_SCANCODE_Z},
        {" \tReturn", true, SDL_SCANCODE_RETURN}, {"\\", true, SDL_SCANCODE_BACKSLASH},
        {"Left Shift", true, SDL_SCANCODE_LSHIFT}, {"enter", true, SDL_SCANCODE_RETURN},
        {"ENTER", true, SDL_SCANCODE_RETURN},  {"esc", true, SDL_SCANCODE_ESCAPE},
        {"Escape", true, SDL_SCANCODE_ESCAPE}, {"lshift", true, 225},
        {"RShift", true, 229},                 {"lctrl", true, 224},
        {"rctrl", true, 228},                  {"", true, 0},
        {"   ", true, 0},                      {"none", true, 0},
        {"NoNe", true, 0},                     {"Nonsense", false, untouched},
        {"none2", false, untouched},           {"esc ", false, untouched},
    };
    for (const text_case& c : cases) {
        uint32_t scancode = untouched;
        EXPECT_EQ(c.ok, host_key_parse(c.text, &scancode)) << '"' << c.text << '"';
        EXPECT_EQ(c.value, scancode) << '"' << c.text << '"';
    }
}

TEST(Bindings, KeyNamesPrintAndReadBack) {
    EXPECT_EQ("Z", host_key_name(SDL_SCANCODE_Z));
    EXPECT_EQ("\\", host_key_name(SDL_SCANCODE_BACKSLASH));
    // 0, 300 and 511 are inside SDL's range but have no name; 512 is the first number past it.
    for (uint32_t scancode : {0u, 300u, 511u, 512u, 0xFFFFFFFFu}) EXPECT_EQ("None", host_key_name(scancode)) << scancode;
    // Every named key reads back as a key of that name (two scancodes share
    // the name Return, so the texts are compared, not the numbers).
    for (uint32_t scancode = 1; scancode < SDL_NUM_SCANCODES; scancode++) {
        // The name is copied into a string, so it stays the same while the second lookup below is
        // made.
        std::string name = host_key_name(scancode);
        if (name == "None") continue;
        uint32_t back = 0;
        ASSERT_TRUE(host_key_parse(name.c_str(), &back)) << name;
        EXPECT_EQ(name, host_key_name(back)) << scancode;
    }
}

// Pad codes come in three ranges. A button is its SDL number plus 1, with 0 for none. A half axis
// is 100 + 2 * axis, plus 1 for the positive half, so righttrigger+, axis 5, is 111. A chord is
// HOST_PAD_CHORD plus a mask with one bit per button, so a and b give 1 + 2 = 3.
TEST(Bindings, PadTextsParse) {
    const uint32_t lb_rb = HOST_PAD_CHORD + (1u << SDL_CONTROLLER_BUTTON_LEFTSHOULDER | 1u << SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    // A comma ends the text that counts, so "x, the blue one" is x and ", a" is none. A plus sign
    // at the end is an axis direction and one between two names joins a chord, which is why "a+"
    // and "leftx" both fail.
    const text_case cases[] = {
        {"a", true, 1},
        {"A", true, 1},
        {"dpup", true, 12},
        {"righttrigger+", true, 111},
        {"LeftTrigger+", true, 109},
        {"leftx-", true, 100},
        {"righty+", true, 107},
        {"a+b", true, HOST_PAD_CHORD + 3},
        {"b+a", true, HOST_PAD_CHORD + 3},
        {"a+a", true, 1},  // one button named twice is that button
        {"leftshoulder+rightshoulder", true, lb_rb},
        {" \ta+b \t", true, HOST_PAD_CHORD + 3},
        {"x, the blue one", true, 3},
        {"", true, 0},
        {"NONE", true, 0},
        {", a", true, 0},
        {"a + b", false, untouched},  // blanks inside are not trimmed
        {"a+", false, untouched},     // a button is no axis
        {"leftx", false, untouched},  // an axis is no button
        {"a++b", false, untouched},
        {"+a", false, untouched},
        {"trigger+", false, untouched},
        {"b+nonsense", false, untouched},
    };
    for (const text_case& c : cases) {
        uint32_t code = untouched;
        EXPECT_EQ(c.ok, host_pad_parse(c.text, &code)) << '"' << c.text << '"';
        EXPECT_EQ(c.value, code) << '"' << c.text << '"';
    }
}

TEST(Bindings, PadNamesPrintAndReadBack) {
    // Codes that stand for nothing still print. A chord drops the bits that have no button, so
    // bits 21 and 4 together print as "back" alone.
    const struct {
        uint32_t code;
        const char* name;
    } names[] = {
        {0, "none"},
        {1, "a"},
        {21, "touchpad"},
        {22, "none"},  // no button 21
        {99, "none"},
        {100, "leftx-"},
        {111, "righttrigger+"},
        {112, "none-"},  // no axis 6
        {HOST_PAD_CHORD, "none"},
        {HOST_PAD_CHORD + 3, "a+b"},
        {HOST_PAD_CHORD + (1u << 21), "none"},
        {HOST_PAD_CHORD + (1u << 21 | 1u << 4), "back"},
    };
    for (const auto& n : names) EXPECT_EQ(n.name, host_pad_name(n.code)) << n.code;

    // Every acting code reads back as itself, the chord of all 21 buttons
    // (146 characters) included.
    std::vector<uint32_t> codes;
    // Buttons start at 1 because 0 means none.
    for (uint32_t b = 1; b <= HOST_PAD_BUTTONS; b++) codes.push_back(b);
    for (uint32_t a = HOST_PAD_AXIS; a < HOST_PAD_AXIS + 2 * HOST_PAD_AXES; a++) codes.push_back(a);
    // The masks are a+b, the two shoulder buttons, all 21 buttons, and the first with the last.
    // Masks of one bit are left out: they print as a plain button and would read back as its code,
    // not as a chord.
    for (uint32_t mask : {3u, 0x600u, 0x1FFFFFu, 0x100001u}) codes.push_back(HOST_PAD_CHORD + mask);
    for (uint32_t code : codes) {
        uint32_t back = 0;
        ASSERT_TRUE(host_pad_parse(host_pad_name(code).c_str(), &back)) << code;
        EXPECT_EQ(code, back) << host_pad_name(code);
    }
}

TEST(Bindings, Labels) {
    host_bindings defaults{};
    host_bindings_defaults(&defaults);
    // A label is the key, then " / ", then the pad control, in capitals, and a half that is not
    // bound is left out with its slash. With neither bound the label is "DISK", while scancode 600
    // is bound but has no name and gives "NONE". Code 110 is the negative half of the right
    // trigger, which has no short form like RT and so shows its full name.
    const struct {
        host_binding binding;
        const char* label;
    } cases[] = {
        {defaults.shortcut[HOST_SHORTCUT_DISK], "D / LB"},
        {defaults.shortcut[HOST_SHORTCUT_MENU], "ESCAPE / RB"},
        {defaults.shortcut[HOST_SHORTCUT_FAST_FORWARD], "TAB / RT"},
        {defaults.shortcut[HOST_SHORTCUT_SCREENSHOT], "F12"},
        {{0, 0}, "DISK"},
        {{0, 109}, "LT"},
        {{0, 8}, "L3"},
        {{0, 9}, "R3"},
        {{0, 5}, "BACK"},
        {{0, 6}, "GUIDE"},
        {{0, 7}, "START"},
        {{0, HOST_PAD_CHORD + 3}, "A+B"},
        {{SDL_SCANCODE_Z, 12}, "Z / DPUP"},
        {{SDL_SCANCODE_BACKSLASH, 0}, "\\"},
        {{600, 0}, "NONE"},
        {{SDL_SCANCODE_LSHIFT, 110}, "LEFT SHIFT / RIGHTTRIGGER-"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.label, host_binding_label(c.binding));
}

TEST(Bindings, TablesAndDefaults) {
    EXPECT_STREQ("a", host_button_key(0));
    EXPECT_STREQ("Right", host_button_label(7));
    // An index one past the last entry gives an empty string, here and for the shortcuts below.
    EXPECT_STREQ("", host_button_key(8));
    EXPECT_STREQ("fast_forward", host_shortcut_key(2));
    EXPECT_STREQ("Disk (show / swap side)", host_shortcut_label(0));
    EXPECT_STREQ("", host_shortcut_label(7));

    host_bindings b{};
    // Fills the record with a nonzero pattern first, so a field that the defaults failed to set
    // would show up in the checks below.
    std::memset(&b, 0x5A, sizeof b);
    host_bindings_defaults(&b);
    EXPECT_EQ(1u, b.source[0]);
    EXPECT_EQ(2u, b.source[1]);
    EXPECT_STREQ("", b.device[0]);
    EXPECT_STREQ("", b.device[1]);
    EXPECT_EQ(30u, b.deadzone[0]);
    EXPECT_EQ(30u, b.deadzone[1]);
    // SDL scancodes for Z, X, backslash, Return and the arrows up, down, left and right. Player 2
    // has no keys by default, only the same pad buttons as player 1.
    const uint32_t keys[HOST_BUTTONS] = {29, 27, 49, 40, 82, 81, 80, 79};
    // Button codes, each one above SDL's number: a, x, back, start, then the four directions of
    // the pad.
    const uint32_t pads[HOST_BUTTONS] = {1, 3, 5, 7, 12, 13, 14, 15};
    for (unsigned i = 0; i < HOST_BUTTONS; i++) {
        EXPECT_EQ(keys[i], b.player[0][i].scancode) << i;
        EXPECT_EQ(0u, b.player[1][i].scancode) << i;
        EXPECT_EQ(pads[i], b.player[0][i].pad) << i;
        EXPECT_EQ(pads[i], b.player[1][i].pad) << i;
    }
    // Each pair is a scancode and a pad code. The first, 7 and 10, is the D key with the left
    // shoulder button, which the label test shows as "D / LB". The last four have a key only.
    const host_binding shortcuts[HOST_SHORTCUTS] = {{7, 10}, {41, 11}, {43, 111}, {69, 0}, {68, 0}, {65, 0}, {66, 0}};
    for (unsigned i = 0; i < HOST_SHORTCUTS; i++) {
        EXPECT_EQ(shortcuts[i].scancode, b.shortcut[i].scancode) << i;
        EXPECT_EQ(shortcuts[i].pad, b.shortcut[i].pad) << i;
    }
}

}  // namespace
