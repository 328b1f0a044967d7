// The folder the running program lives in, for the files kept beside it
// (config.ini, the mods and saves folders).
//
// It comes from /proc/self/exe. When that link cannot be read, or its
// target is 900 characters or longer, the folder is "." (the current
// folder).
#pragma once
#include <string>

std::string cyc_program_folder();
