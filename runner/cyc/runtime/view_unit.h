// What a RAM-code view's generated code includes besides the unit helpers
// (native_unit.h): its prologue and the test after its stores.
//
// A view's code is a handler over all its instruction starts, with the
// quarter-handler contract (no arguments, starts at cyc_cpu.pc, returns
// with the PC at the next instruction to run). It runs only while it is
// valid, so memory holds the bytes it was compiled from; it still makes
// every bus cycle of its own bytes as a real read, as the interpreter
// does, and uses the bytes it was compiled from. After a store that may
// have changed a byte of a view it leaves when one did (views.h), since
// the code after it may no longer be what memory holds.
#pragma once
#include "native_unit.h"
#include "views.h"

// The prologue of a view's instruction: the frame-done test, then the
// opcode fetch; true when the code returns instead (frame done, or an
// interrupt taken).
static inline bool native_view_enter(uint16_t address) {
    if (native_frame_is_done(address)) return true;
    cyc_cpu_fetch_cycle(address);
    if (!(cyc_cpu.irq_pending | cyc_cpu.nmi_pending | cyc_cpu.reset_pending)) return false;
    native_exit_interrupt(address);
    return true;
}

static inline bool native_view_store_hit() { return cyc_view_counters.store_hit != 0; }
static inline void native_exit_view_store(uint16_t pc) { cyc_cpu.pc = pc; }
