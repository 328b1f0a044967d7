// The generated C++ source of one unit: its quarter handlers, the helper
// copies they call, its entry bitmap and its quarter table; and of the
// RAM-code views.
#pragma once
#include <cstdint>
#include <string>

#include "plan.h"

struct tr_identity {
    std::string image_name;  // the image file's name, quoted and escaped in comments
    uint32_t meta_hash;      // of the image's cartridge metadata record
    uint32_t prg_hash;       // of its whole PRG ROM
};

// A unit without starts gets a source that only says so.
std::string tr_emit_unit(const tr_unit& unit, const tr_identity& id);
// The source of the plan's RAM-code views: a handler and a ram_view record
// (native_view_0_record, ...) for each.
std::string tr_emit_views(const tr_plan& plan, const tr_identity& id);
// The file a unit's source goes to, inside the output folder.
std::string tr_unit_file(const tr_unit& unit);
