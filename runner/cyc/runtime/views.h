// RAM-code views: native code made from RAM bytes seen in captured runs,
// valid only while memory holds exactly those bytes. Only the side the frame
// loop calls exists so far: the counters, the reset at power-on, the lookup
// and the run loop. Without the per-address view indexes no view is ever
// found, which is exact for programs that compile no views (ram_view_count 0).
#pragma once
#include <cstdint>

struct cyc_view_counters_t {
    uint64_t cycles;           // spent running views
    uint64_t entries;
    uint64_t validated;
    uint64_t rejected;
    uint64_t invalidated;
    uint64_t exits;
    uint64_t ram_interpreted;  // RAM instructions that ran on the interpreter
    uint32_t validated_frame;
    uint32_t runs_frame;
    uint8_t store_hit;         // a store changed a byte of a valid view
    uint8_t disk_program;
    uint32_t view_count;
};

extern cyc_view_counters_t cyc_view_counters;

void cyc_views_reset();
// After a save-state load: what was known about the views no longer holds.
void cyc_views_state_reset();
uint32_t cyc_views_usable();
int cyc_views_find(uint16_t pc);
void cyc_views_run(int view);
void cyc_views_frame_stats();
