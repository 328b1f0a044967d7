// $2002 poll loops counted in one step (poll.h).
//
// A status read at cycle t that sends its loop round again, when the next
// k turns' reads would return the same byte, is made at t + k turns
// instead: the CPU leaves each of those turns as it left the turn before,
// the reads' own effects (the write toggle reset, a clear vertical-blank
// flag cleared, bits 5-7 of the latch refreshed) repeat themselves, and the
// last read's are the shifted read's. So the turns are only counted, as
// plain cycles, and the PPU catches up in one run.
//
// k is bounded by everything the turns' cycles could meet: the plain-cycle
// conditions (the inputs, the APU's quiet run, no trace, no DMA, no board
// clock), the lag's calm (the vertical-blank rise, the flags' clear, the
// frame-log line), and the earliest point where the status byte could
// change: a sprite-0 hit (not before a line whose evaluation could find
// sprite 0), an overflow (not before an evaluation with eight sprites in
// range), a decay of the latch. Two turns are kept in hand, clear of the
// read-at-the-rise race.
#include "poll.h"

#include <algorithm>

#include "../apu/apu.h"
#include "../machine/cycle.h"
#include "../machine/machine.h"
#include "../runtime/hooks.h"
#include "ppu_parts.h"

int32_t cyc_poll_pc = -1;
uint64_t cyc_poll_turns_counted;

