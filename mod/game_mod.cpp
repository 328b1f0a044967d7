/*
 * Turns command-line options and config.ini keys into plain global settings and publishes the
 * descriptor through which the runtime calls in. The runtime passes each name to an apply or read
 * callback, which finds it in a small table of name and target byte and writes that byte; options
 * carrying a number or a path are compared one by one after the table. No callback here keeps
 * state of its own, so the last write to a setting stands.
 */
#include "game_mod.h"

#include <cstdlib>
#include <cstring>

#include "compose.h"
#include "frame.h"

uint8_t ombrel_enhanced_graphics = 1;
uint8_t ombrel_background_artwork = 1;
uint8_t ombrel_water_motion = 0;
uint8_t ombrel_no_damage = 0;
uint8_t ombrel_infinite_lives = 0;
int32_t ombrel_benchmark_renders = 0;
char ombrel_shot_path[OMBREL_PATH_BUFFER];
int32_t ombrel_shot_frame = 301;
char ombrel_lines_path[OMBREL_PATH_BUFFER];

// A name listed here also needs a row in flag_options or a branch in ombrel_option_apply, which
// otherwise returns false for it. The middle field is 1 for the four options whose value is used.
const cyc_game_option_desc ombrel_option_table[OMBREL_OPTION_COUNT] = {
    {"--no-damage", 0, "Debug invulnerability for both players"},
    {"--normal-damage", 0, "Normal damage (default)"},
    {"--static-water", 0, "Keep ocean artwork still"},
    {"--moving-water", 0, "Animate ocean artwork"},
    {"--presentation-benchmark", 1, "Measure warm rendering at the first frame (diagnostic only)"},
    {"--original-graphics", 0, "Original presentation"},
    {"--enhanced-graphics", 0, "Enhanced player artwork and atmospheric backdrop"},
    {"--enhanced-shot", 1, "Save enhanced presentation PNG"},
    {"--enhanced-shot-frame", 1, "Capture frame, one-based (default 301)"},
    {"--capture-infinite-lives", 0, "Opt-in recognized-scene life refill for artwork capture"},
    {"--background-art", 0, "Enable mapped replacement background artwork"},
    {"--no-background-art", 0, "Disable mapped replacement background artwork"},
    {"--background-lines", 1, "Capture per-line background diagnostics alongside enhanced shot"},
};

// The option and settings callbacks below ignore their user argument and work on the globals, so a
// null user is enough for them.
cyc_game_mod ombrel_game_mod = {
    .user = nullptr,
    .present = ombrel_present,
    .unread_after_present = {},
    .set_view_mode = nullptr,
    .unread_after_view_mode = {},
    .settings_read = ombrel_settings_read,
    .settings_write = ombrel_settings_write,
    .options_done = nullptr,
    .frame_begin = ombrel_frame_begin,
    .frame_end = ombrel_frame_end,
    .options = ombrel_option_table,
    .option_count = OMBREL_OPTION_COUNT,
    .option_apply = ombrel_option_apply,
    .add_tcp_commands = nullptr,
};

cyc_game_mod* cyc_game_mod_get() { return &ombrel_game_mod; }

namespace {

// The value as atoi reads it (leading blanks, a sign, digits up to the
// first other character, 0 without any), kept to 32 bits as glibc's atoi
// does, but without its undefined behaviour on overflow.
int32_t decimal(const char* value) { return value ? int32_t(std::strtol(value, nullptr, 10)) : 0; }

// The longest path that fits has 1023 characters, since length + 1 bytes are copied to include the
// NUL. A null value clears the path; a refused one leaves the earlier path untouched.
bool set_path(char (&path)[OMBREL_PATH_BUFFER], const char* value) {
    if (!value) value = "";
    size_t length = std::strlen(value);
    if (length >= OMBREL_PATH_BUFFER) return false;
    std::memcpy(path, value, length + 1);
    return true;
}

struct flag_option {
    const char* name;
    uint8_t* setting;
    uint8_t value;
};

// Opposite options point at the same byte with different values, so they need no code to cancel
// each other.
constexpr flag_option flag_options[] = {
    {"--no-damage", &ombrel_no_damage, 1},
    {"--normal-damage", &ombrel_no_damage, 0},
    {"--static-water", &ombrel_water_motion, 0},
    {"--moving-water", &ombrel_water_motion, 1},
    {"--original-graphics", &ombrel_enhanced_graphics, 0},
    {"--enhanced-graphics", &ombrel_enhanced_graphics, 1},
    {"--capture-infinite-lives", &ombrel_infinite_lives, 1},
    {"--background-art", &ombrel_background_artwork, 1},
    {"--no-background-art", &ombrel_background_artwork, 0},
};

struct setting_key {
    const char* key;
    uint8_t* setting;
};

constexpr setting_key setting_keys[] = {
    {"EnhancedGraphics", &ombrel_enhanced_graphics},
    {"WaterMotion", &ombrel_water_motion},
    {"BackgroundArtwork", &ombrel_background_artwork},
};

}  // namespace

bool ombrel_option_apply(void*, const char* name, const char* value) {
    if (!name) return false;
    for (const flag_option& f : flag_options) {
        if (std::strcmp(name, f.name) != 0) continue;
        *f.setting = f.value;
        return true;
    }
    // A missing or non-numeric value becomes 0, which turns the benchmark off, and the option
    // still counts as accepted.
    if (std::strcmp(name, "--presentation-benchmark") == 0) {
        ombrel_benchmark_renders = decimal(value);
        return true;
    }
    if (std::strcmp(name, "--enhanced-shot-frame") == 0) {
        ombrel_shot_frame = decimal(value);
        return true;
    }
    if (std::strcmp(name, "--enhanced-shot") == 0) return set_path(ombrel_shot_path, value);
    if (std::strcmp(name, "--background-lines") == 0) return set_path(ombrel_lines_path, value);
    return false;
}

void ombrel_settings_read(void*, const char* key, const char* value) {
    if (!key || !value) return;
    // The comparison is on text, not on a number: "00" and "false" both switch the setting on.
    for (const setting_key& k : setting_keys)
        if (std::strcmp(key, k.key) == 0) *k.setting = std::strcmp(value, "0") != 0;
}

// Only the three settings that ombrel_settings_read knows are written, so the cheats, shot paths
// and benchmark last for one run. An off setting prints as 0, the one text read back as off.
void ombrel_settings_write(void*, FILE* file) {
    std::fprintf(file, "EnhancedGraphics = %d\nBackgroundArtwork = %d\nWaterMotion = %d\n", ombrel_enhanced_graphics,
                 ombrel_background_artwork, ombrel_water_motion);
}
