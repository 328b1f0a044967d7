// The lagging PPU: while the frame loop runs on a board that never looks at
// the PPU's bus, the master clock only counts the half-steps it owes the
// PPU, and the PPU runs them when something outside could tell the
// difference. The half-steps run are exactly those the clock would have run,
// in the same order, with the same inputs: nothing else reads or changes the
// PPU's state, its board or its outputs in between.
#include <cstdint>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "fast_paths.h"
#include "ppu_parts.h"

uint8_t cyc_ppu_lagging;
uint32_t cyc_ppu_owed;
uint32_t cyc_ppu_calm;

namespace {

uint8_t owed_second;  // the first owed half-step is a second half

constexpr unsigned frame_dots = 262 * 341;

// Dots from (line, dot) forward to (to_line, to_dot), 1 to a whole frame.
unsigned dots_until(unsigned line, unsigned dot, unsigned to_line, unsigned to_dot) {
    unsigned from = line * 341 + dot, to = to_line * 341 + to_dot;
    return to > from ? to - from : to + frame_dots - from;
}

// How many owed half-steps can run before one that changes what the clock
// or the frame loop reads: the vertical-blank flag (the NMI input) and the
// frame flags, set or cleared by the first half-steps entering line 241
// dot 1, line 261 dot 1 and dot 0 of the frame-log line. A lower bound: the
// short line makes one frame in two a dot shorter, so two dots are kept in
// hand; a record outside its ranges gets no calm at all.
uint32_t calm_half_steps() {
    const auto& p = cyc_ppu;
    if (p.scanline >= 262 || p.dot >= 341) return 0;
    unsigned dots = dots_until(p.scanline, p.dot, 241, 1);
    unsigned to_clear = dots_until(p.scanline, p.dot, 261, 1);
    if (to_clear < dots) dots = to_clear;
    if (cyc_frame_log_line >= 0 && cyc_frame_log_line < 262) {
        unsigned to_log = dots_until(p.scanline, p.dot, unsigned(cyc_frame_log_line), 0);
        if (to_log < dots) dots = to_log;
    }
    // The event is the dots-th first half-step from here; with a second
    // half-step owed first, one more half-step comes before it.
    return dots > 2 ? 2 * (dots - 2) : 0;
}

// The kind of the next PPU half-step the clock runs, from the tick it runs
// next: phase 0 is a first half-step, phase 2 a second.
bool next_half_is_second() {
    unsigned t = cyc_hw.tick;
    while (((t + cyc_hw.align) & 1) != 0) t++;
    return ((t + cyc_hw.align) & 3) == 2;
}

// A board that watches the address bus only to record it, for now, sees the
// address each run of whole dots ends at.
bool board_addr_idle() {
    const auto& b = cyc_board_active;
    return b.ppu_addr_idle && b.ppu_addr_idle();
}

}  // namespace

bool cyc_ppu_lag_allowed() {
    const auto& b = cyc_board_active;
    bool addr_looks = (b.ppu_addr || cyc_cart.watches_ppu_bus) && !board_addr_idle();
    bool board_looks = addr_looks || b.ppu_fetch_done || b.chr_read || b.ciram_a10 || b.nt_read || b.nt_write ||
                       b.read_snoop || b.m2_tick || b.disk_clock;
    return !board_looks && !cyc_cart.is_fds && !cyc_ppu_force_full;
}

void cyc_ppu_start_lag() {
    if (!cyc_ppu_lagging && cyc_ppu_lag_allowed()) cyc_ppu_resume_lag();
}

void cyc_ppu_stop_lag() {
    cyc_ppu_sync();
    cyc_ppu_lagging = 0;
}

bool cyc_ppu_pause_lag() {
    if (!cyc_ppu_lagging) return false;
    cyc_ppu_stop_lag();
    return true;
}

void cyc_ppu_resume_lag() {
    cyc_ppu_check_in_step();  // owed half-steps would be lost
    cyc_ppu_lagging = 1;
    cyc_ppu_owed = 0;
    owed_second = next_half_is_second();
    cyc_ppu_calm = calm_half_steps();
}

void cyc_ppu_sync() {
    while (cyc_ppu_owed) {
        if (!owed_second) {
            unsigned dots = cyc_ppu_run_dots(cyc_ppu_owed / 2);
            if (dots) {
                cyc_ppu_owed -= 2 * dots;
                if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(cyc_ppu.vbus);
                continue;
            }
        }
        if (owed_second) cyc_ppu_half_dot_second();
        else cyc_ppu_half_dot_first();
        owed_second ^= 1;
        cyc_ppu_owed--;
    }
    if (cyc_ppu_lagging) cyc_ppu_calm = calm_half_steps();
}
