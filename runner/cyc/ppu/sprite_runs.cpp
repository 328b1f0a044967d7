// The sprite side's share of the runs of whole dots (runs.cpp): whole
// sprite fetch slots, and the steady stretches of the secondary OAM clear
// and the evaluation. In a run the port is at rest, the line visible and
// the PPU evaluating, and for most of a line the sprite side repeats
// itself: the clear stores $FF every other dot, the evaluation steps past
// sprites not on the next line (past all of them once nine are found), and
// once OAM has wrapped it only reads. Those stretches run here on locals:
// on the record every store into secondary OAM, a byte array that may
// alias any field, would make the compiler reload the fields. The
// reference's dots (sprites.cpp) take the rest: a sprite in range and its
// copy, the dots around the secondary OAM address resets armed at 63 and
// 255, the first evaluation dots (65, 66), a corrupted compare.
#include <cstdint>

#include "fast_paths.h"
#include "ppu_parts.h"
#include "sprite_rules.h"

using namespace cyc_ppu_sprite_rules;

// A slot's dots read the sprite's four bytes from secondary OAM (its
// address stepping after dots 0, 1, 2 and 7), make two nametable reads at
// v and fetch the two pattern planes; the bus, the latches and the pattern
// address are left as the last dot leaves them.
void cyc_ppu_sprite_fetch_slot() {
    auto& p = cyc_ppu;
    unsigned slot = (p.dot >> 3) & 7;
    uint8_t bytes[4];
    for (uint8_t& b : bytes) {
        b = p.oam2[p.oam2_addr & 31];
        step_oam2_unless_full(p);
    }
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = bytes[3];
    p.sprite_row = uint16_t((p.scanline & 0xFF) - bytes[0]);
    p.load_tile = bytes[1];
    p.spr_attr[slot] = p.load_attr = bytes[2];
    p.spr_x[slot] = bytes[3];
    p.fetch_data = cyc_ppu_unwatched_read(uint16_t(0x2000 | (p.v & 0x0FFF)));
    p.par_chr = uint16_t((p.par_chr & 0x100F) | p.load_tile << 4);
    p.par_chr = sprite_pattern_address(p, false);
    uint16_t high_at = sprite_pattern_address(p, true);
    uint8_t lo = cyc_ppu_unwatched_read(p.par_chr), hi = cyc_ppu_unwatched_read(high_at);
    p.par_chr = high_at;
    p.octal_latch = uint8_t(high_at);
    p.vbus = uint16_t((high_at & 0xFF00) | hi);
    p.spr_lo[slot] = unit_plane(p, p.load_attr, lo);
    p.spr_hi[slot] = unit_plane(p, p.load_attr, hi);
}

namespace {

// The OAM buffer through a stretch: each dot latches the buffer as it
// finds it, and at its end the buffer takes what the dot put in.
struct buffer_pipe {
    uint8_t in, buffer, latch;
    void end_dot() {
        latch = buffer;
        buffer = in;
    }
};

buffer_pipe buffer_pipe_of(const cyc_ppu_t& p) { return {p.oam_buffer_in, p.oam_buffer, p.oam_latch}; }

// The record as a stretch of dots up to `last` leaves it (overflow has not moved).
void end_stretch(cyc_ppu_t& p, const buffer_pipe& b, unsigned last) {
    p.oam_buffer_in = b.in;
    p.oam_buffer = b.buffer;
    p.oam_latch = b.latch;
    p.overflow_late = p.overflow;
    p.dot = uint16_t(last);
}

// Clear dots from `first` to at most `last`: $FF into the buffer on odd
// dots, the buffer into secondary OAM on even ones. After dot 1, which
// starts the clear, and up to 62. Returns the dots run.
unsigned clear_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    if (p.oam2_reset || first < 2) return 0;
    if (last > 62) last = 62;
    buffer_pipe b = buffer_pipe_of(p);
    uint8_t addr = p.oam2_addr;
    bool full = p.oam2_full;
    unsigned dot = first;
    for (; dot <= last; dot++) {
        if (dot & 1) {
            b.in = 0xFF;
        } else {
            p.oam2[addr & 31] = b.buffer;
            if (!full && ++addr >= 32) {
                addr = 0;
                full = true;
            }
        }
        b.end_dot();
    }
    if (dot == first) return 0;
    p.oam2_addr = addr;
    p.oam2_full = full;
    end_stretch(p, b, dot - 1);
    return dot - first;
}

// Once OAM has wrapped the evaluation only reads, OAM on odd dots and the
// secondary OAM slot on even ones, and steps the address a sprite at a
// time.
unsigned wrapped_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    buffer_pipe b = buffer_pipe_of(p);
    uint8_t a = p.oam_addr, kept = p.oam2[p.oam2_addr & 31];
    for (unsigned dot = first; dot <= last; dot++) {
        if (dot & 1) {
            b.in = p.oam[a];
        } else {
            a = next_sprite(a);
            b.in = kept;
        }
        b.end_dot();
    }
    p.oam_addr = a;
    end_stretch(p, b, last);
    return last - first + 1;
}

// Before that, the compares that find their sprite out of range (every
// one once nine are found) store the Y into the secondary OAM slot while
// it is not full and step on. Stops at a compare that finds a sprite, on
// a sprite's copy, and after the step that wraps OAM.
unsigned scanning_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    buffer_pipe b = buffer_pipe_of(p);
    uint8_t a = p.oam_addr;
    uint16_t row = p.sprite_row;
    // Nothing here moves the secondary address, the tick, the full and
    // nine flags or the line.
    uint8_t& slot = p.oam2[p.oam2_addr & 31];
    bool copying = p.eval_tick != 0, full = p.oam2_full, nine = p.eval_nine;
    unsigned line = p.scanline, height = sprite_height(p);
    bool wrapped = false;
    unsigned dot = first;
    for (; dot <= last && !wrapped; dot++) {
        if (dot & 1) {
            b.in = p.oam[a];
        } else {
            uint16_t r = sprite_row_of(line, b.buffer);
            if (copying || (!nine && r < height)) break;
            row = r;
            if (!full) slot = b.buffer;
            uint8_t next = past_sprite_out_of_range(a, full && !nine);
            wrapped = wrapped_around(a, next);
            a = next;
            b.in = slot;
        }
        b.end_dot();
    }
    if (dot == first) return 0;
    p.oam_addr = a;
    p.eval_wrapped = wrapped;
    p.sprite_row = row;
    end_stretch(p, b, dot - 1);
    return dot - first;
}

// Evaluation dots from `first` to at most `last` while the evaluation only
// steps on: from dot 67, past the line's first compare, up to 254, and
// with no corrupted compare to come. Returns the dots run.
unsigned evaluation_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    if (p.oam2_reset || p.eval_odd_corrupt || first < 67) return 0;
    if (last > 254) last = 254;
    if (first > last) return 0;
    return p.eval_wrapped ? wrapped_stretch(p, first, last) : scanning_stretch(p, first, last);
}

}  // namespace

// Not inlined into the run's loop, for the same reason as the dots one by one (runs.cpp).
template <bool Evaluate>
[[gnu::noinline]] unsigned cyc_ppu_sprite_stretch(unsigned first, unsigned last) {
    return Evaluate ? evaluation_stretch(cyc_ppu, first, last) : clear_stretch(cyc_ppu, first, last);
}
template unsigned cyc_ppu_sprite_stretch<false>(unsigned first, unsigned last);
template unsigned cyc_ppu_sprite_stretch<true>(unsigned first, unsigned last);
