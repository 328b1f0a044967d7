/*
 * Saves and loads the quick slot of the current image and reports each outcome through
 * host_state_toast. The slot's path is worked out anew on each call from host_options.rom_path, so
 * that path must be set first.
 */
#include "quick_slot.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>

#include "cyc/diag/ring.h"
#include "cyc/runtime/mods.h"
#include "cyc/state/save_state.h"
#include "exe_dir.h"
#include "host.h"
#include "window.h"

namespace {

constexpr size_t STATE_MESSAGE = 256;

}  // namespace

std::string host_state_slot_name(const std::string& rom_path) {
    size_t slash = rom_path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? rom_path : rom_path.substr(slash + 1);
    if (name.empty()) name = "game";
    // Only the last extension goes: dir/Foo.v2.fds gives Foo.v2.state. A leading dot counts as
    // part of the name, so .fds gives .fds.state.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name + ".state";
}

std::string host_state_slot_path() {
    std::string folder = host_exe_dir_path("saves");
    mkdir(folder.c_str(), 0777);  // an existing folder is fine; a failure shows when the file is written
    return folder + "/" + host_state_slot_name(host_options.rom_path);
}

void host_state_toast(const char* title, const char* detail) {
    if (!detail) detail = "";
    std::snprintf(host_toast.title, sizeof host_toast.title, "%s", title);
    std::snprintf(host_toast.detail, sizeof host_toast.detail, "%s", detail);
    host_toast.expires_ms = SDL_GetTicks64() + HOST_TOAST_MS;
    std::printf("[cyc state] f=%ld %s%s%s\n", long(host_frame_counter), title, *detail ? ": " : "", detail);
    std::fflush(stdout);
}

void host_quick_save() {
    char message[STATE_MESSAGE] = "";
    if (cyc_state_save_file(host_state_slot_path().c_str(), message, sizeof message))
        host_state_toast("STATE SAVED", nullptr);
    else
        host_state_toast("STATE NOT SAVED", message);
}

void host_quick_load() {
    char message[STATE_MESSAGE] = "";
    if (!cyc_state_load_file(host_state_slot_path().c_str(), message, sizeof message)) {
        host_state_toast("STATE NOT LOADED", message);
        return;
    }
    // The loaded state may have moved the frame count, so the host's counter follows it before the
    // toast prints it. A failed load has returned above, leaving the counter and the mods alone.
    host_frame_counter = cyc_frame_counter;
    cyc_mods_after_load();
    host_state_toast("STATE LOADED", nullptr);
}
