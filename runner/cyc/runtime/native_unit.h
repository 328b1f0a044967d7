// What a native unit includes: its bus cycles (the opcode fetch, the read
// of a byte the unit already knows, reads and writes), the instruction
// prologues, and the eight exits through which a quarter handler returns to
// cyc_native_run.
//
// A quarter handler takes no arguments, starts at cyc_cpu.pc (a start of its
// own quarter), makes every bus cycle exactly as the interpreter does and
// writes cyc_cpu.pc only when it returns. Cycle modes in units: 0 none, 1
// poll, 4 last, 5 poll and last, 6 poll keeping a pending IRQ and last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../machine/bus.h"
#include "../machine/clock.h"
#include "../machine/cycle.h"
#include "../cpu/cpu.h"
#include "../cpu/cpu_cycle.h"
#include "../ppu/poll.h"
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

// A unit's data cycles are the machine's cycles of their mode, called
// directly: one call each keeps the units small, and the machine's cycle
// takes its plain path first (cycle.h).
template <unsigned Mode>
[[gnu::always_inline]] inline uint8_t native_read_known(uint16_t address, uint8_t value) {
    cyc_cpu_cycles<Mode>::known_read(address, value);
    return value;
}

template <unsigned Mode>
[[gnu::always_inline]] inline uint8_t native_read(uint16_t address) {
    return cyc_cpu_cycles<Mode>::read(address);
}

// The status read of a $2002 poll loop the translator found, at the read
// instruction `pc`: as the interpreter's (poll.h).
template <unsigned Mode>
[[gnu::always_inline]] inline uint8_t native_poll_read(uint16_t address, uint16_t pc) {
    return cyc_poll_read<Mode>(address, pc);
}

template <unsigned Mode>
[[gnu::always_inline]] inline void native_write(uint16_t address, uint8_t value) {
    cyc_cpu_cycles<Mode>::write(address, value);
}

template <unsigned Mode>
[[gnu::always_inline]] inline void native_poll() {
    if constexpr ((Mode & (CYC_MODE_POLL | CYC_MODE_POLL_KEEP_IRQ)) != 0) cyc_cpu_poll(Mode);
}

[[gnu::always_inline]] inline uint8_t native_drive_known(uint8_t value) {
    cyc_hw.data_driven = 1;
    return cyc_hw.internal_bus = cyc_hw.data_bus = value;
}

