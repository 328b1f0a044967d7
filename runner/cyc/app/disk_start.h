// The disk-program path of the runner's start-up: a disk image is loaded as
// the disk system with the BIOS the sources name and the disk options of the
// command line, and measured by the disk board's made-up cartridge record.
// After the load come the disk save and the Mesen IPS import (disk/save.h);
// the high-level disk features are not built yet: for a disk image their
// option is refused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image.h"
#include "main.h"
#include "options.h"

// Loads the image as a disk program and prints the "fds:" line; false after
// the message (the error box too, with a host). config_bios: the settings
// file's BIOS path of a windowed run, or null.
bool cyc_disk_program_load(const cyc_runner_options& o, const uint8_t* image, size_t size,
                           const char* config_bios, const cyc_runner_host* host, cyc_cart_header* header);
