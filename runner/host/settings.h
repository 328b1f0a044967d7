// The window host's settings: one record, host_settings, and its text file
// config.ini beside the program (or the file named by --config).
//
// The file is read once before the image is loaded and written back whole
// whenever the host changes a setting and at the end of the window run.
// Reading is forgiving: unknown sections and keys are skipped, numbers out
// of range are clamped, and a value that cannot be read keeps the previous
// setting with one message line. Writing always produces the same fixed
// order of sections and keys, the game mod's keys last, and goes through
// the atomic writer, so the previous file stays whole when it fails.
//
// An existing file that cannot be read (no permission, a folder, a pipe,
// a file over HOST_SETTINGS_LIMIT, a read error) is never replaced: only a
// missing file is created with the defaults, and a host whose file could
// not be read writes none in that run (host_settings_load says which).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bindings.h"
#include "cyc/runtime/mods.h"

constexpr unsigned HOST_BIOS_TEXT = 512;
constexpr uint32_t HOST_WINDOW_SCALE_MAX = 8;  // WindowScale is 1 to this
// A larger file is not read (and so not replaced): the host's own text is
// a few kilobytes.
constexpr uint64_t HOST_SETTINGS_LIMIT = 1u << 20;

struct host_settings_t {
    uint32_t WindowScale;   // 1-HOST_WINDOW_SCALE_MAX: window size as a multiple of the picture size
    uint32_t Fullscreen;    // 0 windowed, 1 desktop fullscreen, 2 exclusive fullscreen
    uint32_t IntegerScale;  // 0 or 1; kept for the launcher, the window does not use it
    uint32_t LinearFilter;  // 0 or 1: linear texture filtering
    uint32_t Enabled;       // 0 or 1: audio is queued
    uint32_t Volume;        // 0-100 percent
    uint32_t SkipLauncher;  // 0 or 1; kept for the launcher
    uint32_t ViewMode;      // 0-2; handed to the game mod at start when nonzero
    int8_t AutoSwap;        // disk auto-swap: 1 on, 0 off, -1 the game's default
    int8_t FastLoad;        // disk fast-load, likewise
    char Bios[HOST_BIOS_TEXT];  // disk BIOS file path, empty for none
    host_bindings bindings;
};

extern host_settings_t host_settings;

// The two disk HLE axes, shared with the TCP command "hle". The slot picks
// the settings byte (host_hle_setting).
struct host_hle_axis {
    const char* name;
    const char* key;
    const char* label;
    const char* description;
    uint8_t slot;
};

constexpr unsigned HOST_HLE_AXES = 2;
extern const host_hle_axis host_hle_axes[HOST_HLE_AXES];

int8_t* host_hle_setting(host_settings_t* settings, unsigned slot);
const int8_t* host_hle_setting(const host_settings_t* settings, unsigned slot);

// The game mod descriptor whose settings_read and settings_write slots the
// [Game] section's keys go to: the window host hands over the descriptor it
// caches (cyc_mods_game_mod) before the file is read. Until then, or with
// none, or with an empty slot, the mod's keys are neither read nor written.
void host_settings_use_game_mod(const cyc_game_mod* mod);

// The extension the reader and writer call for the [Game] section's other
// keys. host_settings_ext forwards both to the game mod's slots: read_key
// gets every key but ViewMode, in file order, trimmed; write_keys appends
// "Key = value" lines to the open file.
struct host_settings_extension {
    void* user;
    void (*read_key)(void* user, const char* key, const char* value);
    void (*write_keys)(void* user, FILE* file);
};

extern const host_settings_extension host_settings_ext;

void host_settings_read_game_key(void* user, const char* key, const char* value);
void host_settings_write_game_keys(void* user, FILE* file);

void host_settings_defaults(host_settings_t* settings);

enum class host_settings_status { read, missing, unreadable };

// Reads config.ini text into the settings. Messages ("path:line: cannot
// read KEY = VALUE (kept the default)") go to the stream when one is given;
// path names the file in them.
void host_settings_parse(host_settings_t* settings, std::string_view text, const char* path, FILE* messages,
                         const host_settings_extension* ext);

// Reads the file. Missing or unreadable, the settings are untouched; an
// unreadable file is reported on the stream.
host_settings_status host_settings_read(host_settings_t* settings, const char* path, FILE* messages,
                                        const host_settings_extension* ext);

// The whole file text, the extension's lines last. Empty when the text
// cannot be built.
std::string host_settings_text(const host_settings_t& settings, const host_settings_extension* ext);

// True when the file now holds the settings; false keeps the previous file.
bool host_settings_write(const host_settings_t& settings, const char* path, const host_settings_extension* ext);

// The settings as a window run starts with them: the defaults, then the
// file; a missing file is created with them ("cannot write the settings
// file PATH" on the stream when that fails). False when the file exists
// but could not be read: the host must then write no settings file in this
// run, so that the file is kept.
bool host_settings_load(host_settings_t* settings, const char* path, FILE* messages,
                        const host_settings_extension* ext);
