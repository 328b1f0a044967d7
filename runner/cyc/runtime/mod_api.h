// The mod API: what a game's mod and its hook plugins do to the running
// machine. Memory reads go through the side-effect-free peek; writes reach
// CPU RAM and work RAM only, with no bus cycle. Registers are read and set
// as a record.
//
// An isolated call runs a routine of the game's own 6502 code inside a
// scope on a snapshot of the machine: bus cycles are only counted (the
// clock, PPU, APU and board stand still), hook sites are not served, the
// event ring records nothing but failures and tracing is off. The routine
// is entered as if by JSR from $5FFE; it returns when its RTS brings the PC
// to $5FFF with S back where it started. It ends otherwise after the call
// budget's cycles (plus the rest of the instruction running then), when it
// pulls more than it pushed, or when the CPU jams. Ending the scope puts
// back every change. A committed call keeps only what it changed in CPU RAM
// and PRG RAM, and its A, X, Y and flags, and only when it stored to no
// device register.
//
// Invariants: scopes do not nest; outside a scope cyc_isolated is 0; the
// failure message of a routine is printed once per run (the first 64).
#pragma once
#include <cstdint>

struct cyc_mod_regs {
    uint8_t a, x, y, s;
    uint8_t p;  // N V 1 B D I Z C: read with bit 5 set and B clear
    uint8_t spare;
    uint16_t pc;
};

struct cyc_mod_call_counters {
    uint64_t scopes, calls, failures, cycles;  // since start
};

uint8_t cyc_mod_read(uint16_t address);  // 0 where a read would have side effects
bool cyc_mod_read_checked(uint16_t address, uint8_t* value);
bool cyc_mod_write(uint16_t address, uint8_t value);
void cyc_mod_get_regs(cyc_mod_regs* out);
void cyc_mod_set_regs(const cyc_mod_regs* in);  // the PC stays

bool cyc_mod_isolate_begin();
void cyc_mod_isolate_end();
bool cyc_mod_in_isolate();
// True when the routine returned; regs in: A, X, Y, S, flags; out: all.
bool cyc_mod_call(uint16_t routine, cyc_mod_regs* regs);
// An isolated call in a scope of its own, whose RAM effects, A, X, Y and
// flags are kept when it returned without storing to a device.
bool cyc_mod_call_commit(uint16_t routine, cyc_mod_regs* regs);
void cyc_mod_set_call_budget(uint64_t cycles);  // 0 counts as 1
void cyc_mod_call_stats(cyc_mod_call_counters* out);
// Records the frame's per-routine statistics in the event ring and clears them.
void cyc_mod_flush_call_stats();
