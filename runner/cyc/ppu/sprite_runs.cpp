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
// copy, the clear's first dot and a dot that starts with a secondary OAM
// address reset counting down, a corrupted compare.
#include <bit>
#include <cstdint>
#include <cstring>

#include "fast_paths.h"
#include "ppu_parts.h"
#include "sprite_rules.h"

using namespace cyc_ppu_sprite_rules;

namespace {

// A sprite's four bytes from secondary OAM, its address stepping after
// each unless the buffer is full; in one go where the four lie in a row
// before the address wraps.
void read_sprite(cyc_ppu_t& p, uint8_t (&bytes)[4]) {
    unsigned addr = p.oam2_addr;
    if (!p.oam2_full && addr <= 28) {
        std::memcpy(bytes, p.oam2 + addr, 4);
        p.oam2_addr = uint8_t(addr == 28 ? 0 : addr + 4);
        p.oam2_full = addr == 28;
        return;
    }
    for (uint8_t& b : bytes) {
        b = p.oam2[p.oam2_addr & 31];
        step_oam2_unless_full(p);
    }
}

// A slot's dots read the sprite's four bytes from secondary OAM (its
// address stepping after dots 0, 1, 2 and 7), make two nametable reads at
// v and fetch the two pattern planes; the bus, the latches and the pattern
// address are left as the last dot leaves them. The reads change nothing,
// so a slot whose sprite is not on the line, and whose planes the unit
// takes as empty, skips them unless its bus is the one left. Such a slot
// before the last leaves only its unit: the last sets the sprite row, the
// tile, the attribute and the pattern address anew.
void fetch_slot(cyc_ppu_t& p, unsigned slot, bool leaves_bus) {
    uint8_t bytes[4];
    read_sprite(p, bytes);
    cyc_ppu_note_slot_tile(slot, bytes[1]);
    uint16_t row = uint16_t((p.scanline & 0xFF) - bytes[0]);
    p.spr_x[slot] = bytes[3];
    if (!leaves_bus && row >= sprite_height(p)) {
        p.spr_attr[slot] = bytes[2];
        p.spr_lo[slot] = p.spr_hi[slot] = 0;
        return;
    }
    p.sprite_row = row;
    p.load_tile = bytes[1];
    p.spr_attr[slot] = p.load_attr = bytes[2];
    p.par_chr = uint16_t((p.par_chr & 0x100F) | p.load_tile << 4);
    p.par_chr = sprite_pattern_address(p, false);
    uint16_t high_at = sprite_pattern_address(p, true);
    bool shown = p.sprite_row < sprite_height(p);
    uint8_t lo = shown ? cyc_ppu_unwatched_read(p.par_chr) : 0;
    uint8_t hi = shown || leaves_bus ? cyc_ppu_unwatched_read(high_at) : 0;
    p.spr_lo[slot] = unit_plane(p, p.load_attr, lo);
    p.spr_hi[slot] = unit_plane(p, p.load_attr, hi);
    p.par_chr = high_at;
    if (!leaves_bus) return;
    p.fetch_data = cyc_ppu_unwatched_read(uint16_t(0x2000 | (p.v & 0x0FFF)));
    p.octal_latch = uint8_t(high_at);
    p.vbus = uint16_t((high_at & 0xFF00) | hi);
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = bytes[3];
}

}  // namespace

