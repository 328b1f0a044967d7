/*
 * Collects the runner's options and paths in host_options, then turns them and the settings file
 * into what a run needs. The runner calls in through host_entry: the setters fill host_options,
 * and host_prepare reads the settings, loads the mods and hands back the disk settings. The
 * setters must come before host_prepare, which reads config_path and the hidden flag from the same
 * global.
 */
#include "host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc/runtime/mods.h"
#include "exe_dir.h"
#include "settings.h"
#include "window.h"

host_options_t host_options;

namespace {

constexpr size_t MOD_MESSAGE = 600;

struct option_row {
    const char* name;
    void (*take)(const char* value);
};

// The runner has checked that the numbers are whole and fit.
constexpr option_row option_rows[] = {
    {"--virtual-pad", [](const char* v) { host_options.virtual_pad = v; }},
    {"--exit-after", [](const char* v) { host_options.exit_after = int32_t(std::atol(v)); }},
    {"--config", [](const char* v) { host_options.config_path = v; }},
    {"--tcp", [](const char* v) { host_options.tcp_port = int32_t(std::atoi(v)); }},
    {"--hidden", [](const char*) { host_options.hidden = 1; }},
};

// The two mod-loading steps; false after the message (and its box).
bool load_mods(const char* image) {
    char message[MOD_MESSAGE] = "";
    std::string root = host_exe_dir_path("mods");
    // The second step does not run, or write to message, once the first has failed.
    if (cyc_mods_load_root(root.c_str(), message, sizeof message) &&
        cyc_mods_load_for_rom(image, message, sizeof message))
        return true;
    std::fprintf(stderr, "%s\n", message);
    if (!host_boxes_hidden()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Mods", message, nullptr);
    return false;
}

}  // namespace

void host_option(const char* name, const char* value) {
    for (const option_row& row : option_rows)
        if (std::strcmp(name, row.name) == 0) row.take(value);
}

void host_set_present_out(const char* path, long every) {
    host_options.present_out = path ? path : "";
    host_options.present_every = every;
}

void host_set_rom_path(const char* path) { host_options.rom_path = path ? path : ""; }

bool host_boxes_hidden() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool nowhere = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
    return host_options.hidden || nowhere;
}

// The mod is set before the settings load, because keys of the [Game] section are passed on to it.
// Each disk setting is cast to a byte first, so that a -1 does not spill into the other half:
// AutoSwap 1 with FastLoad -1 gives 0xFF01. bios_path points into host_settings and changes with
// it.
int host_prepare(const char* image, const char*, uint16_t* fds_pair, const char** bios_path) {
    const cyc_game_mod* mod = cyc_mods_game_mod();
    host_settings_use_game_mod(mod);
    if (host_options.config_path.empty()) host_options.config_path = host_settings_path();
    // An existing file that cannot be read is kept: this run writes none.
    if (!host_settings_load(&host_settings, host_options.config_path.c_str(), stderr, &host_settings_ext))
        host_options.config_path.clear();
    if (!load_mods(image)) return 1;
    // A ViewMode of 0 makes no call, so the mod keeps the view it has.
    if (mod && mod->set_view_mode && host_settings.ViewMode != 0)
        mod->set_view_mode(mod->user, int(host_settings.ViewMode));
    *fds_pair = uint16_t(uint8_t(host_settings.AutoSwap) | uint8_t(host_settings.FastLoad) << 8);
    *bios_path = host_settings.Bios[0] ? host_settings.Bios : nullptr;
    return 0;
}

// SDL returns 0 on success, so a box that could not be shown gives false.
bool host_error_box(const char* title, const char* text) {
    if (host_boxes_hidden()) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

const cyc_runner_host host_entry = {
    host_option, host_prepare, host_set_present_out, host_set_rom_path, host_error_box, host_run,
};
