// Files that live beside the program: config.ini, debug.ini, the mods and
// saves folders.
//
// The program's folder comes from /proc/self/exe. When that link cannot be
// read, or its target is 900 characters or longer, the folder is "." (the
// current folder).
#pragma once
#include <string>

// The program's folder followed by "/config.ini".
std::string host_settings_path();

// The name inside the program's folder.
std::string host_exe_dir_path(const char* name);