void cyc_ppu_sprite_fetch_slots(unsigned count) {
    auto& p = cyc_ppu;
    unsigned slot = (p.dot >> 3) & 7;
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    for (unsigned k = 1; k <= count; k++) fetch_slot(p, slot++ & 7, k == count);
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

// Stores of $FF into secondary OAM, its address stepping until the buffer is full.
void fill_oam2(cyc_ppu_t& p, uint8_t& addr, bool& full, unsigned stores) {
    if (!full && stores) {
        // A damaged record's address past 31 stores once and wraps.
        unsigned n = addr < 32 ? (stores < 32u - addr ? stores : 32u - addr) : 1;
        std::memset(p.oam2 + (addr & 31), 0xFF, n);
        stores -= n;
        addr = uint8_t(addr + n);
        if (addr >= 32) {
            addr = 0;
            full = true;
        }
    }
    if (stores) p.oam2[addr & 31] = 0xFF;
}

// Clear dots from `first` to at most `last`: $FF into the buffer on odd
// dots, the buffer into secondary OAM on even ones. From dot 1, which
// starts the clear at address 0, up to 64, the secondary OAM address reset
// armed at 63 included. Returns the dots run.
unsigned clear_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    if (p.oam2_reset || first < 1 || first > last) return 0;
    if (last > 64) last = 64;
    if (first == 1) {
        p.oam2_addr = 0;
        p.eval_tick = 0;
        p.eval_wrapped = 0;
    }
    buffer_pipe b = buffer_pipe_of(p);
    uint8_t addr = p.oam2_addr;
    bool full = p.oam2_full;
    // The dots up to the first odd one; after it the buffer and what goes
    // in hold $FF, and every even dot stores it.
    unsigned dot = first;
    if (!(dot & 1)) {
        p.oam2[addr & 31] = b.buffer;
        if (!full && ++addr >= 32) {
            addr = 0;
            full = true;
        }
        b.end_dot();
        dot++;
    }
    if (dot <= last) {
        fill_oam2(p, addr, full, last / 2 - dot / 2);
        b = {0xFF, 0xFF, dot == last ? b.buffer : uint8_t(0xFF)};
    }
    p.oam2_addr = addr;
    p.oam2_full = full;
    // The reset armed at dot 63 counts down through its second half-step
    // and both of dot 64's.
    if (last == 63) p.oam2_reset = 2;
    if (last == 64) p.oam2_addr = p.oam2_full = 0;
    end_stretch(p, b, last);
    return last - first + 1;
}

// Once OAM has wrapped the evaluation only reads, OAM on odd dots and the
// secondary OAM slot on even ones, and steps the address a sprite at a
// time on even ones: the stretch comes down to its count of steps and
// what its last two dots read.
unsigned wrapped_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    uint8_t kept = p.oam2[p.oam2_addr & 31];
    unsigned steps = last / 2 - (first - 1) / 2;
    // The address before the last step, and after it.
    uint8_t before = steps > 1 ? uint8_t(next_sprite(p.oam_addr) + 4 * (steps - 2)) : p.oam_addr;
    uint8_t after = steps ? next_sprite(before) : before;
    uint8_t read_last = last & 1 ? p.oam[after] : kept;
    p.oam_latch = last == first ? p.oam_buffer : last & 1 ? kept : p.oam[before];
    p.oam_buffer = p.oam_buffer_in = read_last;
    p.oam_addr = after;
    p.overflow_late = p.overflow;
    p.dot = uint16_t(last);
    return last - first + 1;
}

// Which sprites are on each visible line, one bit a sprite, as OAM and the
// sprite height make them: built again only where either has changed since
// (OAM changes at most a few times a frame, the lines ask for it all along).
struct lines_of_sprites {
    uint8_t oam[256];
    unsigned height;
    uint64_t on[240];
};
lines_of_sprites sprite_lines;

uint64_t sprites_on_line(const uint8_t* oam, unsigned line, unsigned height) {
    lines_of_sprites& c = sprite_lines;
    if (c.height != height || std::memcmp(c.oam, oam, 256)) {
        std::memcpy(c.oam, oam, 256);
        c.height = height;
        std::memset(c.on, 0, sizeof c.on);
        for (unsigned k = 0; k < 64; k++)
            for (unsigned l = oam[4 * k]; l < oam[4 * k] + height && l < 240; l++) c.on[l] |= 1ull << k;
    }
    return c.on[line];
}

// How many sprites from OAM address `a` on (whole sprites after the first)
// are off the visible `line`, up to the first on it, at most `most` and no
// further than OAM's end.
unsigned sprites_off_line(const uint8_t* oam, uint8_t a, unsigned line, unsigned height, unsigned most) {
    unsigned left = 64 - (a >> 2);
    if (most > left) most = left;
    if (!most || sprite_row_of(line, oam[a]) < height) return 0;
    // The sprites after the first, from bit 1 on.
    uint64_t on = sprites_on_line(oam, line, height) >> (a >> 2) & ~1ull;
    unsigned found = on ? unsigned(std::countr_zero(on)) : 64;
    return found < most ? found : most;
}

