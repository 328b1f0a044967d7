// The lagging PPU: while the frame loop runs on a board that never looks at
// the PPU's bus (or only records its address for now, or follows A12 and
// can be told its changes afterwards), the master clock only counts the
// half-steps it owes the PPU, and the PPU runs them when something outside
// could tell the difference, a board's IRQ among them. The half-steps run are exactly those the clock would have run,
// in the same order, with the same inputs: nothing else reads or changes the
// PPU's state, its board or its outputs in between.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "fast_paths.h"
#include "ppu_parts.h"

uint8_t cyc_ppu_lagging;
uint32_t cyc_ppu_owed;
uint32_t cyc_ppu_calm;
uint32_t cyc_ppu_owed_at_cycle;
uint8_t cyc_ppu_lag_a12;
uint8_t cyc_ppu_slot_tiles[8];

namespace {

uint8_t owed_second;  // the first owed half-step is a second half

constexpr unsigned frame_dots = 262 * 341;

// Dots from (line, dot) forward to (to_line, to_dot), 1 to a whole frame.
unsigned dots_until(unsigned line, unsigned dot, unsigned to_line, unsigned to_dot) {
    unsigned from = line * 341 + dot, to = to_line * 341 + to_dot;
    return to > from ? to - from : to + frame_dots - from;
}

// Half-steps that run before the first half-step of the dots-th dot from
// here, less two dots in hand (the short line, an owed second half-step).
uint32_t half_steps_before(unsigned dots) { return dots > 2 ? 2 * (dots - 2) : 0; }

// A closer bound while the PPU renders a visible line with everything
// settled (the run's conditions): until a CPU access to the PPU, which
// catches up and bounds afresh, A12 follows the fetches alone. The rises a
// board can count there come after 7 low dots or more, at most those at
// dots 5 and 325 of a line (the background's patterns in the high table)
// and at dot 261 (the sprites'; with 16-pixel sprites, by their tiles, at
// the pattern fetches of any slot). Past line 239 nothing is known: the
// bound ends at line 240.
uint32_t visible_calm_half_steps(uint32_t rises) {
    const auto& p = cyc_ppu;
    if (p.scanline >= 240 || p.dot >= 341 || !cyc_ppu_rendering() || p.render_count < 5 ||
        p.eval_bg != p.show_bg || p.eval_spr != p.show_spr || cyc_ppu_current_path() != CYC_PPU_AT_REST)
        return 0;
    unsigned at[10], count = 0;
    if (p.bg_table) at[count++] = 5;
    for (unsigned slot = 0; slot < (p.sprite16 ? 8u : p.sprite_table); slot++) at[count++] = 261 + 8 * slot;
    if (p.bg_table) at[count++] = 325;
    unsigned line = p.scanline, dot = 341;
    if (count) {
        unsigned ahead = 0;
        while (ahead < count && at[ahead] <= p.dot) ahead++;
        uint32_t left = rises, in_line = count - ahead;
        if (left <= in_line) {
            dot = at[ahead + left - 1];
        } else {
            left -= in_line;
            uint32_t lines = 1 + (left - 1) / count;
            line = lines < 240 ? line + lines : 240;
            dot = at[(left - 1) % count];
        }
    }
    if (line >= 240 || dot == 341) {
        line = 240;
        dot = 0;
    }
    return half_steps_before(dots_until(p.scanline, p.dot, line, dot));
}

// A lower bound on the half-steps before the A12 rise that could change the
// board's IRQ. Two rises the board counts come at least 7 dots apart: A12
// falls between them and stays low for 3 CPU cycles. With 8-pixel sprites
// a line has one stretch of 7 low dots or more before a rise (to dot 261
// or to dot 325, by the pattern tables), and lines are at least 340 dots
// apart; rendering turning on or off (at most once before the next catch-up)
// adds one rise, the line under way another.
uint32_t a12_calm_half_steps() {
    uint32_t rises = cyc_board_active.a12_rises_to_irq();
    if (rises == UINT32_MAX) return UINT32_MAX;
    uint32_t calm = rises > 1 ? 14 * (rises - 1) : 0;
    if (!cyc_ppu.sprite16 && rises > 2) calm = std::max(calm, 680 * (rises - 2) - 2);
    return std::max(calm, visible_calm_half_steps(rises));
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
    uint32_t calm = half_steps_before(dots);
    if (cyc_ppu_lag_a12) calm = std::min(calm, a12_calm_half_steps());
    return calm;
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

// A board that follows A12 sees its changes after the fact, each at the
// cycle count it happened at.
bool board_follows_a12() {
    const auto& b = cyc_board_active;
    return b.a12_rises_to_irq && b.a12_rises_to_irq() != 0;
}

// The cycle count the owed half-step `index` (0 the oldest) saw: the clock
// noted the owed count when its cycle count last moved on, and before that
// every cycle holds six half-steps (nothing pulls ticks ahead while a board
// follows A12).
struct owed_cycles {
    uint64_t now;
    uint32_t at_cycle;
    uint64_t of(uint32_t index) const {
        return index >= at_cycle ? now : now - 1 - (at_cycle - 1 - index) / 6;
    }
};

// Bit k: bit 0 of slot k's tile, the eight bits gathered into one byte.
uint64_t slot_tables() {
    uint64_t tiles;
    std::memcpy(&tiles, cyc_ppu_slot_tiles, sizeof tiles);
    return (tiles & 0x0101010101010101ull) * 0x0102040810204080ull >> 56;
}

// The fetch groups of a render line whose pattern reads address the high
// table: group g is dots 8g+1 to 8g+8, the nametable read in the first four
// dots, the pattern planes in the last four. Groups 0-31 and 40-41 fetch
// the background, 32-39 the sprites (each slot by its tile with 16-pixel
// sprites); dots 337-340 read the nametable.
uint64_t high_groups() {
    const auto& p = cyc_ppu;
    uint64_t sprites = p.sprite16 ? slot_tables() : p.sprite_table ? 0xFF : 0;
    uint64_t background = p.bg_table ? 0x3FFFFFFFFFFull & ~(0xFFull << 32) : 0;
    return background | sprites << 32;
}

// A12 at the first half-step of dot `dot` (1-340) of a render line.
unsigned render_line_a12(uint64_t high, unsigned dot) {
    unsigned g = (dot - 1) >> 3;
    return ((dot - 1) & 4) && g < 42 ? unsigned(high >> g) & 1 : 0;
}

// With 16-pixel sprites the slot under way may have loaded its tile before
// the run, and before the record was last replaced.
void note_loaded_slot() {
    const auto& p = cyc_ppu;
    unsigned d = p.dot - 257u;
    if (d < 64 && (d & 7) >= 2) cyc_ppu_note_slot_tile(d >> 3, p.load_tile);
}

// Tells the board of A12 at dot `dot` of the run that began after dot
// `start` with the owed half-step `index`.
struct a12_teller {
    unsigned start;
    uint32_t index;
    const owed_cycles& cycles;
    void at(unsigned dot, unsigned a12) const {
        cyc_hw.cycles = cycles.of(index + 2 * (dot - start - 1));
        cyc_cart_ppu_addr(uint16_t(a12 << 12));
    }
};

// The changes of A12 on a render line from dot `first` to `end`: A12 at
// the first dot, then each change, but a short low (one group low between
// high ones) that begins after the first dot and has the next one begin in
// the run is left out with the rise that ends it: the board may miss such
// a low (cart.h). A block of high groups g1-g2 rises at 8g1+5 and falls for
// good at 8g2+9; between, group g+1's low is dots 8g+9 to 8g+12.
void report_render_line_a12(const a12_teller& tell, unsigned first, unsigned end) {
    uint64_t high = high_groups();
    tell.at(first, render_line_a12(high, first));
    auto event = [&](unsigned dot, unsigned a12) {
        if (dot > first && dot <= end) tell.at(dot, a12);
    };
    // The low under way at the first dot, and the one the run's end cuts.
    unsigned cut = first >= 9 && ((first - 9) & 7) < 4 ? (first - 9) >> 3 : 64;
    unsigned last = end >= 9 ? (end - 9) >> 3 : 64;
    for (uint64_t rest = high; rest;) {
        unsigned g1 = unsigned(std::countr_zero(rest));
        unsigned g2 = g1 + unsigned(std::countr_one(rest >> g1)) - 1;
        rest &= ~0ull << g2 << 1;
        event(8 * g1 + 5, 1);
        if (cut >= g1 && cut < g2) event(8 * cut + 13, 1);
        if (last >= g1 && last < g2 && 8 * last + 9 > first) {
            event(8 * last + 9, 0);
            event(8 * last + 13, 1);
        }
        event(8 * g2 + 9, 0);
    }
}

// Hands the board the A12 changes of a run of `dots` whole dots that began
// after dot `start` with the owed half-step `index`, from its first dot on.
void report_a12(unsigned start, unsigned dots, bool quiet, uint32_t index, const owed_cycles& cycles) {
    const auto& p = cyc_ppu;
    uint64_t saved = cyc_hw.cycles;
    const a12_teller tell{start, index, cycles};
    if (quiet) tell.at(start + 1, (p.v >> 12) & 1);
    else if (cyc_ppu_render_line(p.scanline)) report_render_line_a12(tell, start + 1, start + dots);
    cyc_hw.cycles = saved;
}

}  // namespace

// The disk system's drive clock runs beside a lagging PPU: it reads and
// writes only the drive, its tracks and its sound unit; the one bit of it
// the PPU sees (the mirroring bit of $4025) comes with a CPU write, which
// the PPU catches up before. Its read snoop (the disk-ID watch) looks only
// at memory and the cycle counter. So does the M2 tick of a board that
// follows A12 (a count or a delay to its IRQ), which gets the A12 changes
// before it. A board's CIRAM A10 follows its registers, which change only
// by CPU writes.
bool cyc_ppu_lag_allowed() {
    const auto& b = cyc_board_active;
    bool follows_a12 = board_follows_a12();
    bool addr_looks = (b.ppu_addr || cyc_cart.watches_ppu_bus) && !board_addr_idle() && !follows_a12;
    bool board_looks = addr_looks || b.ppu_fetch_done || b.chr_read || b.nt_read || b.nt_write ||
                       (b.read_snoop && !cyc_cart.is_fds) || (b.m2_tick && !follows_a12);
    return !board_looks && !cyc_ppu_force_full;
}

void cyc_ppu_start_lag() {
    if (!cyc_ppu_lagging && cyc_ppu_lag_allowed()) cyc_ppu_resume_lag();
}

// Stopped first, the catch-up leaves the bounds of the lag alone.
void cyc_ppu_stop_lag() {
    cyc_ppu_lagging = 0;
    cyc_ppu_sync();
}

bool cyc_ppu_pause_lag() {
    if (!cyc_ppu_lagging) return false;
    cyc_ppu_stop_lag();
    return true;
}

void cyc_ppu_resume_lag() {
    cyc_ppu_check_in_step();  // owed half-steps would be lost
    cyc_ppu_lagging = 1;
    cyc_clock_plain = 0;
    cyc_ppu_owed = 0;
    cyc_ppu_owed_at_cycle = 0;
    cyc_ppu_lag_a12 = board_follows_a12();
    owed_second = next_half_is_second();
    cyc_ppu_calm = calm_half_steps();
    cyc_cart_note_m2_idle();
}

void cyc_ppu_lag_board_changed() {
    if (!cyc_ppu_lag_allowed()) return cyc_ppu_stop_lag();
    cyc_ppu_calm = calm_half_steps();
    cyc_cart_note_m2_idle();
}

uint32_t cyc_ppu_owed_dots() { return (cyc_ppu_owed + 1 - owed_second) / 2; }

// The owed half-steps in order. A board that follows A12 gets the cycle
// count each first half-step saw while it runs, and a run's changes of A12
// after the run.
void cyc_ppu_sync() {
    cyc_clock_plain = 0;
    cyc_ppu_hold_nametable_pages();
    const owed_cycles cycles{cyc_hw.cycles, cyc_ppu_owed_at_cycle};
    bool follow = cyc_ppu_lag_a12;
    uint32_t index = 0;
    while (cyc_ppu_owed) {
        if (!owed_second) {
            unsigned start = cyc_ppu.dot;
            bool quiet = follow && cyc_ppu_current_path() == CYC_PPU_QUIET;
            if (follow && !quiet) note_loaded_slot();
            unsigned dots = cyc_ppu_run_dots(cyc_ppu_owed / 2);
            if (dots) {
                if (follow) report_a12(start, dots, quiet, index, cycles);
                else if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(cyc_ppu.vbus);
                cyc_ppu_owed -= 2 * dots;
                index += 2 * dots;
                continue;
            }
        }
        if (owed_second) {
            cyc_ppu_half_dot_second();
        } else if (follow) {
            cyc_hw.cycles = cycles.of(index);
            cyc_ppu_half_dot_first();
            cyc_hw.cycles = cycles.now;
        } else {
            cyc_ppu_half_dot_first();
        }
        owed_second ^= 1;
        cyc_ppu_owed--;
        index++;
    }
    cyc_ppu_owed_at_cycle = 0;
    if (!cyc_ppu_lagging) return;
    cyc_ppu_calm = calm_half_steps();
    if (follow) cyc_cart_note_m2_idle();
}
