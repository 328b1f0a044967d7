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
// common cycle is a straight sequence of calls. Lag: the PPU is lagging, so
// its half-steps are only counted, and the NMI input first has the PPU catch
// up when an owed half-step could change it.
template <int A, int T, bool Lag>
inline void tick_work() {
    if constexpr (T == 0) {
        if (cyc_cart.needs_m2_tick) cyc_cart_m2_tick();
    } else if constexpr (T == 4) {
        if constexpr (Lag) cyc_ppu_sync_if_due();
        cyc_cpu_set_nmi_line(cyc_ppu.nmi_enable && cyc_ppu.vblank);
    } else if constexpr (T == 7) {
        cyc_apu_update_irq_line();
    }
    constexpr int phase = (T + A) & 3;
    if constexpr (phase == 0) {
        if constexpr (Lag) cyc_ppu_owe();
        else cyc_ppu_half_dot_first();
    } else if constexpr (phase == 2) {
        if constexpr (Lag) cyc_ppu_owe();
        else cyc_ppu_half_dot_second();
    }
    if constexpr (T == 0) cyc_apu_step();
    else if constexpr (T == 11) {
        if (cyc_cart.is_fds) cyc_cart_disk_clock();
    }
}

// While the PPU lags, nothing looks at the tick number before the cycle's
// access (no board hook runs from a half-step), so it is set once after.
template <int A, bool Lag, int... T>
inline void ticks(std::integer_sequence<int, T...>) {
    if constexpr (Lag) (tick_work<A, T + 1, Lag>(), ...);
    else ((cyc_hw.tick = uint8_t(T + 1), tick_work<A, T + 1, Lag>()), ...);
}

template <int A>
inline void ticks_1_to_11_at() {
    using seq = std::make_integer_sequence<int, 11>;
    if (cyc_ppu_lagging) ticks<A, true>(seq{});
    else ticks<A, false>(seq{});
}

// Ticks 1 to 11 of a cycle, unrolled for each alignment.
inline void ticks_1_to_11() {
    switch (cyc_hw.align) {
    case 0: ticks_1_to_11_at<0>(); break;
    case 1: ticks_1_to_11_at<1>(); break;
    case 2: ticks_1_to_11_at<2>(); break;
    default: ticks_1_to_11_at<3>(); break;
    }
}

template <int A>
inline void tick_zero() {
    if (cyc_ppu_lagging) tick_work<A, 0, true>();
    else tick_work<A, 0, false>();
}

inline void run_tick_zero() {
    switch (cyc_hw.align) {
    case 0: tick_zero<0>(); break;
    case 1: tick_zero<1>(); break;
    case 2: tick_zero<2>(); break;
    default: tick_zero<3>(); break;
    }
}

template <int A, bool Lag, int... T>
constexpr std::array<void (*)(), 12> tick_row(std::integer_sequence<int, T...>) {
    return {&tick_work<A, T, Lag>...};
}

using tick_seq = std::make_integer_sequence<int, 12>;
constexpr std::array<void (*)(), 12> tick_table[2][4] = {
    {tick_row<0, false>(tick_seq{}), tick_row<1, false>(tick_seq{}), tick_row<2, false>(tick_seq{}),
     tick_row<3, false>(tick_seq{})},
    {tick_row<0, true>(tick_seq{}), tick_row<1, true>(tick_seq{}), tick_row<2, true>(tick_seq{}),
     tick_row<3, true>(tick_seq{})}};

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
void cyc_clock_tick(int t) { tick_table[cyc_ppu_lagging ? 1 : 0][cyc_hw.align & 3][unsigned(t) % 12](); }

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
    // The frame loop looks at the frame flags at the next instruction start.
    if (cyc_ppu_lagging) cyc_ppu_sync_if_due();
}
