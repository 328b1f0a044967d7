#include "clock.h"

#include <array>
#include <utility>

#include "../apu/apu.h"
#include "../apu/dma.h"
#include "../cart/cart.h"
#include "../ppu/ppu.h"
#include "cpu.h"
#include "trace.h"

cyc_hw_t cyc_hw;
uint32_t cyc_dma_stall_cycles;
uint8_t cyc_frame_done;
uint8_t cyc_vblank_reached;
uint8_t cyc_frame_log_point;
int32_t cyc_frame_log_line = -1;
uint8_t cyc_isolated;
uint64_t cyc_isolated_cycles;
uint64_t cyc_isolated_budget;

namespace {

// The work of master tick T at alignment A, resolved at compile time so the
// common cycle is a straight sequence of calls.
template <int A, int T>
inline void tick_work() {
    if constexpr (T == 0) {
        if (cyc_cart.needs_m2_tick) cyc_cart_m2_tick();
    } else if constexpr (T == 4) {
        cyc_cpu_set_nmi_line(cyc_ppu.nmi_enable && cyc_ppu.vblank);
    } else if constexpr (T == 7) {
        cyc_apu_update_irq_line();
    }
    constexpr int phase = (T + A) & 3;
    if constexpr (phase == 0) cyc_ppu_half_dot_first();
    else if constexpr (phase == 2) cyc_ppu_half_dot_second();
    if constexpr (T == 0) cyc_apu_step();
    else if constexpr (T == 11) {
        if (cyc_cart.is_fds) cyc_cart_disk_clock();
    }
}

template <int A, int... T>
inline void ticks(std::integer_sequence<int, T...>) {
    ((cyc_hw.tick = uint8_t(T + 1), tick_work<A, T + 1>()), ...);
}

// Ticks 1 to 11 of a cycle, unrolled for each alignment.
inline void ticks_1_to_11() {
    using seq = std::make_integer_sequence<int, 11>;
    switch (cyc_hw.align) {
    case 0: ticks<0>(seq{}); break;
    case 1: ticks<1>(seq{}); break;
    case 2: ticks<2>(seq{}); break;
    default: ticks<3>(seq{}); break;
    }
}

template <int A>
inline void tick_zero() { tick_work<A, 0>(); }

inline void run_tick_zero() {
    switch (cyc_hw.align) {
    case 0: tick_zero<0>(); break;
    case 1: tick_zero<1>(); break;
    case 2: tick_zero<2>(); break;
    default: tick_zero<3>(); break;
    }
}

template <int A, int... T>
constexpr std::array<void (*)(), 12> tick_row(std::integer_sequence<int, T...>) {
    return {&tick_work<A, T>...};
}

using tick_seq = std::make_integer_sequence<int, 12>;
constexpr std::array<void (*)(), 12> tick_table[4] = {
    tick_row<0>(tick_seq{}), tick_row<1>(tick_seq{}), tick_row<2>(tick_seq{}), tick_row<3>(tick_seq{})};

inline void run_next_tick() {
    int t = cyc_hw.tick;
    cyc_hw.tick = uint8_t(t + 1);
    cyc_clock_tick(t);
}

inline void run_to_end_of_cycle() {
    while (cyc_hw.tick < 12) run_next_tick();
    cyc_hw.tick = 0;
}

}  // namespace

// A tick past 11 can only come from a catch-up outside a bus cycle; it
// wraps rather than reading past the table.
void cyc_clock_tick(int t) { tick_table[cyc_hw.align & 3][unsigned(t) % 12](); }

void cyc_clock_catch_up(int n) {
    if (cyc_isolated) return;
    for (int i = 0; i < n; i++) run_next_tick();
}

void cyc_bus_begin(uint16_t address, cyc_bus_kind kind) {
    cyc_hw.cpu_addr = address;
    cyc_hw.cpu_reading = kind == CYC_BUS_READ;
    cyc_dma_stall_cycles = 0;
    if (cyc_isolated) {
        if (++cyc_isolated_cycles > cyc_isolated_budget) cyc_frame_done = 1;
        return;
    }
    if (cyc_hw.tick == 1) {
        ticks_1_to_11();
        cyc_hw.tick = 0;
    } else {
        run_to_end_of_cycle();
    }
    while (cyc_dma_wants_halt()) {
        cyc_dma_cycle();
        cyc_dma_clear_implicit_abort();
        if (cyc_trace_enabled) cyc_trace_cycle(false, cyc_hw.data_bus);
        cyc_hw.cycles++;
        run_next_tick();
        cyc_dma_stall_cycles++;
        run_to_end_of_cycle();
    }
}

void cyc_bus_end(bool last) {
    if (cyc_isolated) return;
    cyc_dma_clear_implicit_abort();
    if (cyc_trace_enabled) cyc_trace_cycle(last, cyc_hw.data_bus);
    cyc_hw.cycles++;
    if (cyc_hw.tick != 0) {
        run_next_tick();
    } else {
        run_tick_zero();
        cyc_hw.tick = 1;
    }
}
