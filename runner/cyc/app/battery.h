// Battery saves: a save region's raw bytes in a file named on the command
// line (region 0 the cartridge, region 1 the Datach unit), loaded before
// power-on and replaced through cyc_write_atomic when the run ends.
//
// A save file holds exactly the region's bytes, no header. A file that does
// not exist yet is not an error: the region keeps its power-on content and
// the file is created at the end. No path means the region lives in memory
// only. Save files are read by the read rule (io/read.h) and written by the
// write rule (io/atomic.h). Both operations print their own message on
// failure.
#pragma once
#include <cstdint>

// Far above any save region; a larger file is refused unread.
constexpr uint64_t CYC_SAVE_READ_LIMIT = 16u << 20;

// The cartridge's save file: --save-file, except for a disk program, whose
// --save-file names its disk save (disk/save.h).
const char* cyc_battery_cart_path(const char* save_file);

bool cyc_battery_load(const char* path, unsigned region);
bool cyc_battery_save(const char* path, unsigned region);
// The cartridge save, then the Datach save, each attempted whatever the
// other's result: one that fails costs the other nothing. True when both
// were written.
bool cyc_battery_save_all(const char* cartridge_path, const char* datach_path);