// Before that, the compares that find their sprite out of range (every
// one once nine are found) store the Y into the secondary OAM slot while
// it is not full and step on, a sprite (an odd dot's read and an even
// dot's compare) at a time. Stops at a compare that finds a sprite, on a
// sprite's copy, and after the step that wraps OAM.
unsigned scanning_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    if (p.eval_tick != 0) return 0;  // a copy: the reference's dots
    buffer_pipe b = buffer_pipe_of(p);
    uint8_t a = p.oam_addr;
    uint16_t row = p.sprite_row;
    // Nothing here moves the secondary address, the tick, the full and
    // nine flags or the line; the slot is stored once at the end.
    uint8_t slot = p.oam2[p.oam2_addr & 31];
    const uint8_t* oam = p.oam;
    bool full = p.oam2_full, nine = p.eval_nine, wrapped = false;
    bool searching_ninth = full && !nine;
    unsigned line = p.scanline, height = sprite_height(p);
    // An even dot's compare of the Y the buffer holds: false where it
    // finds the sprite in range.
    auto step_past = [&](uint8_t y) {
        uint16_t r = sprite_row_of(line, y);
        if (!nine && r < height) return false;
        row = r;
        if (!full) slot = y;
        uint8_t next = past_sprite_out_of_range(a, searching_ninth);
        wrapped = wrapped_around(a, next);
        a = next;
        b.in = slot;
        b.end_dot();
        return true;
    };
    unsigned dot = first;
    if (!(dot & 1)) {
        if (!step_past(b.buffer)) return 0;
        dot++;
    }
    // While fewer than eight are found, a sprite's read and compare leave
    // the buffer, its latch and what goes in all holding its Y.
    if (!full && !nine && !wrapped) {
        unsigned passed = sprites_off_line(oam, a, line, height, (last - dot + 1) / 2);
        if (passed) {
            uint8_t at = passed > 1 ? uint8_t((a & 0xFC) + 4 * (passed - 1)) : a, y = oam[at];
            row = sprite_row_of(line, y);
            slot = y;
            a = next_sprite(at);
            wrapped = wrapped_around(at, a);
            b = {y, y, y};
            dot += 2 * passed;
        }
    }
    while (!wrapped && dot <= last) {
        b.in = oam[a];
        b.end_dot();
        dot++;
        if (dot > last || !step_past(b.buffer)) break;
        dot++;
    }
    p.oam2[p.oam2_addr & 31] = slot;
    p.oam_addr = a;
    p.eval_wrapped = wrapped;
    p.sprite_row = row;
    end_stretch(p, b, dot - 1);
    return dot - first;
}

// Evaluation dots from `first` to at most `last` while the evaluation only
// steps on, with no corrupted compare to come. Dot 65 starts it afresh;
// the compare of dot 66 tells the next line whether sprite 0 is on it (not
// where the stretch steps past it). The secondary OAM address reset armed
// at dot 255 counts down through its second half-step and both of dot
// 256's, after that dot's compare. Returns the dots run.
unsigned evaluation_stretch(cyc_ppu_t& p, unsigned first, unsigned last) {
    if (first == 65) p.eval_odd_corrupt = p.eval_wrapped = p.eval_nine = 0;
    if (p.oam2_reset || p.eval_odd_corrupt || first < 65) return 0;
    if (last > 256) last = 256;
    if (first > last) return 0;
    unsigned run = p.eval_wrapped ? wrapped_stretch(p, first, last) : scanning_stretch(p, first, last);
    if (run && p.eval_wrapped && first + run <= last) run += wrapped_stretch(p, first + run, last);
    unsigned end = first + run - 1;
    if (run && first <= 66 && end >= 66) p.next_has_s0 = 0;
    if (run && end == 255) p.oam2_reset = 2;
    if (run && end == 256) p.oam2_addr = p.oam2_full = 0;
    return run;
}

}  // namespace

// Not inlined into the run's loop, for the same reason as the dots one by one (runs.cpp).
template <bool Evaluate>
[[gnu::noinline]] unsigned cyc_ppu_sprite_stretch(unsigned first, unsigned last) {
    return Evaluate ? evaluation_stretch(cyc_ppu, first, last) : clear_stretch(cyc_ppu, first, last);
}
template unsigned cyc_ppu_sprite_stretch<false>(unsigned first, unsigned last);
template unsigned cyc_ppu_sprite_stretch<true>(unsigned first, unsigned last);
