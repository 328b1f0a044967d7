// The dot clock's reference path: the multiplexed PPU memory bus with its
// board hooks, the frame timing (line and dot counters, frame events, the
// vertical-blank pipeline, the short line, the colour pipeline and the
// picture), the background fetches and shifters, and both half-steps of a
// dot in the order the hardware does the work.
//
// AtRest, where it appears: nothing the CPU port started is under way
// (cyc_ppu_port_at_rest), so the port's countdowns, chains and corruption
// checks are left out and the strobes follow the dot. The fast paths (the
// quiet path, the runs of whole dots; fast_paths.h) are built from the
// steps named in cyc_ppu_reference and leave exactly the state this path
// would.
#include <cstring>

#include "../cart/cart.h"
#include "ppu_parts.h"

// ---- PPU memory bus ----

namespace {

// CIRAM page of each nametable quadrant ($2000, $2400, $2800, $2C00) for
// horizontal, vertical, one-screen low and one-screen high mirroring, and
// for four screens.
constexpr uint16_t nametable_pages[5][4] = {
    {0, 0, 0x400, 0x400}, {0, 0x400, 0, 0x400}, {0, 0, 0, 0}, {0x400, 0x400, 0x400, 0x400},
    {0, 0x400, 0x800, 0xC00}};

unsigned mirroring_layout() { return cyc_cart.four_screen ? 4 : cyc_cart.mirroring & 3; }

}  // namespace

unsigned cyc_ppu_mirrored_page(uint16_t address) { return nametable_pages[mirroring_layout()][(address >> 10) & 3]; }

// The board's own A10 where it drives it, else four-screen or the mirroring.
unsigned cyc_ppu_nametable_page(uint16_t address) {
    if (cyc_board_active.ciram_a10) return cyc_board_active.ciram_a10(address);
    return cyc_ppu_mirrored_page(address);
}

namespace {

unsigned ciram_index(uint16_t address) {
    return ((address & 0x300) | cyc_ppu.octal_latch | cyc_ppu_nametable_page(address)) & 0xFFF;
}

// The address of a data phase: the high lines as driven, the low byte as latched.
uint16_t data_address() { return uint16_t((cyc_ppu.vbus & 0x3F00) | cyc_ppu.octal_latch); }

// Pattern windows the board maps onto CIRAM.
bool ciram_window(uint16_t address) { return (cyc_cart.ciram_windows >> (address >> 10)) & 1; }
uint8_t& ciram_window_cell(uint16_t address) {
    return cyc_ppu.ciram[((address & 0x3FF) | cyc_cart.chr_off[address >> 10]) & 0xFFF];
}

// A pattern store into CHR; the one place the PPU turns a pattern address
// into a CHR offset for a store, where the board places it.
void chr_store(uint16_t address, uint8_t data) {
    if (!cyc_cart.chr_writable[address >> 10]) return;
    cyc_cart.chr[cyc_cart_pattern_offset(address)] = data;
}

// The byte a nametable data phase reads: the board's when it supplies
// one, else CIRAM's.
inline uint8_t nametable_byte(uint16_t a, bool rd) {
    if (cyc_board_active.nt_read) {
        uint8_t byte = uint8_t(cyc_ppu.vbus);
        if (cyc_board_active.nt_read(a, rd, &byte)) return byte;
    }
    return cyc_ppu.ciram[ciram_index(a)];
}

// The data phase at vbus with the given strobes: nametable (board or
// CIRAM), CIRAM-mapped pattern window, or CHR through the board.
inline uint8_t bus_data(bool rd, bool wr) {
    auto& p = cyc_ppu;
    uint16_t a = data_address();
    uint8_t driven = uint8_t(p.vbus);
    uint8_t byte = driven;
    if (a & 0x2000) {
        byte = nametable_byte(a, rd);
    } else if (ciram_window(a)) {
        uint8_t& cell = ciram_window_cell(a);
        if (rd) byte = cell;
        if (wr) cell = driven;
    } else {
        if (rd) byte = cyc_cart_chr_read(a);
        if (wr) chr_store(a, driven);
    }
    p.vbus = uint16_t((p.vbus & 0xFF00) | byte);
    return byte;
}

uint8_t bus_access() { return bus_data(cyc_ppu.rd, cyc_ppu.wr); }

// A fetch's data phase. At rest the strobes follow the dot: data phases
// fall on even dots, where rendering reads and never writes.
template <bool AtRest>
inline uint8_t fetch_data_phase() {
    return AtRest ? bus_data(true, false) : bus_access();
}

// An address phase. At rest the strobes follow the dot and an address
// phase (an odd dot) latches the low byte at once.
template <bool AtRest>
void drive_address(cyc_ppu_t& p, uint16_t address) {
    p.vbus = address;
    if (AtRest) p.octal_latch = uint8_t(address);
}

}  // namespace

