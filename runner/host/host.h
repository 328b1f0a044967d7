// The window host's entry: the options and paths the runner hands over
// before the run, the preparation that reads config.ini before the image is
// loaded, the error box, and the table of these through which the runner
// reaches the host (the runner never includes the host: a program's main
// installs host_entry with cyc_runner_set_host).
//
// Invariants: host_options is filled before host_run and not changed by the
// run. An empty config_path means no settings file is read or written in
// this run: host_prepare did not run, or the file exists but could not be
// read (it is then kept as it is).
#pragma once
#include <cstdint>
#include <string>

#include "cyc/app/main.h"

struct host_options_t {
    std::string virtual_pad;  // --virtual-pad script, empty when not given
    int32_t exit_after = -1;  // --exit-after frames, -1 = never
    int32_t tcp_port = 0;     // --tcp port, 0 = not given
    uint8_t hidden = 0;       // --hidden: the window is never shown
    std::string config_path;  // settings file; see above
    std::string present_out;  // --present-out base name of windowed frame dumps, empty for none
    long present_every = 0;   // dump interval in passes, 0 = no dumps
    std::string rom_path;     // the image path; the quick save slot is named after it
};

extern host_options_t host_options;

// "--virtual-pad", "--exit-after", "--config", "--tcp" take the value,
// "--hidden" none; other names do nothing.
void host_option(const char* name, const char* value);
void host_set_present_out(const char* path, long every);
void host_set_rom_path(const char* path);

// Before the image is loaded: the game mod descriptor, the settings file
// (created with the defaults when missing), the mod folders, the view mode.
// Hands back the disk settings: the HLE pair (low byte AutoSwap, high byte
// FastLoad) and the BIOS path (null for none). 0 to go on; 1 after the
// host has said why it stops.
int host_prepare(const char* image, const char* bios_option, uint16_t* fds_pair, const char** bios_path);

// An error message box, unless the run is hidden or SDL draws nowhere
// (the dummy and offscreen video drivers); true when one was shown.
bool host_error_box(const char* title, const char* text);

// No message box can be seen: --hidden, or a video driver that draws nowhere.
bool host_boxes_hidden();

// The runner's slots, filled with the functions above and host_run.
extern const cyc_runner_host host_entry;
