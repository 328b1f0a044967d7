// Battery saves: a save region's raw bytes in a file named on the command
// line (region 0 the cartridge, region 1 the Datach unit), loaded before
// power-on and replaced through cyc_write_atomic when the run ends.
//
// A save file holds exactly the region's bytes, no header. A file that does
// not exist yet is not an error: the region keeps its power-on content and
// the file is created at the end. No path means the region lives in memory
// only. Both operations print their own message on failure.
#pragma once

bool cyc_battery_load(const char* path, unsigned region);
bool cyc_battery_save(const char* path, unsigned region);
