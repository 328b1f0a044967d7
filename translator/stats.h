// The translation report, in Markdown: the units and their handlers with
// their starts, exits by handler, instruction forms, stretches of starts,
// overlapping starts, branches that cross a page, stores that may switch
// banks, skipped starts and hook sites; then the RAM views.
#pragma once
#include <string>

#include "emit_unit.h"

std::string tr_stats(const tr_project& project, const tr_plan& plan, const tr_identity& id);