uint8_t cyc_ppu_bus_access() { return bus_access(); }

namespace {

uint16_t catch_up_pages[4];  // CIRAM page of each nametable for the runs

}  // namespace

// Every catch-up holds them: without the board's own A10, the mirroring's
// row as it stands.
void cyc_ppu_hold_nametable_pages() {
    if (!cyc_board_active.ciram_a10) {
        std::memcpy(catch_up_pages, nametable_pages[mirroring_layout()], sizeof catch_up_pages);
        return;
    }
    for (unsigned n = 0; n < 4; n++) catch_up_pages[n] = uint16_t(cyc_ppu_nametable_page(uint16_t(0x2000 | n << 10)));
}

unsigned cyc_ppu_held_nametable_page(unsigned quadrant) { return catch_up_pages[quadrant & 3]; }

// What bus_data(true, false) reads at `a`, without the bus's own fields.
uint8_t cyc_ppu_unwatched_read(uint16_t a) {
    if (a & 0x2000) return cyc_ppu.ciram[((a & 0x3FF) | catch_up_pages[(a >> 10) & 3]) & 0xFFF];
    if (ciram_window(a)) return ciram_window_cell(a);
    return cyc_cart.chr[cyc_cart_chr_offset(a)];
}

void cyc_ppu_bus_write(uint8_t data) {
    auto& p = cyc_ppu;
    uint16_t a = data_address();
    if ((p.vbus & 0x3F00) == 0x3F00) {
        p.palette_ram[p.vbus & (p.vbus & 3 ? 0x1F : 0x0F)] = data & 0x3F;
    } else if (a & 0x2000) {
        if (!cyc_cart_nt_write(a, data)) p.ciram[ciram_index(a)] = data;
    } else if (p.wr) {
        if (ciram_window(a)) ciram_window_cell(a) = data;
        else chr_store(a, data);
    }
}

