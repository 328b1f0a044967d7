/*
 * Joins names to the program's folder without checking that they exist.
 */
#include "exe_dir.h"

#include "cyc/io/program_dir.h"

std::string host_settings_path() { return cyc_program_folder() + "/config.ini"; }

std::string host_exe_dir_path(const char* name) { return cyc_program_folder() + "/" + name; }