namespace {

constexpr unsigned line_dots = 341;
constexpr unsigned frame_dots = 262 * line_dots;
constexpr unsigned unbounded = ~0u;

// Dots from where the PPU stands to a point ahead of it (a frame on from
// the pre-render line).
unsigned dots_to(unsigned line, unsigned dot) {
    unsigned from = cyc_ppu.scanline * line_dots + cyc_ppu.dot, to = line * line_dots + dot;
    return to >= from ? to - from : to + frame_dots - from;
}

unsigned sprite_height() { return cyc_ppu.sprite16 ? 16 : 8; }

// Whether the evaluation on `line` (0-239) finds a sprite at y in range.
bool in_range(unsigned line, uint8_t y) { return line >= y && line - y < sprite_height(); }

// The first evaluation line from `first` to `last` (below 240) with eight
// sprites or more in range, or 240: each sprite's lines counted as the
// change at its first line and past its last.
unsigned first_crowded_line(unsigned first, unsigned last) {
    int8_t change[241] = {};
    for (unsigned i = 0; i < 256; i += 4) {
        unsigned y = cyc_ppu.oam[i];
        if (y >= 240) continue;
        change[y]++;
        change[std::min(y + sprite_height(), 240u)]--;
    }
    int in_range = 0;
    for (unsigned m = 0; m <= last; m++) {
        in_range += change[m];
        if (m >= first && in_range >= 8) return m;
    }
    return 240;
}

// The sprite evaluations still to come up to line 239 (from the pre-render
// line, of the next frame): the first one's line (240: none) and whether
// it starts at OAM address 0, the first compare's sprite being sprite 0.
// Those after it do: the sprite fetches of the line before set it. The
// pre-render line's own evaluation finds nothing.
struct evaluations {
    unsigned first;
    bool first_aligned;
};

evaluations evaluations_ahead() {
    const auto& p = cyc_ppu;
    unsigned line = p.scanline, dot = p.dot;
    if (line == 261) return {0, dot < 257 || p.oam_addr == 0};
    if (line > 239) return {240, true};
    if (dot < 66) return {line, p.oam_addr == 0};
    return {line + 1, dot < 257 || p.oam_addr == 0};
}

// Dots before a sprite-0 hit could be set: not before a line whose
// evaluation found sprite 0 or could find it.
unsigned dots_to_hit() {
    const auto& p = cyc_ppu;
    if (p.s0hit_pending1 || p.s0hit_pending2 || p.s0hit != p.s0hit_late) return 0;
    if (!p.can_s0hit || !p.show_bg || !p.show_spr) return unbounded;  // until the clear (the calm)
    unsigned line = p.scanline, dot = p.dot;
    if (p.cur_has_s0 && dot < 257 && (line < 240 || line == 261)) return 0;
    if (line < 239 && dot >= 66 && p.next_has_s0) return dots_to(line + 1, 0);
    evaluations e = evaluations_ahead();
    for (unsigned m = e.first; m < 239; m++)
        if ((m == e.first && !e.first_aligned) || in_range(m, p.oam[0])) return dots_to(m + 1, 0);
    return unbounded;
}

// Dots before the overflow flag could be set, looked for within `within`:
// not during an evaluation under way, nor before one with eight sprites in
// range (or one that starts elsewhere than at OAM address 0).
unsigned dots_to_overflow(unsigned within) {
    const auto& p = cyc_ppu;
    if (p.overflow != p.overflow_late) return 0;
    if (p.overflow || !cyc_ppu_rendering()) return unbounded;
    if (p.scanline < 240 && p.dot >= 66 && p.dot <= 256) return 0;
    evaluations e = evaluations_ahead();
    if (e.first > 239) return unbounded;
    if (!e.first_aligned) return dots_to(e.first, 65);
    // The last evaluation line that `within` reaches.
    unsigned reach = std::min(within, frame_dots), from = dots_to(e.first, 65);
    if (from >= reach) return unbounded;
    unsigned line = first_crowded_line(e.first, std::min(e.first + (reach - from) / line_dots, 239u));
    return line < 240 ? dots_to(line, 65) : unbounded;
}

// Dots before a bit of the latch decays (its clock counts dots while a bit
// is set).
unsigned dots_to_decay() {
    const auto& p = cyc_ppu;
    if (!p.io_bus) return unbounded;
    uint64_t due = p.io_decay_next - p.io_decay_clock;
    return due > unbounded ? unbounded : unsigned(due);
}

// Turns of `turn` cycles whose status reads return `value` as the one now,
// with two turns and the read's catch-up in hand: the PPU stands at the read.
uint32_t turns_reading_the_same(unsigned turn, uint8_t value) {
    const auto& p = cyc_ppu;
    // A settled picture: its evaluations run line after line as they did.
    bool settling = p.render_count < 5 || p.eval_bg != p.show_bg || p.eval_spr != p.show_spr;
    if (cyc_ppu_rendering() && settling) return 0;
    unsigned dots = std::min(cyc_ppu_calm / 2, dots_to_decay());
    if (!(value & 0x40)) dots = std::min(dots, dots_to_hit());
    if (!(value & 0x20)) dots = std::min(dots, dots_to_overflow(dots));
    unsigned turn_dots = 3 * turn, margin = 2 * turn_dots + 4;
    return dots > margin ? (dots - margin) / turn_dots : 0;
}

// The loop whose read is the instruction at pc, in the cartridge's space.
cyc_poll_loop loop_at(uint16_t pc) {
    uint8_t code[CYC_POLL_LOOP_BYTES];
    if (pc < 0x8000 || pc > 0xFFFF - CYC_POLL_LOOP_BYTES) return {};
    for (unsigned i = 0; i < CYC_POLL_LOOP_BYTES; i++)
        if (!cyc_peek(uint16_t(pc + i), &code[i])) return {};
    return cyc_poll_loop_at(pc, code);
}

// Nothing but counting in the cycles ahead, at the access of a full cycle.
bool cycles_plain_ahead() {
    const auto& c = cyc_cpu;
    return cyc_hw.tick == 0 && cyc_cycle::inputs_still() && !(c.irq_pending | c.nmi_pending | c.reset_pending) &&
           !cyc_frame_done && !cyc_hooks_armed && cyc_ppu_port_at_rest();
}

}  // namespace

void cyc_ppu_poll_shift(uint16_t address) {
    if (cyc_poll_pc < 0) return;
    cyc_poll_loop loop = loop_at(uint16_t(cyc_poll_pc));
    if (!loop.turn || loop.address != address || cyc_apu_quiet < loop.turn || !cycles_plain_ahead()) return;
    cyc_ppu_sync();
    const auto& p = cyc_ppu;
    uint8_t value = uint8_t((p.s0hit_late & 1) << 6 | (p.overflow_late & 1) << 5 | (p.io_bus & 0x1F));
    // The latch already holds the byte (the turn before read it), so it
    // decays alike whichever read set it last.
    if (p.vblank || p.addr_latch || p.io_bus != value || !cyc_poll_goes_round(loop, value)) return;
    uint32_t turns = std::min(cyc_apu_quiet / loop.turn, turns_reading_the_same(loop.turn, value));
    if (!turns) return;
    cyc_cycle::plain_cycles_before_access(turns * loop.turn);
    cyc_poll_turns_counted += turns;
}