namespace cyc_ppu_reference {

// ---- frame timing ----

void advance(cyc_ppu_t& p) {
    if (++p.dot < 341) return;
    p.dot = 0;
    if (++p.scanline >= 262) p.scanline = 0;
    if (p.scanline == cyc_frame_log_line) {
        cyc_frame_done = 1;
        cyc_frame_log_point = 1;
    }
}

// v follows t and steps vertically at the end of each rendered line.
void update_v_at_line_end(cyc_ppu_t& p) {
    if (p.dot == 257) {
        p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
    } else if (p.dot == 256) {
        p.v = p.copy_v ? p.w2006_value & p.w2006_old_v & 0x7FFF : cyc_ppu_vertical_increment(p.v);
    } else if (p.scanline == 261 && p.dot >= 280 && p.dot <= 304) {
        p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
    }
}

void frame_events(cyc_ppu_t& p) {
    unsigned at = p.scanline << 9 | p.dot;
    if (at == (241u << 9 | 0)) {
        p.vblank_pending = 1;
    } else if (at == (241u << 9 | 1)) {
        cyc_vblank_reached = 1;
        cyc_frame_done = 1;
    } else if (at == (260u << 9 | 340)) {
        p.odd_frame ^= 1;
    } else if (at == (261u << 9 | 1)) {
        p.vblank = p.s0hit = p.overflow = p.s0hit_late = 0;
        p.can_s0hit = 1;
    }
}

// The flag rises on the edge of the set pulse; a $2002 read since the last
// first half-step clears it, after the rise.
void vblank_pipeline(cyc_ppu_t& p) {
    p.vset_latch1 = !p.vset;
    if (p.vset && !p.vset_latch2) p.vblank = 1;
    if (p.read2002) {
        p.read2002 = 0;
        p.vblank = 0;
    }
    latch_status_flags(p);
}

// Odd frames drop dot 0 of line 0 when the pre-render line ended with
// rendering on. The skip sees a $2001 write three first half-steps after it
// at every alignment. At alignment 2 the show bits take the write after
// three, so rendering now is what counts; elsewhere they take it after two,
// so the skip looks one half-step back: render_count is nonzero exactly when
// rendering was on at the previous first half-step, before that step's $2001
// countdown. The flag marking the short line lasts until dot 2 whatever
// rendering does meanwhile.
static void short_line(cyc_ppu_t& p) {
    if (p.scanline != 0) return;
    bool was_rendering = cyc_hw.align == 2 ? cyc_ppu_rendering() : p.render_count != 0;
    if (p.dot == 0 && p.odd_frame && was_rendering) {
        p.dot = 1;
        p.skipped_dot = 1;
    } else if (p.dot == 2) {
        p.skipped_dot = 0;
    }
}

void line_record(const cyc_ppu_t& p) {
    uint8_t* r = cyc_pic_lines[p.scanline];
    r[0] = uint8_t(p.v);
    r[1] = uint8_t(p.v >> 8);
    r[2] = p.fine_x;
    r[3] = uint8_t(p.sprite_table << 3 | p.bg_table << 4 | p.sprite16 << 5);
    r[4] = uint8_t(p.greyscale | p.show_bg8 << 1 | p.show_spr8 << 2 | p.show_bg << 3 |
                   p.show_spr << 4 | p.emphasis << 5);
    r[5] = 0;
}

// The events of dots 0, 1, 2 and 340 (the vertical-blank pipeline does not
// look at what the short line and the line record touch, so they may run
// before it). Returns the kinds of the dot the PPU now stands at.
static unsigned line_events(cyc_ppu_t& p) {
    frame_events(p);
    short_line(p);
    if (p.scanline < 240 && p.dot == 1) line_record(p);
    return cyc_ppu_dot_kinds[p.dot];
}

// color[3] = color[2], color[2] = color[1], color[1] = color[0]; returns
// the colour now leaving the pipeline (color[3]).
uint8_t shift_colours(cyc_ppu_t& p) {
    uint32_t c;
    std::memcpy(&c, p.color, 4);
    c = cyc_ppu_shifted_colours(c);
    std::memcpy(p.color, &c, 4);
    return uint8_t(c >> 24);
}

// Where a visible line's pixels leave the colour pipeline.
cyc_ppu_picture_line picture_line_of(const cyc_ppu_t& p) {
    return {cyc_pic_index + p.scanline * CYC_PIC_W, uint8_t(p.greyscale ? 0x30 : 0x3F),
            uint16_t((p.emphasis & 7) << 6)};
}

// The evaluation copies follow the show bits once per first half-step.
static void copy_show_bits(cyc_ppu_t& p) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
}

// ---- background ----

static uint16_t bg_pattern_address(const cyc_ppu_t& p) {
    return uint16_t((p.bg_table ? 0x1000 : 0) | (p.par_chr & 0x0FF0) | ((p.v >> 12) & 7));
}

// Dot 0 and dots 337-340: the two dummy nametable fetches that end a line
// and the pattern address that starts the next.
static void line_edge_fetch(cyc_ppu_t& p) {
    if (p.rd) p.octal_latch = uint8_t(p.vbus);
    switch (p.dot) {
    case 0:
        p.par_chr = bg_pattern_address(p);
        if (p.scanline != 261) p.vbus = p.par_chr;
        break;
    case 338:
        p.vbus = uint16_t(0x2000 | (p.v & 0x0FFF));
        p.fetch_data = bus_access();
        p.commit |= 1;
        break;
    case 340:
        p.fetch_data = bus_access();
        break;
    default:
        p.vbus = uint16_t(0x2000 | (p.v & 0x0FFF));
        break;
    }
    if (p.ale && !p.rd) p.octal_latch = uint8_t(p.vbus);
}

