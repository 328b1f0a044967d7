// What a native unit includes: the two cycle helpers that exist only in
// units (the opcode fetch and the read of an operand byte the unit already
// knows, both through the machine's known-byte cycles), the instruction
// prologues, and the eight exits through which a quarter handler returns to
// cyc_native_run.
//
// A quarter handler takes no arguments, starts at cyc_cpu.pc (a start of its
// own quarter), makes every bus cycle exactly as the interpreter does and
// writes cyc_cpu.pc only when it returns. Cycle-helper modes in units: 0
// none, 1 poll, 4 last, 5 poll and last, 6 poll keeping a pending IRQ and last.
#pragma once
#include <cstdint>

#include "../machine/bus.h"
#include "../machine/clock.h"
#include "../cpu/cpu.h"
#include "../cpu/cpu_cycle.h"
#include "../diag/trace.h"
#include "hooks.h"

// The cycle modes generated code names: poll on this cycle, poll keeping a
// pending IRQ, the instruction's last.
namespace native_mode {
constexpr unsigned NONE = 0;
constexpr unsigned POLL = CYC_MODE_POLL;
constexpr unsigned LAST = CYC_MODE_LAST;
constexpr unsigned FINAL = CYC_MODE_POLL | CYC_MODE_LAST;
constexpr unsigned FINAL_KEEP_IRQ = CYC_MODE_POLL_KEEP_IRQ | CYC_MODE_LAST;
}  // namespace native_mode

// The opcode fetch of an instruction whose opcode the unit knows; true when
// an interrupt or reset is pending and must be taken instead.
static inline bool cyc_cpu_fetch_opcode(uint16_t address, uint8_t opcode) {
    cyc_cpu_fetch_known_cycle(address, opcode);
    return cyc_cpu.irq_pending | cyc_cpu.nmi_pending | cyc_cpu.reset_pending;
}

// The read cycle of one of the current instruction's own bytes.
static inline uint8_t cyc_cpu_read_known(uint16_t address, uint8_t value, unsigned mode) {
    cyc_cpu_known_read_cycles[mode & 7](address, value);
    return value;
}

static inline void native_exit_frame_done(uint16_t pc) { cyc_cpu.pc = pc; }
static inline void native_exit_hook(uint16_t site) {
    cyc_hook_stop = 1;
    cyc_cpu.pc = site;
}
static inline void native_exit_interrupt(uint16_t pc) {
    cyc_cpu.pc = pc;
    cyc_cpu_interrupt(false);
}
static inline void native_exit_brk(uint16_t pc) {
    cyc_cpu.pc = pc;
    cyc_cpu_interrupt(true);
}
static inline void native_exit_jam(uint16_t pc) {
    cyc_cpu.pc = pc;
    cyc_cpu_jam();
}
static inline void native_exit_quarter(uint16_t pc) { cyc_cpu.pc = pc; }
static inline void native_exit_indirect(uint16_t pc) { cyc_cpu.pc = pc; }
static inline void native_exit_rom_store(uint16_t pc) { cyc_cpu.pc = pc; }

// Prologue steps; each is true when the handler returns instead.
static inline bool native_frame_is_done(uint16_t address) {
    if (cyc_frame_done != 1) return false;
    native_exit_frame_done(address);
    return true;
}

// Stops in front of an armed site that was not just served, so that the
// frame loop serves it; a site just served runs its instruction.
static inline bool native_hook_stops(uint16_t site) {
    const auto& c = cyc_cpu;
    if (!cyc_hooks_armed || (c.irq_pending | c.nmi_pending | c.reset_pending)) return false;
    if (cyc_hook_last_pc != int32_t(site)) {
        native_exit_hook(site);
        return true;
    }
    cyc_hook_last_pc = -1;
    return false;
}

static inline bool native_interrupted(uint16_t address, uint8_t opcode) {
    if (!cyc_cpu_fetch_opcode(address, opcode)) return false;
    native_exit_interrupt(address);
    return true;
}

// The prologue of an instruction, and of one at a declared hook site.
static inline bool native_enter(uint16_t address, uint8_t opcode) {
    return native_frame_is_done(address) || native_interrupted(address, opcode);
}
static inline bool native_enter_site(uint16_t site, uint8_t opcode) {
    return native_frame_is_done(site) || native_hook_stops(site) || native_interrupted(site, opcode);
}
