// The sprite side's rules: the secondary OAM address, sprite evaluation's
// compares and steps, and the pattern fetch's address and plane. Shared by
// the reference's dots one by one (sprites.cpp) and the stretches of the
// runs of whole dots (sprite_runs.cpp). Nothing outside runner/cyc/ppu/
// includes this header.
#pragma once
#include <cstdint>

#include "ppu.h"

namespace cyc_ppu_sprite_rules {

inline unsigned sprite_height(const cyc_ppu_t& p) { return p.sprite16 ? 16 : 8; }

// The secondary OAM address steps; past 31 it wraps and the buffer is full.
inline void step_oam2(cyc_ppu_t& p) {
    if (++p.oam2_addr >= 32) {
        p.oam2_addr = 0;
        p.oam2_full = 1;
    }
}

inline void step_oam2_unless_full(cyc_ppu_t& p) {
    if (!p.oam2_full) step_oam2(p);
}

// The row of a sprite at Y on the next line; out of range at the height or above.
inline uint16_t sprite_row_of(unsigned line, uint8_t y) { return uint16_t((line & 0xFF) - y); }

// The OAM address of the Y of the sprite after the one at a.
inline uint8_t next_sprite(uint8_t a) { return uint8_t((a & 0xFC) + 4); }

// The OAM address after a compare at a that found its sprite out of
// range: the next sprite's Y, or, while the search for a ninth sprite
// goes on, the overflow search quirk's step.
inline uint8_t past_sprite_out_of_range(uint8_t a, bool searching_ninth) {
    if (searching_ninth) return uint8_t((a & 3) != 3 ? a + 5 : a + 1);
    return next_sprite(a);
}

// A step of the OAM address from `from` to `to` that ran past its end.
inline bool wrapped_around(uint8_t from, uint8_t to) { return to < from && to < 4; }

inline uint16_t sprite_pattern_address(const cyc_ppu_t& p, bool high) {
    unsigned row = p.sprite_row & 7;
    if (p.load_attr & 0x80) row ^= 7;
    unsigned a;
    if (p.sprite16)
        a = (p.load_tile & 1) << 12 | (p.par_chr & 0x0FE8) |
            ((((p.load_attr >> 4) ^ p.sprite_row) & 8) ? 16 : 0) | row;
    else
        a = (p.sprite_table ? 0x1000 : 0) | (p.par_chr & 0x0FF8) | row;
    return uint16_t(high ? a | 8 : a & ~8u);
}

inline uint8_t reverse_bits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A fetched pattern plane as the sprite unit takes it: mirrored for a
// sprite flipped horizontally, empty for one not on the line.
inline uint8_t unit_plane(const cyc_ppu_t& p, uint8_t attr, uint8_t byte) {
    if (attr & 0x40) byte = reverse_bits(byte);
    return p.sprite_row >= sprite_height(p) ? 0 : byte;
}

}  // namespace cyc_ppu_sprite_rules
