// The game mod's side of the runtime. A game's mod plugs in through one
// descriptor, a table of callbacks and data that the program returns from
// cyc_game_mod_get; every callback takes the descriptor's user pointer
// first, and a null slot is skipped. This file holds the runner's use of it
// outside presentation and settings: the game options on the command line
// and in the usage text, the start of the mod after power-on (hook binding,
// then the recorded options in command-line order), the per-frame calls,
// and the mod-loading steps of a build that reads no mod folders.
//
// Invariants: the descriptor is fetched once per process and cached (null
// included); recorded options point into the descriptor's names and into
// argv, so both outlive the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct cyc_game_option_desc {
    const char* name;     // the whole option, such as "--static-water"
    uint8_t takes_value;  // 1: the next argument is its value
    const char* help;     // may be null
};

// One pointer-sized slot after another. The slots named unread_* keep the
// layout and are never read by the runtime.
struct cyc_game_mod {
    void* user;
    // The mod's own picture (ARGB, width x height) or null.
    const uint32_t* (*present)(void* user, int* width, int* height);
    void* unread_after_present[2];
    void (*set_view_mode)(void* user, int mode);
    void* unread_after_view_mode[3];
    // A key of the settings file's Game section and its value, both trimmed.
    void (*settings_read)(void* user, const char* key, const char* value);
    // Appends the mod's lines to the Game section of the open settings file.
    void (*settings_write)(void* user, FILE* file);
    void (*options_done)(void* user);
    void (*frame_begin)(void* user);
    void (*frame_end)(void* user);
    const cyc_game_option_desc* options;
    size_t option_count;
    // value is null for an option that takes none; false refuses it.
    bool (*option_apply)(void* user, const char* name, const char* value);
    void (*add_tcp_commands)(void* user);
};

// The program's game mod: defined by the mod (its one descriptor); a
// program without one gets the runtime's, which returns null.
cyc_game_mod* cyc_game_mod_get();

struct cyc_game_option_arg {
    const char* name;   // the descriptor's name text
    const char* value;  // the command-line argument, or null
};

// The game options the command line gave, in command-line order.
extern std::vector<cyc_game_option_arg> cyc_game_option_args;

const cyc_game_mod* cyc_mods_game_mod();

// Matches argv[*index] against the mod's options. True when it matched; a
// value option then consumes the next argument (advancing *index), or sets
// *error when there is none.
bool cyc_game_option_parse(int argc, char** argv, int* index, bool* error);
// The usage text's game-options block; nothing without a mod or options.
void cyc_game_options_usage(FILE* stream);

// Mod loading in a build without loadable mods: a directory given is only
// reported as not read. Both return true and leave the buffer alone.
bool cyc_mods_load_root(const char* directory, char* error, size_t size);
bool cyc_mods_load_for_rom(const char* image, char* error, size_t size);

// After power-on: binds the hook plugins, applies the recorded options in
// order, then options_done. False (after its message) ends the run.
bool cyc_mods_start();
void cyc_mods_frame_begin();
void cyc_mods_frame_end();
// After every successful save-state load: the presented picture is stale.
void cyc_mods_after_load();
