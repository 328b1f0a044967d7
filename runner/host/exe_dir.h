// Files that live beside the program: config.ini, debug.ini, the mods and
// saves folders.
//
// The program's folder is the runtime's cyc_program_folder (io/program_dir.h).
#pragma once
#include <string>

// The program's folder followed by "/config.ini".
std::string host_settings_path();

// The name inside the program's folder.
std::string host_exe_dir_path(const char* name);
