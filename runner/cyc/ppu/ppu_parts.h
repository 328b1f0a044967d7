// What the picture unit's own files share: the CPU port (port.cpp), the
// reference path's dot clock with the background pipeline and the PPU
// memory bus (dot.cpp), the sprite side and pixel composition
// (sprites.cpp), and the reference's steps the fast paths are built from
// (fast_paths.h). Nothing outside runner/cyc/ppu/ includes this header.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "ppu.h"

// Lines 0-239 are visible; a render line is a visible line or the pre-render line 261.
constexpr bool cyc_ppu_render_line(unsigned line) { return line < 240 || line == 261; }
inline bool cyc_ppu_rendering() { return (cyc_ppu.show_bg | cyc_ppu.show_spr) != 0; }

// What a line asks of the half-steps; a line number past 261 (only a
// damaged record holds one) is none of these.
enum cyc_ppu_line_kind : uint8_t {
    CYC_LINE_RENDER = 1,   // 0-239 and 261: fetches, evaluation, sprite units
    CYC_LINE_VISIBLE = 2,  // 0-239: pixels and the picture
    CYC_LINE_BLANK = 4,    // 240-260: the bus is blanked whatever the show bits say
};

inline constexpr std::array<uint8_t, 263> cyc_ppu_line_kinds = [] {
    std::array<uint8_t, 263> k{};
    for (unsigned line = 0; line < 262; line++) {
        if (cyc_ppu_render_line(line)) k[line] |= CYC_LINE_RENDER;
        if (line < 240) k[line] |= CYC_LINE_VISIBLE;
        if (line >= 240 && line <= 260) k[line] |= CYC_LINE_BLANK;
    }
    return k;
}();

inline unsigned cyc_ppu_line_kind_of(unsigned line) { return cyc_ppu_line_kinds[line < 262 ? line : 262]; }

// What a dot asks of the half-steps, one table for the whole line.
enum cyc_ppu_dot_kind : uint16_t {
    CYC_DOT_PIXEL = 1,     // 1-256: a pixel and a step of the sprite units
    CYC_DOT_FETCH = 2,     // 1-256 and 321-336: background fetch slots
    CYC_DOT_EDGE = 4,      // 0 and 337-340: dummy fetches, the next line's pattern address
    CYC_DOT_SHIFT = 8,     // 1-257 and 321-336: background shifters (second half-step)
    CYC_DOT_PICTURE = 16,  // 4-259: a pixel leaves the colour pipeline
    CYC_DOT_EVENT = 32,    // 0, 1, 2 and 340: frame events, short line, line record
    CYC_DOT_LINE_END = 64, // 256, 257 and 280-304, the dot being left: v follows t
    CYC_DOT_SPRITE_TAIL = 128,  // 257-340: sprite fetches and the late dots
    CYC_DOT_CLEAR = 256,        // 0-64: secondary OAM clear
    CYC_DOT_EVALUATE = 512,     // 65-256: sprite evaluation
    CYC_DOT_SPRITE_FETCH = 1024,  // 257-320: sprite pattern fetches
    CYC_DOT_OAM2_RESET = 2048,    // 63, 255 and 339: the secondary OAM address reset is armed
};

