// The generated descriptor source: the program's identity (title, short id,
// default console, the image's metadata and PRG hashes), the native page
// table with a row for every unit that has starts, the hook-site table and
// the RAM-view table.
#pragma once
#include <string>

#include "emit_unit.h"

std::string tr_emit_descriptor(const tr_project& project, const tr_plan& plan, const tr_identity& id);