// One background fetch slot: the address goes out on odd dots and is
// latched, the data comes back on even ones.
template <bool AtRest>
void bg_fetch(unsigned phase) {
    auto& p = cyc_ppu;
    if (!AtRest && p.ale && p.rd) p.octal_latch = uint8_t(p.vbus);
    uint16_t v = p.v;
    switch (phase) {
    case 0:
        drive_address<AtRest>(p, uint16_t(0x2000 | (v & 0x0FFF)));
        break;
    case 1:
        p.vbus = uint16_t(0x2000 | (v & 0x0F00) | p.octal_latch);
        p.fetch_data = fetch_data_phase<AtRest>();
        p.commit |= 1;
        break;
    case 2:
        drive_address<AtRest>(p, uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7)));
        break;
    case 3:
        p.vbus = uint16_t(0x2300 | (v & 0x0C00) | p.octal_latch);
        p.fetch_data = fetch_data_phase<AtRest>();
        p.commit |= 2;
        break;
    case 4:
    case 6:
        p.par_chr = uint16_t(bg_pattern_address(p) | (phase == 6 ? 8 : 0));
        drive_address<AtRest>(p, p.par_chr);
        break;
    default:
        p.vbus = uint16_t((p.par_chr & 0xFF00) | p.octal_latch);
        p.fetch_data = fetch_data_phase<AtRest>();
        p.commit |= phase == 5 ? 4 : 8;
        break;
    }
    if (!AtRest && p.ale && !p.rd) p.octal_latch = uint8_t(p.vbus);
}
template void bg_fetch<false>(unsigned phase);
template void bg_fetch<true>(unsigned phase);

// Render lines, and dot 0 of line 240.
template <bool AtRest>
void background_dot(cyc_ppu_t& p, unsigned kind, unsigned line_kind) {
    bool fetching = p.eval_bg | p.eval_spr;
    if (kind & CYC_DOT_FETCH) {
        if (fetching) bg_fetch<AtRest>((p.dot - 1) & 7);
        if (kind & CYC_DOT_PIXEL) {
            bool sprites = cyc_ppu_sprites_loaded();
            if (line_kind & CYC_LINE_VISIBLE) p.color[0] = cyc_ppu_pixel<AtRest>(sprites, cyc_ppu_bg_shifters());
            if (sprites) cyc_ppu_sprite_shift();
        }
    } else if (fetching && (kind & CYC_DOT_EDGE)) {
        line_edge_fetch(p);
    }
}
template void background_dot<false>(cyc_ppu_t& p, unsigned kind, unsigned line_kind);
template void background_dot<true>(cyc_ppu_t& p, unsigned kind, unsigned line_kind);

void shift_background(cyc_ppu_t& p) {
    cyc_ppu_store_bg_shifters(cyc_ppu_shifted_background(cyc_ppu_bg_shifters(), cyc_ppu_background_entering(p), 1));
}

void apply_commit(cyc_ppu_t& p) {
    uint8_t c = p.commit;
    if (c & 1) {
        uint8_t tile = p.dot >= 256 && p.dot <= 320 ? p.load_tile : uint8_t(p.vbus);
        p.par_chr = uint16_t((p.par_chr & 0x100F) | tile << 4);
    }
    if (c & 2) p.attribute = (p.fetch_data >> ((p.v & 2) | ((p.v >> 4) & 4))) & 3;
    if (c & 4) p.lo_plane = p.fetch_data;
    if (c & 8) {
        p.hi_plane = p.fetch_data;
        p.bg_lo = uint16_t((p.bg_lo & 0xFF00) | p.lo_plane);
        p.bg_hi = uint16_t((p.bg_hi & 0xFF00) | p.hi_plane);
        p.attr_latch = p.attribute;
        p.v = cyc_ppu_coarse_x_increment(p.v);
    }
    p.commit = 0;
}

// ---- the two half-steps ----

