// The frame loop: runs the console one video frame at a time and decides,
// at every instruction start, who executes the next stretch of 6502 work: a
// hook site's plugins, native code through the page table, a RAM-code view,
// or the interpreter. Native code and the interpreter make the same bus
// cycles, so the choice changes speed and bookkeeping, never timing.
//
// While instructions run, the PPU may lag behind the clock (ppu.h): code the
// loop calls out to (hook plugins, the frame-log callback, the store watch,
// the trace observer) finds it caught up, and so does the caller afterwards.
//
// Invariants: a frame ends only at an instruction start; cyc_hook_last_pc is
// -1 after every cyc_step the frame loop takes; the miss, RAM-start and
// opcode tables are null unless the runner allocated them (then they cost
// nothing). Cycle totals are 64-bit and never reset within a run.
#pragma once
#include <cstdint>

struct cyc_interp_totals {
    uint64_t rom;   // PC mapped to PRG ROM
    uint64_t ram;   // PC $0000-$1FFF
    uint64_t high;  // PC $6000 and up, not mapped to ROM
    uint64_t io;    // PC $2000-$5FFF
};

struct cyc_regs {
    uint16_t pc;
    uint8_t a, x, y, s;
    uint8_t p;  // N V - - D I Z C, bits 4 and 5 clear
    uint8_t nmi_pending;
    uint8_t irq_pending;
};

extern uint8_t cyc_native_mode;  // 1: native code and RAM views run; 0: interpreter only
extern uint64_t native_cycles;   // CPU cycles spent in native code and RAM views
extern cyc_interp_totals cyc_interp_cycles;
// Interpreted instruction starts in ROM, by cyc_miss_index; cyc_miss_map_size counters.
extern uint32_t* cyc_miss_counts;
// Interpreted instruction starts that count as RAM code, by PC (65536 counters).
extern uint32_t* cyc_ram_starts;
// Opcodes seen at those PCs: bit (op & 7) of byte PC * 32 + op / 8 (2 MB).
extern uint8_t* cyc_ram_opcodes;
extern void (*cyc_frame_log_callback)();

void cyc_runner_reset();
void cyc_run_frame();
void cyc_step();
// Runs until PC and S come back to the return values: 0 returned, 1 the
// isolated-call budget ran out, 2 the routine pulled more than it pushed, 3 jam.
int cyc_run_until_return(uint16_t return_pc, uint8_t return_s);
void cyc_regs_snapshot(cyc_regs* out);

uint64_t cyc_miss_map_size();
uint32_t cyc_miss_index(uint16_t pc);
void cyc_miss_index_split(uint32_t index, unsigned* page, uint16_t* address);
