#include "clock.h"

#include <array>
#include <utility>

#include "cycle.h"

cyc_hw_t cyc_hw;
uint32_t cyc_dma_stall_cycles;
uint32_t cyc_clock_plain;
uint8_t cyc_frame_done;
uint8_t cyc_vblank_reached;
uint8_t cyc_frame_log_point;
int32_t cyc_frame_log_line = -1;
uint8_t cyc_isolated;
uint64_t cyc_isolated_cycles;
uint64_t cyc_isolated_budget;

namespace {

using cyc_cycle::tick_work;

using tick_seq = std::make_integer_sequence<int, 12>;

// Ticks T, T + 1, ... below `stop` (at most 12), each with its number set
// first: a chain of tail calls, so a run of ticks costs one table look-up.
template <int A, bool Lag, int T>
void run_ticks_from(unsigned stop) {
    if constexpr (T < 12) {
        if (T >= stop) return;
        cyc_hw.tick = uint8_t(T + 1);
        tick_work<A, T, Lag>();
        run_ticks_from<A, Lag, T + 1>(stop);
    }
}

template <int A, bool Lag, int... T>
constexpr std::array<void (*)(unsigned), 12> run_row(std::integer_sequence<int, T...>) {
    return {&run_ticks_from<A, Lag, T>...};
}

constexpr std::array<void (*)(unsigned), 12> run_table[2][4] = {
    {run_row<0, false>(tick_seq{}), run_row<1, false>(tick_seq{}), run_row<2, false>(tick_seq{}),
     run_row<3, false>(tick_seq{})},
    {run_row<0, true>(tick_seq{}), run_row<1, true>(tick_seq{}), run_row<2, true>(tick_seq{}),
     run_row<3, true>(tick_seq{})}};

// Ticks `from` (below 12) up to `stop`.
void run_ticks(unsigned from, unsigned stop) {
    run_table[cyc_ppu_lagging ? 1 : 0][cyc_hw.align & 3][from](stop);
}

}  // namespace

void cyc_clock_catch_up(int n) {
    if (cyc_isolated || n <= 0) return;
    unsigned stop = cyc_hw.tick + unsigned(n);
    if (stop <= 12) {
        run_ticks(cyc_hw.tick, stop);
        return;
    }
    for (int i = 0; i < n; i++) cyc_clock_next_tick();
}

// A tick past 11 can only come from a catch-up outside a bus cycle: its
// work wraps, its number keeps counting.
void cyc_clock_next_tick() {
    unsigned t = cyc_hw.tick;
    run_ticks(t % 12, t % 12 + 1);
    cyc_hw.tick = uint8_t(t + 1);
}

void cyc_clock_finish_cycle() {
    if (cyc_hw.tick < 12) run_ticks(cyc_hw.tick, 12);
    cyc_hw.tick = 0;
}

void cyc_clock_isolated_cycle() {
    if (++cyc_isolated_cycles > cyc_isolated_budget) cyc_frame_done = 1;
}

namespace {

// A stolen cycle whose ticks, once its access is made, would only count
// (as a plain cycle's, cycle.h): the PPU lags and stays short of its calm
// through the cycle, the APU's next step is quiet, nothing else is due.
bool plain_dma_cycle() {
    return cyc_ppu_lagging && cyc_ppu_owed + 6 < cyc_ppu_calm && cyc_apu_quiet && cyc_cycle::steady();
}

void count_plain_dma_cycle() {
    cyc_hw.cycles++;
    cyc_dma_stall_cycles++;
    cyc_ppu_owed_at_cycle = cyc_ppu_owed;
    cyc_ppu_owed += 6;  // the half-steps of a cycle at any alignment
    cyc_apu_quiet_steps(1);
}

}  // namespace

void cyc_clock_dma_cycles() {
    do {
        cyc_dma_cycle();
        if (plain_dma_cycle()) {
            count_plain_dma_cycle();
            continue;
        }
        cyc_dma_clear_implicit_abort();
        if (cyc_trace_enabled) cyc_trace_cycle(false, cyc_hw.data_bus);
        cyc_hw.cycles++;
        if (cyc_ppu_lagging) cyc_ppu_owed_at_cycle = cyc_ppu_owed;
        cyc_clock_next_tick();
        cyc_dma_stall_cycles++;
        cyc_clock_finish_cycle();
    } while (cyc_dma_wants_halt());
}

cyc_machine_synced cyc_machine_sync() {
    bool deferred = cyc_apu_deferring != 0;
    if (deferred) cyc_apu_stop_deferring();
    return cyc_machine_synced(cyc_ppu_pause_lag(), deferred);
}

cyc_machine_synced::~cyc_machine_synced() {
    if (deferred) cyc_apu_start_deferring();
    if (lagged) cyc_ppu_resume_lag();
}

bool cyc_hw_state_check(const cyc_hw_t& saved) { return saved.tick < 12 && saved.align < 4; }

void cyc_bus_begin(uint16_t address, cyc_bus_kind kind) { cyc_cycle::begin(address, kind); }
void cyc_bus_end(bool last) { cyc_cycle::end(last); }