// The full first half-step. At rest only a register access can set off
// the port's work again, and every register access makes the next
// half-step choose its path afresh.
template <bool AtRest>
void first_half() {
    auto& p = cyc_ppu;
    if (!AtRest && p.w2005_delay) cyc_ppu_countdown_2005();
    bool rendering = cyc_ppu_rendering();
    unsigned kind = cyc_ppu_step_kind_of(p.dot);
    if ((kind & CYC_DOT_LINE_END) && rendering && p.render_count && cyc_ppu_render_line(p.scanline))
        update_v_at_line_end(p);
    advance(p);
    if (kind & CYC_DOT_EVENT) kind = line_events(p);
    vblank_pipeline(p);
    unsigned line = p.scanline;
    unsigned line_kind = cyc_ppu_line_kind_of(line);
    unsigned align = cyc_hw.align;
    if (align != 1) copy_show_bits(p);
    p.blnk_latch = !rendering || (line_kind & CYC_LINE_BLANK);
    p.pal_enable = p.blnk_latch && (p.vbus & 0x3F00) == 0x3F00;
    if (AtRest) cyc_ppu_strobes_at_rest();
    else cyc_ppu_chains_first();
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (!AtRest && p.w2006_delay) cyc_ppu_countdown_2006();
    if (p.oam2_reset) p.oam2_reset--;
    if (line_kind & CYC_LINE_RENDER) cyc_ppu_sprite_dot<AtRest>(kind);
    if (align == 1) copy_show_bits(p);
    if (rendering) {
        if (p.render_count <= 4) p.render_count++;
    } else {
        p.render_count = 0;
        p.vbus = p.v;
    }
    if (!AtRest && (p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay)) cyc_ppu_countdowns_2001();
    uint8_t colour = shift_colours(p);
    if ((kind & CYC_DOT_PICTURE) && (line_kind & CYC_LINE_VISIBLE))
        cyc_ppu_write_picture(picture_line_of(p), p.dot, colour);
    if ((line_kind & CYC_LINE_RENDER) || (line == 240 && p.dot == 0)) background_dot<AtRest>(p, kind, line_kind);
    if (!AtRest && p.pd_rb) cyc_ppu_read_buffer_load();
    cyc_ppu_decay();
    // Away from rest the path is chosen afresh every half-step, so that the
    // PPU comes back to rest as soon as the port's work is done.
    if (!AtRest || !cyc_ppu_rendering()) cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(p.vbus);
}
template void first_half<false>();
template void first_half<true>();

void reset_oam2_countdown(cyc_ppu_t& p) {
    if (p.oam2_reset && !--p.oam2_reset) {
        p.oam2_addr = 0;
        p.oam2_full = 0;
    }
}

void s0_pipeline(cyc_ppu_t& p) {
    if (p.s0hit_pending2) {
        p.s0hit_pending2 = 0;
        p.s0hit = 1;
    }
    if (p.s0hit_pending1) {
        p.s0hit_pending1 = 0;
        p.s0hit_pending2 = 1;
    }
}

void vset_and_s0_pipelines(cyc_ppu_t& p) {
    p.vset = p.vblank_pending;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    s0_pipeline(p);
}

template <bool AtRest>
void second_half() {
    auto& p = cyc_ppu;
    bool rendering = cyc_ppu_rendering();
    if (rendering && (cyc_ppu_dot_kind_of(p.dot) & CYC_DOT_SHIFT) &&
        (cyc_ppu_line_kind_of(p.scanline) & CYC_LINE_RENDER))
        shift_background(p);
    reset_oam2_countdown(p);
    if (p.commit) apply_commit(p);
    if (p.eval_bg | p.eval_spr | rendering) p.oam_buffer = p.oam_buffer_in;
    vset_and_s0_pipelines(p);
    if (AtRest) {
        p.ale = 0;  // the chains at rest
        p.wr = 0;
    } else {
        cyc_ppu_chains_second();
    }
    if (!AtRest || !rendering) cyc_ppu_quiet = CYC_PPU_UNDECIDED;
}
template void second_half<false>();
template void second_half<true>();

}  // namespace cyc_ppu_reference

// ---- the sprite side's reads (sprites.cpp) ----

// Flattened, so that a sprite fetch in a run of whole dots carries the
// whole read inline.
template <bool AtRest>
[[gnu::flatten]] uint8_t cyc_ppu_fetch_data_phase() {
    return fetch_data_phase<AtRest>();
}
template uint8_t cyc_ppu_fetch_data_phase<false>();
template uint8_t cyc_ppu_fetch_data_phase<true>();

// During the sprite fetches (dots 257-320) every data phase is a nametable
// read at the tile's address.
template <bool AtRest>
[[gnu::flatten]] void cyc_ppu_sprite_nametable_read() {
    cyc_ppu_reference::bg_fetch<AtRest>(1);
}
template void cyc_ppu_sprite_nametable_read<false>();
template void cyc_ppu_sprite_nametable_read<true>();
