// The bus cycle's common path, inline for the code that runs cycles: the
// clock's entry points (clock.cpp) and the CPU's whole read and write cycles
// (cpu_cycle.cpp). Rare cases (an isolated call, ticks pulled ahead by a
// catch-up, DMA) leave through the out-of-line helpers declared here.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "../apu/apu.h"
#include "../apu/dma.h"
#include "../cart/cart.h"
#include "../ppu/ppu.h"
#include "bus.h"
#include "clock.h"
#include "../cpu/cpu.h"
#include "../diag/trace.h"

void cyc_clock_isolated_cycle();  // counts a cycle of an isolated call
void cyc_clock_finish_cycle();    // the ticks left of a cycle a catch-up began
void cyc_clock_dma_cycles();      // stolen cycles while a DMA unit halts the CPU
void cyc_clock_next_tick();      // runs the current tick and moves on

namespace cyc_cycle {

// A tick's own work before the PPU's half-step: the board's M2 tick at 0
// (first having a lagging PPU catch up when an owed half-step could start
// the board's IRQ countdown; left out while the board is idle); at 4 the
// NMI input (first having it catch up when an owed half-step could change
// that) and the IRQ line. The CPU samples both inputs at the same point of
// its cycle: the IRQ line taken later would let an IRQ that a PPU
// half-step of ticks 4-7 raises (the MMC3's A12 counter) reach the CPU a
// cycle sooner at some alignments than at others.
template <int T, bool Lag>
[[gnu::always_inline]] inline void tick_work_before_ppu() {
    if constexpr (T == 0) {
        if (!cyc_cart.needs_m2_tick) return;
        if constexpr (Lag) {
            cyc_ppu_sync_if_due();
            if (cyc_cart_m2_idle) return;
            cyc_cart_m2_tick();
            cyc_cart_note_m2_idle();
        } else {
            cyc_cart_m2_tick();
        }
    } else if constexpr (T == 4) {
        if constexpr (Lag) cyc_ppu_sync_if_due();
        cyc_cpu_set_nmi_line(cyc_ppu.nmi_enable && cyc_ppu.vblank);
        cyc_apu_update_irq_line();
    }
}

// ... and after it: the APU step at 0, the disk drive at 11.
template <int T>
[[gnu::always_inline]] inline void tick_work_after_ppu() {
    if constexpr (T == 0) cyc_apu_step();
    else if constexpr (T == 11) {
        if (cyc_cart.is_fds) cyc_cart_disk_clock();
    }
}

// The work of master tick T at alignment A, resolved at compile time so the
// common cycle is a straight sequence of calls. Lag: the PPU is lagging, so
// its half-steps are only counted.
template <int A, int T, bool Lag>
[[gnu::always_inline]] inline void tick_work() {
    tick_work_before_ppu<T, Lag>();
    // PPU half-steps fall on the ticks where T + A is even.
    constexpr int phase = (T + A) & 3;
    if constexpr (Lag) cyc_ppu_owed += ((T + cyc_hw.align) & 1) ^ 1;
    else if constexpr (phase == 0) cyc_ppu_half_dot_first();
    else if constexpr (phase == 2) cyc_ppu_half_dot_second();
    tick_work_after_ppu<T>();
}

// While the PPU lags nothing looks at the tick number before the cycle's
// access (no board hook runs from a half-step), so it is set once after;
// and ticks 1-11 only count half-steps around the work of ticks 4 and 11,
// which looks at nothing the count changes: ticks 1-3 hold one or two of
// them, ticks 4-11 four.
[[gnu::always_inline]] inline void lagging_ticks_1_to_11() {
    cyc_ppu_owed += 1 + (cyc_hw.align & 1);
    tick_work_before_ppu<4, true>();
    cyc_ppu_owed += 4;
    tick_work_after_ppu<11>();
}

template <int A, int... T>
[[gnu::always_inline]] inline void ticks(std::integer_sequence<int, T...>) {
    ((cyc_hw.tick = uint8_t(T + 1), tick_work<A, T + 1, false>()), ...);
}

// Runs f with the alignment as a compile-time constant.
template <class F>
[[gnu::always_inline]] inline void at_alignment(F f) {
    switch (cyc_hw.align) {
    case 0: f(std::integral_constant<int, 0>{}); break;
    case 1: f(std::integral_constant<int, 1>{}); break;
    case 2: f(std::integral_constant<int, 2>{}); break;
    default: f(std::integral_constant<int, 3>{}); break;
    }
}

// Ticks 1 to 11 of a cycle, unrolled. A lagging PPU is owed its half-steps
// whatever the alignment; a stepping one takes them in the order it sets.
[[gnu::always_inline]] inline void ticks_1_to_11() {
    using seq = std::make_integer_sequence<int, 11>;
    if (cyc_ppu_lagging) [[likely]] lagging_ticks_1_to_11();
    else at_alignment([](auto a) __attribute__((always_inline)) { ticks<a>(seq{}); });
}

// Tick 0 comes right after the cycle count moves on.
[[gnu::always_inline]] inline void tick_zero() {
    if (cyc_ppu_lagging) [[likely]] {
        cyc_ppu_owed_at_cycle = cyc_ppu_owed;
        tick_work<0, 0, true>();
    } else at_alignment([](auto a) __attribute__((always_inline)) { tick_work<a, 0, false>(); });
}

// The cartridge's $8000-$FFFF: a mapped window drives the bus, and the
// board may watch the read.
[[gnu::always_inline]] inline void read_prg(uint16_t address) {
    auto& hw = cyc_hw;
    uint32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if (!(entry & CYC_PRG_UNMAPPED)) {
        hw.data_bus = entry & CYC_PRG_RAM
                          ? cyc_cart.prg_ram[(entry | (address & 0xFFF)) & 0x1FFFF]
                          : cyc_cart.prg_rom[entry | (address & 0xFFF)];
        hw.data_driven = 1;
    }
    cyc_cart_read_snoop(address, cyc_hw.data_bus);
}

inline void read_ram(uint16_t address) {
    cyc_hw.data_bus = cyc_hw.ram[address & 0x7FF];
    cyc_hw.data_driven = 1;
}

// Whether an address lies outside $2000-$7FFF: RAM or the cartridge's
// $8000-$FFFF, which no register decode stands between.
[[gnu::always_inline]] inline bool is_memory(uint16_t address) { return address < 0x2000 || address >= 0x8000; }

// A read of RAM or $8000-$FFFF at the CPU's own address (cyc_hw.cpu_addr):
// there the $4015-$4017 rule never applies, so it skips the full decode.
[[gnu::always_inline]] inline uint8_t read_memory(uint16_t address) {
    auto& hw = cyc_hw;
    hw.data_driven = 0;
    if (address >= 0x8000) read_prg(address);
    else read_ram(address);
    hw.internal_bus = hw.data_bus;
    return hw.data_bus;
}

// A read at the CPU's own address, traced.
[[gnu::always_inline]] inline uint8_t read_at_cpu_address(uint16_t address) {
    if (!is_memory(address)) return cyc_bus_read_decode(address);
    uint8_t value = read_memory(address);
    if (cyc_trace_enabled) [[unlikely]] cyc_trace_bus_access(address, value, false);
    return value;
}

// A plain cycle: the PPU lags and no owed half-step can reach anything the
// clock looks at, the APU steps quietly, the NMI and IRQ inputs stand as
// the last tick 4 left them (so ticks 4 would set them again to the same),
// no DMA unit is busy, no trace, no board clock at work, no isolated call.
// Such a cycle only counts: the half-steps owed, the cycle, the APU's quiet
// step (never more plain cycles are counted than quiet steps are to come).
// After each full cycle plan() counts how many plain ones follow: as many
// as the PPU's calm and the APU's quiet run both last.
//
// Apart from the tick and a DMA unit's work, what makes a cycle plain:
inline bool steady() {
    const auto& a = cyc_apu;
    uint8_t irq_in = uint8_t(a.dmc_irq | a.frame_irq_out | cyc_cart_irq_out());
    bool nmi_in = cyc_ppu.nmi_enable && cyc_ppu.vblank;
    return cyc_hw.irq_line == irq_in && cyc_cpu.nmi_line == nmi_in &&
           !(a.frame_irq && !a.irq_inhibit && !a.frame_irq_out) && !a.dmc_dma && !cyc_trace_enabled &&
           !cyc_isolated && (!cyc_cart.needs_m2_tick || cyc_cart_m2_idle) && !cyc_cart.is_fds;
}
// Apart from the tick, what makes a cycle plain:
inline bool inputs_still() { return !cyc_apu.oam_dma && steady(); }
inline void plan() {
    bool still = cyc_hw.tick == 1 && inputs_still();
    uint32_t owed = cyc_ppu_owed, calm = cyc_ppu_calm;
    // Each cycle owes six half-steps, looked at up to its end.
    uint32_t ppu = calm > owed + 6 ? (calm - owed - 1) / 6 : 0;
    cyc_clock_plain = still ? (ppu < cyc_apu_quiet ? ppu : cyc_apu_quiet) : 0;
}

// A plain cycle's counting: ticks 1-11 before the access, tick 0 after.
[[gnu::always_inline]] inline void plain_begin() {
    cyc_ppu_owed += 5 + (cyc_hw.align & 1);
    cyc_hw.tick = 0;
}
[[gnu::always_inline]] inline void plain_end() {
    cyc_clock_plain--;
    cyc_hw.cycles++;
    cyc_ppu_owed_at_cycle = cyc_ppu_owed;
    cyc_ppu_owed += (cyc_hw.align & 1) ^ 1;
    cyc_apu_quiet_steps(1);
    cyc_hw.tick = 1;
}

// A CPU write to RAM that no board hook or store watch sees, outside the
// clock's work.
[[gnu::always_inline]] inline void write_ram(uint16_t address, uint8_t value) {
    cyc_hw.ram[address & 0x7FF] = value;
    cyc_hw.data_bus = cyc_hw.internal_bus = value;
}

// n plain cycles in a row counted in one step, for callers that found
// cyc_clock_plain >= n and whose accesses nothing looks at before the last:
// the last one's address and kind stay on the bus.
[[gnu::always_inline]] inline void plain_cycles(uint16_t last_address, cyc_bus_kind last_kind, uint32_t n) {
    cyc_hw.cpu_addr = last_address;
    cyc_hw.cpu_reading = last_kind == CYC_BUS_READ;
    cyc_dma_stall_cycles = 0;
    cyc_clock_plain -= n;
    cyc_hw.cycles += n;
    cyc_ppu_owed += 6 * n;  // the half-steps of n cycles at any alignment
    cyc_ppu_owed_at_cycle = cyc_ppu_owed - ((cyc_hw.align & 1) ^ 1);
    cyc_apu_quiet_steps(n);
}

// n plain cycles counted from inside a cycle's access, ticks 1-11 counted
// and tick 0 to come, for a caller that found them all plain: the access
// happens n cycles later.
[[gnu::always_inline]] inline void plain_cycles_before_access(uint32_t n) {
    cyc_hw.cycles += n;
    cyc_ppu_owed += 6 * n;
    cyc_ppu_owed_at_cycle = cyc_ppu_owed - 6;  // a cycle's six half-steps ago
    cyc_apu_quiet_steps(n);
}

// n plain read cycles.
[[gnu::always_inline]] inline void plain_reads(uint16_t last_address, uint32_t n) {
    plain_cycles(last_address, CYC_BUS_READ, n);
}

// Ticks 1-11 (before the access), then any DMA cycles.
[[gnu::always_inline]] inline void begin(uint16_t address, cyc_bus_kind kind) {
    cyc_hw.cpu_addr = address;
    cyc_hw.cpu_reading = kind == CYC_BUS_READ;
    cyc_dma_stall_cycles = 0;
    if (cyc_clock_plain) [[likely]] {
        plain_begin();
        return;
    }
    if (cyc_isolated) [[unlikely]] {
        cyc_clock_isolated_cycle();
        return;
    }
    if (cyc_hw.tick == 1) [[likely]] {
        ticks_1_to_11();
        cyc_hw.tick = 0;
    } else {
        cyc_clock_finish_cycle();
    }
    if (cyc_dma_wants_halt()) [[unlikely]] cyc_clock_dma_cycles();
}

// Tick 0 (after the access).
[[gnu::always_inline]] inline void end(bool last) {
    if (cyc_clock_plain) [[likely]] {
        plain_end();
        return;
    }
    if (cyc_isolated) [[unlikely]] return;
    cyc_dma_clear_implicit_abort();
    if (cyc_trace_enabled) [[unlikely]] cyc_trace_cycle(last, cyc_hw.data_bus);
    cyc_hw.cycles++;
    if (cyc_hw.tick == 0) [[likely]] {
        tick_zero();
        cyc_hw.tick = 1;
    } else {
        if (cyc_ppu_lagging) cyc_ppu_owed_at_cycle = cyc_ppu_owed;
        cyc_clock_next_tick();
    }
    // The frame loop looks at the frame flags at the next instruction start.
    if (cyc_ppu_lagging) {
        cyc_ppu_sync_if_due();
        plan();
    }
}

}  // namespace cyc_cycle
