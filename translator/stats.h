// The translation report, in Markdown: the units and their handlers with
// their starts, instruction forms with their opcodes, branches that cross a
// page, stores that may switch banks, skipped starts and hook sites, the RAM views,
// and last the counts (counts.h) that expected statistics are checked against.
#pragma once
#include <string>

#include "emit_unit.h"

std::string tr_stats(const tr_project& project, const tr_plan& plan, const tr_identity& id);