inline constexpr std::array<uint16_t, 341> cyc_ppu_dot_kinds = [] {
    std::array<uint16_t, 341> k{};
    for (unsigned d = 0; d < 341; d++) {
        if (d >= 1 && d <= 256) k[d] |= CYC_DOT_PIXEL | CYC_DOT_FETCH | CYC_DOT_SHIFT;
        if (d >= 321 && d <= 336) k[d] |= CYC_DOT_FETCH | CYC_DOT_SHIFT;
        if (d == 257) k[d] |= CYC_DOT_SHIFT;
        if (d == 0 || d >= 337) k[d] |= CYC_DOT_EDGE;
        if (d >= 4 && d <= 259) k[d] |= CYC_DOT_PICTURE;
        if (d <= 2 || d == 340) k[d] |= CYC_DOT_EVENT;
        if (d == 256 || d == 257 || (d >= 280 && d <= 304)) k[d] |= CYC_DOT_LINE_END;
        if (d >= 257) k[d] |= CYC_DOT_SPRITE_TAIL;
        if (d <= 64) k[d] |= CYC_DOT_CLEAR;
        if (d >= 65 && d <= 256) k[d] |= CYC_DOT_EVALUATE;
        if (d >= 257 && d <= 320) k[d] |= CYC_DOT_SPRITE_FETCH;
        if (d == 63 || d == 255 || d == 339) k[d] |= CYC_DOT_OAM2_RESET;
    }
    return k;
}();

inline unsigned cyc_ppu_dot_kind_of(unsigned dot) { return dot < 341 ? cyc_ppu_dot_kinds[dot] : 0; }

// The first half-step's view of a dot: whether the dot it leaves ends a
// line's v updates, and the kinds of the dot it enters (the next one; past
// 340, dot 0).
inline constexpr std::array<uint16_t, 341> cyc_ppu_step_kinds = [] {
    std::array<uint16_t, 341> k{};
    for (unsigned d = 0; d < 341; d++)
        k[d] = uint16_t((cyc_ppu_dot_kinds[d] & CYC_DOT_LINE_END) |
                        (cyc_ppu_dot_kinds[(d + 1) % 341] & ~CYC_DOT_LINE_END));
    return k;
}();

inline unsigned cyc_ppu_step_kind_of(unsigned dot) { return cyc_ppu_step_kinds[dot < 340 ? dot : 340]; }

// The eight sprite units side by side: slot i is byte i of a 64-bit lane
// word, so a dot's work on all eight is a few word operations.
static_assert(std::endian::native == std::endian::little, "slot i is byte i of a lane word");
constexpr uint64_t cyc_ppu_lane_low7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t cyc_ppu_lane_top = 0x8080808080808080ull;

inline uint64_t cyc_ppu_lanes(const uint8_t (&bytes)[8]) {
    uint64_t w;
    std::memcpy(&w, bytes, 8);
    return w;
}
inline void cyc_ppu_store_lanes(uint8_t (&bytes)[8], uint64_t w) { std::memcpy(bytes, &w, 8); }

// The four background shifters (bg_lo, bg_hi, attr_lo, attr_hi, adjacent
// in the record) as one word, bg_lo in the low 16 bits.
static_assert(offsetof(cyc_ppu_t, bg_hi) == offsetof(cyc_ppu_t, bg_lo) + 2 &&
              offsetof(cyc_ppu_t, attr_lo) == offsetof(cyc_ppu_t, bg_lo) + 4 &&
              offsetof(cyc_ppu_t, attr_hi) == offsetof(cyc_ppu_t, bg_lo) + 6);
inline uint64_t cyc_ppu_bg_shifters() {
    uint64_t w;
    std::memcpy(&w, &cyc_ppu.bg_lo, 8);
    return w;
}
inline void cyc_ppu_store_bg_shifters(uint64_t w) { std::memcpy(&cyc_ppu.bg_lo, &w, 8); }

// Bit 7 of each byte that is zero.
inline uint64_t cyc_ppu_zero_lanes(uint64_t w) {
    return ~(((w & cyc_ppu_lane_low7) + cyc_ppu_lane_low7) | w) & cyc_ppu_lane_top;
}

// Every X counter that has not run out steps down.
inline void cyc_ppu_count_sprite_x() {
    uint64_t x = cyc_ppu_lanes(cyc_ppu.spr_x);
    cyc_ppu_store_lanes(cyc_ppu.spr_x, x - ((~cyc_ppu_zero_lanes(x) & cyc_ppu_lane_top) >> 7));
}