// The opcode fetch of an instruction whose opcode the unit knows; true when
// an interrupt or reset is pending and must be taken instead.
static inline bool cyc_cpu_fetch_opcode(uint16_t address, uint8_t opcode) {
    cyc_cpu_fetch_known_cycle(address, opcode);
    return cyc_cpu.irq_pending | cyc_cpu.nmi_pending | cyc_cpu.reset_pending;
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

// The reads of the operand bytes an instruction starts with, after its
// opcode fetch: each in mode Early but the last, in mode Last.
template <unsigned Last, unsigned Early>
[[gnu::always_inline]] inline void native_read_operands(uint16_t) {}
template <unsigned Last, unsigned Early, class... Rest>
[[gnu::always_inline]] inline void native_read_operands(uint16_t address, uint8_t value, Rest... rest) {
    native_read_known<sizeof...(Rest) ? Early : Last>(address, value);
    native_read_operands<Last, Early>(uint16_t(address + 1), rest...);
}

// The opcode fetch and the reads of the operand bytes that follow it (the
// last in mode Last, the others in mode Early); true when an interrupt was
// taken after the fetch instead. A plain fetch changes no pending interrupt,
// so when all these cycles are plain the test comes first and they are
// counted in one step, with one poll (the poll's inputs stand still in plain
// cycles, so where it falls among them does not matter). Idle: the
// instruction is a jump to itself, which repeats these same cycles as long
// as they stay plain and its poll finds nothing pending.
template <unsigned Last, bool Idle = false, unsigned Early = native_mode::NONE, class... Operands>
[[gnu::always_inline]] inline bool native_interrupted(uint16_t address, uint8_t opcode, Operands... operands) {
    constexpr unsigned n = 1 + sizeof...(Operands);
    const auto& c = cyc_cpu;
    if (cyc_clock_plain >= n && !(c.irq_pending | c.nmi_pending | c.reset_pending)) [[likely]] {
        const uint8_t bytes[n] = {opcode, uint8_t(operands)...};
        if constexpr (n > 1) native_poll<Last | Early>();
        uint32_t cycles = n;
        if (Idle && !(c.irq_pending | c.nmi_pending | c.reset_pending)) cycles = cyc_clock_plain / n * n;
        cyc_cycle::plain_reads(uint16_t(address + n - 1), cycles);
        native_drive_known(bytes[n - 1]);
        return false;
    }
    if (cyc_cpu_fetch_opcode(address, opcode)) {
        native_exit_interrupt(address);
        return true;
    }
    native_read_operands<Last, Early>(uint16_t(address + 1), operands...);
    return false;
}

// The prologue of an instruction, and of one at a declared hook site, with
// the reads of the operand bytes it starts with.
template <unsigned Last = native_mode::NONE, class... Operands>
static inline bool native_enter(uint16_t address, uint8_t opcode, Operands... operands) {
    return native_frame_is_done(address) || native_interrupted<Last>(address, opcode, operands...);
}
// A JMP to itself (not at a hook site).
static inline bool native_enter_idle(uint16_t address, uint8_t opcode, uint8_t low, uint8_t high) {
    return native_frame_is_done(address) ||
           native_interrupted<native_mode::FINAL, true>(address, opcode, low, high);
}
// The prologue of an instruction whose operand bytes are followed by a read
// of RAM at the address they hold (its last cycle, in mode Last): counted
// with them when all are plain. The instruction takes the byte from RAM.
template <unsigned Last, class... Operands>
static inline bool native_enter_ram(uint16_t ram, uint16_t address, uint8_t opcode, Operands... operands) {
    if (native_frame_is_done(address)) return true;
    constexpr unsigned n = 2 + sizeof...(Operands);
    const auto& c = cyc_cpu;
    if (cyc_clock_plain >= n && !(c.irq_pending | c.nmi_pending | c.reset_pending)) [[likely]] {
        native_poll<Last>();
        cyc_cycle::plain_reads(ram, n);
        native_drive_known(cyc_hw.ram[ram & 0x7FF]);
        return false;
    }
    if (native_interrupted<native_mode::NONE>(address, opcode, operands...)) return true;
    native_read<Last>(ram);
    return false;
}
// A taken branch that stays in its page: its opcode fetch, its operand read
// (which polls) and the read of the byte after it (its last cycle).
static inline bool native_enter_taken(uint16_t address, uint8_t opcode, uint8_t operand, uint8_t next) {
    return native_frame_is_done(address) ||
           native_interrupted<native_mode::LAST, false, native_mode::POLL>(address, opcode, operand, next);
}
template <unsigned Last = native_mode::NONE, class... Operands>
static inline bool native_enter_site(uint16_t site, uint8_t opcode, Operands... operands) {
    return native_frame_is_done(site) || native_hook_stops(site) || native_interrupted<Last>(site, opcode, operands...);
}

// A spin loop: a backward branch that stays in its page, over instructions
// that read only RAM at addresses they hold, their own bytes and the
// registers, write nothing and never move the I flag. Its state is the
// registers and flags: with RAM, which the loop only reads and nothing but
// the CPU writes, they fix the loop's next turn. What the back edge found
// after the last turn, or no turn (a not-taken back edge forgets it, as
// the code may come back into the middle of the loop).
struct native_spin {
    uint64_t regs = 0;       // A, X, Y, S and the flags C, Z, I, D
    uint16_t flags = 0xFFFF;  // V and N; never this after a turn
};
static_assert(offsetof(cyc_cpu_t, d) - offsetof(cyc_cpu_t, a) == 7 &&
                  offsetof(cyc_cpu_t, n) == offsetof(cyc_cpu_t, v) + 1,
              "a spin's state copies the registers and flags as two runs of bytes");

static inline void native_spin_forget(native_spin& seen) { seen.flags = 0xFFFF; }

// The taken back edge of a spin loop whose turn is Cycles read cycles long,
// ending with the read of `last` (the byte after the branch, `byte`). A
// turn that left the state as the turn before it left it will repeat
// itself: its cycles are plain reads, its polls find what the branch's
// found (nothing, with the I flag and the inputs standing still), so the
// plain cycles left hold that many whole turns, counted in one step.
template <unsigned Cycles>
static inline void native_spin_turn(native_spin& seen, uint16_t last, uint8_t byte) {
    const auto* cpu = reinterpret_cast<const unsigned char*>(&cyc_cpu);
    native_spin now;
    std::memcpy(&now.regs, cpu + offsetof(cyc_cpu_t, a), sizeof now.regs);
    std::memcpy(&now.flags, cpu + offsetof(cyc_cpu_t, v), sizeof now.flags);
    if (now.regs != seen.regs || now.flags != seen.flags) {
        seen = now;
        return;
    }
    const auto& c = cyc_cpu;
    if (cyc_clock_plain < Cycles || (c.irq_pending | c.nmi_pending | c.reset_pending) || cyc_frame_done == 1)
        return;
    cyc_cycle::plain_reads(last, cyc_clock_plain / Cycles * Cycles);
    native_drive_known(byte);
}
