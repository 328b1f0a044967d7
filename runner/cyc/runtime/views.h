// RAM-code views: native code that the translator made from RAM bytes seen
// in captured runs (capture.h), valid only while memory holds exactly those
// bytes. A view is compared with memory the first time execution reaches
// one of its entry addresses, then runs instead of the interpreter while it
// stays valid, and is dropped as soon as a store changes one of its bytes:
// only the bytes views cover carry a watch flag (machine/bus.h), so stores
// elsewhere cost nothing.
//
// Invariants: the indexes hold usable views only, in view order; a view in
// state valid matches memory byte for byte; store_hit is set by a store
// that invalidates a valid view, and a view's code returns after any store
// that may have set it. A program without views (ram_view_count 0) keeps
// cyc_views_present 0, so the frame loop's lookup is one byte test.
#pragma once
#include <cstdint>
#include <cstdio>

#include "program_info.h"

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

// The state of a view, as the RAM-view list names it.
enum cyc_view_state : uint8_t {
    CYC_VIEW_UNKNOWN = 0,   // not compared since the last reset or change
    CYC_VIEW_VALID = 1,
    CYC_VIEW_INVALID = 2,   // its bytes did not match memory when compared
    CYC_VIEW_UNUSABLE = 3,  // breaks a rule of the indexes; never used
};

// The watch index of an address: $0000-$07FF as they are, and on a disk
// program $6000-$DFFF as address - $5800; -1 for any other address (the
// CPU RAM mirrors included). Wider than 16 bits, so that an address past
// $FFFF has none.
inline int32_t cyc_watch_index(uint32_t address, bool disk) {
    if (address < 0x800) return int32_t(address);
    if (disk && address >= 0x6000 && address < 0xE000) return int32_t(address - 0x5800);
    return -1;
}
inline uint16_t cyc_watch_address(uint32_t index) { return uint16_t(index < 0x800 ? index : index + 0x5800); }

extern uint8_t cyc_views_present;  // 1 when a usable view exists

void cyc_views_reset();
uint32_t cyc_views_usable();
// The view to run at the PC, or -1: a valid view with an entry there, else
// the first unknown one that matches memory.
int cyc_views_find_entry(uint16_t pc);
inline int cyc_views_find(uint16_t pc) {
    // A constant in the linked program: one without views tests nothing.
    return ram_view_count != 0 && cyc_views_present ? cyc_views_find_entry(pc) : -1;
}
void cyc_views_run(int view);
// The store watch: a store changes the byte at the watch index to value.
void cyc_views_on_store(uint32_t index, uint8_t value);
void cyc_views_frame_stats();

// The state array, for the machine snapshot of isolated calls; size 0 when
// the program has no views.
uint32_t cyc_views_state_size();
void cyc_views_state_save(uint8_t* out);
void cyc_views_state_load(const uint8_t* in);
// After a save-state load: every usable view is unknown again.
void cyc_views_state_reset();

// The --ram-view-list file.
void cyc_views_list_write(FILE* stream);