// Fine Y, then coarse Y: row 29 wraps to the other vertical nametable, rows
// 30 and 31 (attribute memory used as tiles) wrap without switching.
inline uint16_t cyc_ppu_vertical_increment(uint16_t v) {
    if ((v & 0x7000) != 0x7000) return uint16_t((v + 0x1000) & 0x7FFF);
    unsigned y = (v >> 5) & 31;
    if (y == 29) {
        y = 0;
        v ^= 0x0800;
    } else {
        y = (y + 1) & 31;
    }
    return uint16_t((y << 5) | (v & 0x0C1F));
}

// Palette entry of a palette-space address: $3F10/$3F14/$3F18/$3F1C are
// entries 0, 4, 8 and 12.
inline unsigned cyc_ppu_palette_slot(unsigned address) {
    return address & (address & 3 ? 0x1F : 0x0C);
}

inline uint16_t cyc_ppu_coarse_x_increment(uint16_t v) {
    return (v & 0x1F) == 0x1F ? uint16_t((v & 0x7FE0) ^ 0x400) : uint16_t((v + 1) & 0x7FFF);
}

// The colour pipeline as one word, color[0] in the low byte: color[3] =
// color[2], color[2] = color[1], color[1] = color[0].
inline uint32_t cyc_ppu_shifted_colours(uint32_t c) { return c << 8 | (c & 0xFF); }

// The background shifters step: a 0 enters bg_lo, a 1 enters bg_hi and the
// attribute latch's bits enter the attribute shifters.
inline uint64_t cyc_ppu_background_entering(const cyc_ppu_t& p) {
    return 1ull << 16 | uint64_t(p.attr_latch & 1) << 32 | uint64_t((p.attr_latch >> 1) & 1) << 48;
}

// The shifters (as cyc_ppu_bg_shifters gives them) stepped up to 15 times
// in one go, the attribute latch standing still meanwhile.
inline uint64_t cyc_ppu_shifted_background(uint64_t shifters, uint64_t entering, unsigned steps) {
    uint64_t low_bits = (1ull << steps) - 1;
    return ((shifters << steps) & ~(0x0001000100010001ull * low_bits)) | entering * low_bits;
}

// Where a visible line's pixels leave the colour pipeline (dots 4-259):
// its row of the picture and the bits greyscale and emphasis give them.
struct cyc_ppu_picture_line {
    uint16_t* row;
    uint8_t mask;
    uint16_t emphasis;
};

inline void cyc_ppu_write_picture(const cyc_ppu_picture_line& line, unsigned dot, uint8_t colour) {
    line.row[dot - 4] = uint16_t((colour & line.mask) | line.emphasis);
}

// PPU memory bus (dot.cpp).
uint8_t cyc_ppu_bus_access();
void cyc_ppu_bus_write(uint8_t data);
// A fetch's data phase (AtRest: the strobes follow the dot, as in a run of
// whole dots), and the nametable read of a sprite fetch slot's data phase.
template <bool AtRest>
uint8_t cyc_ppu_fetch_data_phase();
template <bool AtRest>
void cyc_ppu_sprite_nametable_read();
// A rendering fetch's read at `a` while no board looks at the bus (the PPU
// lags only then, and runs whole dots only while it lags), with the
// nametables' CIRAM pages as they stood when the catch-up began: only a CPU
// write moves them (the mirroring, the board's registers), and none comes
// in the middle of one.
uint8_t cyc_ppu_unwatched_read(uint16_t a);
void cyc_ppu_hold_nametable_pages();  // at the start of each catch-up
unsigned cyc_ppu_held_nametable_page(unsigned quadrant);  // the page held for $2000 + quadrant * $400

// The strobes of a first half-step while the $2007 chains are at rest: only
// rendering drives the bus, addresses on odd dots, reads on even ones.
inline void cyc_ppu_strobes_at_rest() {
    auto& p = cyc_ppu;
    bool fetching = !p.blnk_latch;
    bool even = !(p.dot & 1);
    p.rd = fetching && even;
    cyc_cart_ppu_fetch_done(p.rd);
    p.ale = fetching && !even;
}

