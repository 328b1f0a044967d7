// Runner entry. cyc_runner_main takes the command line, reads and loads the
// image, checks it against the program descriptor, loads the battery saves,
// powers the machine on, starts the game mod (hook binding, game options)
// and then runs headless or hands the run to the window host; when the run
// ends it writes the battery saves. It returns the exit code: 0 success; 2 a
// usage, load, check, file or save error; 1 a window that cannot start.
// Every start-up failure, a file the run may not read or write included
// (app/run_files.h), returns before a frame runs and
// before any file the user keeps is written.
//
// The runner knows the window host only through the slots a program's main
// installs before calling it. A program that installs none cannot run
// windowed: such a run ends with code 1, as a window that cannot start.
#pragma once
#include <cstdint>

struct cyc_runner_host {
    void (*option)(const char* name, const char* value);
    // Before the image is loaded; nonzero stops the run (the host has told why).
    int (*prepare)(const char* image, const char* bios_option, uint16_t* fds_pair,
                   const char** bios_path);
    void (*set_present_out)(const char* path, long every);
    void (*set_rom_path)(const char* path);
    bool (*error_box)(const char* title, const char* text);
    int (*run)(const char* title, int scale);  // the windowed run's exit code
};

void cyc_runner_set_host(const cyc_runner_host* host);
int cyc_runner_main(int argc, char** argv);