// CPU port (port.cpp): the half-steps' work that belongs to it, in
// the order the half-steps call them.
void cyc_ppu_countdown_2005();
void cyc_ppu_chains_first();
void cyc_ppu_countdown_2006();
void cyc_ppu_countdowns_2001();
void cyc_ppu_read_buffer_load();
void cyc_ppu_chains_second();
// Nothing the CPU port started is still under way: no delayed write, no
// $2007 access in the chains, no corruption armed. Only a register access
// (or a replaced record) can change that back.
bool cyc_ppu_port_at_rest();

// The open-bus latch loses a bit whose deadline has come; the clock counts
// only while some bit is set.
void cyc_ppu_decay_due();
inline void cyc_ppu_decay() {
    auto& p = cyc_ppu;
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next) cyc_ppu_decay_due();
}

// Sprites and pixels (sprites.cpp). AtRest: the CPU port is at rest
// (cyc_ppu_port_at_rest), so no corruption is armed and the checks for it
// are left out.
template <bool AtRest>
void cyc_ppu_sprite_dot(unsigned kind);
// The same in a run of whole dots for a sprite fetch dot, Phase its place
// in the slot (0-7).
template <unsigned Phase>
void cyc_ppu_sprite_fetch_dot();
// Some sprite unit holds a counter or pattern bits; nothing moves otherwise.
bool cyc_ppu_sprites_loaded();
// The palette index of a pixel with the sprite units' over the
// background's (0-15): the sprite's (16-31) where one shows and wins the
// priority; a sprite 0 pixel over an opaque background one starts the hit.
unsigned cyc_ppu_sprite_over(unsigned dot, unsigned bg_index);
// Returns the colour entering the colour pipeline; bg_shifters: the
// background shifters as cyc_ppu_bg_shifters gives them.
template <bool AtRest>
uint8_t cyc_ppu_pixel(bool sprites_loaded, uint64_t bg_shifters);
void cyc_ppu_sprite_shift();  // only while sprites_loaded

// The reference path's steps (dot.cpp), named for the fast paths that are
// built from them (fast_paths.h), and its two half-steps.
namespace cyc_ppu_reference {

// Frame timing.
void advance(cyc_ppu_t& p);               // the next dot, line and frame-log line
void update_v_at_line_end(cyc_ppu_t& p);  // v's updates keyed to the dot being left
void frame_events(cyc_ppu_t& p);
void vblank_pipeline(cyc_ppu_t& p);
// $2002 reads both sprite flags as each first half-step finds them, so
// that a hit and an overflow of neighbouring dots become readable in the
// order they happen whatever half-step a read comes after.
inline void latch_status_flags(cyc_ppu_t& p) {
    p.overflow_late = p.overflow;
    p.s0hit_late = p.s0hit;
}
void line_record(const cyc_ppu_t& p);     // the line's cyc_pic_lines record
uint8_t shift_colours(cyc_ppu_t& p);      // returns the colour leaving the pipeline
cyc_ppu_picture_line picture_line_of(const cyc_ppu_t& p);

// Background.
template <bool AtRest>
void bg_fetch(unsigned phase);  // one fetch slot's step, phase 0-7
template <bool AtRest>
void background_dot(cyc_ppu_t& p, unsigned kind, unsigned line_kind);  // fetches, pixel, sprite units
void shift_background(cyc_ppu_t& p);
void apply_commit(cyc_ppu_t& p);  // the second half-step's share of the fetches

// The second half-step's pipelines.
void reset_oam2_countdown(cyc_ppu_t& p);
void s0_pipeline(cyc_ppu_t& p);
void vset_and_s0_pipelines(cyc_ppu_t& p);

// The full half-steps.
template <bool AtRest>
void first_half();
template <bool AtRest>
void second_half();

}  // namespace cyc_ppu_reference
