// The dot clock: both half-steps of a dot in their full and quiet forms, the
// line and dot counters with the frame events, the vertical-blank pipeline,
// the background fetches and shifters, and the multiplexed PPU memory bus
// with its board hooks.
//
// The quiet path runs while rendering is off and nothing is pending (see
// cyc_ppu_is_quiet); it does exactly what the full path would do then.
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "../cart/cart.h"
#include "ppu_parts.h"

namespace {

// ---- PPU memory bus ----

// CIRAM page of each nametable quadrant ($2000, $2400, $2800, $2C00) for
// horizontal, vertical, one-screen low and one-screen high mirroring, and
// for four screens.
constexpr uint16_t nametable_pages[5][4] = {
    {0, 0, 0x400, 0x400}, {0, 0x400, 0, 0x400}, {0, 0, 0, 0}, {0x400, 0x400, 0x400, 0x400},
    {0, 0x400, 0x800, 0xC00}};

}  // namespace

unsigned cyc_ppu_mirrored_page(uint16_t address) {
    unsigned layout = cyc_cart.four_screen ? 4 : cyc_cart.mirroring & 3;
    return nametable_pages[layout][(address >> 10) & 3];
}

namespace {

// CIRAM page of a nametable address: the board's own A10 where it drives
// it, else four-screen or the mirroring.
unsigned nametable_page(uint16_t address) {
    if (cyc_board_active.ciram_a10) return cyc_board_active.ciram_a10(cyc_ppu.vbus);
    return cyc_ppu_mirrored_page(address);
}

unsigned ciram_index(uint16_t address) {
    return ((address & 0x300) | cyc_ppu.octal_latch | nametable_page(address)) & 0xFFF;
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

uint16_t bg_pattern_address(const cyc_ppu_t& p) {
    return uint16_t((p.bg_table ? 0x1000 : 0) | (p.par_chr & 0x0FF0) | ((p.v >> 12) & 7));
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

// ---- frame position ----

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
    p.overflow_late = p.overflow;
}

// Odd frames drop dot 0 of line 0 when the pre-render line ended with
// rendering on. The skip sees a $2001 write three first half-steps after it
// at every alignment. At alignment 2 the show bits take the write after
// three, so rendering now is what counts; elsewhere they take it after two,
// so the skip looks one half-step back: render_count is nonzero exactly when
// rendering was on at the previous first half-step, before that step's $2001
// countdown. The flag marking the short line lasts until dot 2 whatever
// rendering does meanwhile.
void short_line(cyc_ppu_t& p) {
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
unsigned line_events(cyc_ppu_t& p) {
    frame_events(p);
    short_line(p);
    if (p.scanline < 240 && p.dot == 1) line_record(p);
    return cyc_ppu_dot_kinds[p.dot];
}

// color[3] = color[2], color[2] = color[1], color[1] = color[0], as one
// word; returns the colour now leaving the pipeline (color[3]).
uint32_t shifted_colours(uint32_t c) { return c << 8 | (c & 0xFF); }

uint8_t shift_colours(cyc_ppu_t& p) {
    uint32_t c;
    std::memcpy(&c, p.color, 4);
    c = shifted_colours(c);
    std::memcpy(p.color, &c, 4);
    return uint8_t(c >> 24);
}

// Where a visible line's pixels leave the colour pipeline (dots 4-259):
// its row of the picture and the bits greyscale and emphasis give them.
struct picture_line {
    uint16_t* row;
    uint8_t mask;
    uint16_t emphasis;
};

picture_line picture_line_of(const cyc_ppu_t& p) {
    return {cyc_pic_index + p.scanline * CYC_PIC_W, uint8_t(p.greyscale ? 0x30 : 0x3F),
            uint16_t((p.emphasis & 7) << 6)};
}

void write_picture(const picture_line& line, unsigned dot, uint8_t colour) {
    line.row[dot - 4] = uint16_t((colour & line.mask) | line.emphasis);
}

// The evaluation copies follow the show bits once per first half-step.
void copy_show_bits(cyc_ppu_t& p) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
}

// ---- background ----


// Dot 0 and dots 337-340: the two dummy nametable fetches that end a line
// and the pattern address that starts the next.
void line_edge_fetch(cyc_ppu_t& p) {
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

// The background shifters step: a 0 enters bg_lo, a 1 enters bg_hi and the
// attribute latch's bits enter the attribute shifters.
uint64_t background_entering(const cyc_ppu_t& p) {
    return 1ull << 16 | uint64_t(p.attr_latch & 1) << 32 | uint64_t((p.attr_latch >> 1) & 1) << 48;
}

// The shifters stepped up to 15 times in one go, the attribute latch
// standing still meanwhile.
uint64_t shifted_background(uint64_t shifters, uint64_t entering, unsigned steps) {
    uint64_t low_bits = (1ull << steps) - 1;
    return ((shifters << steps) & ~(0x0001000100010001ull * low_bits)) | entering * low_bits;
}

void shift_background(cyc_ppu_t& p) {
    cyc_ppu_store_bg_shifters(shifted_background(cyc_ppu_bg_shifters(), background_entering(p), 1));
}

uint16_t coarse_x_increment(uint16_t v) {
    return (v & 0x1F) == 0x1F ? uint16_t((v & 0x7FE0) ^ 0x400) : uint16_t((v + 1) & 0x7FFF);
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
        p.v = coarse_x_increment(p.v);
    }
    p.commit = 0;
}

// ---- the two half-steps ----

// The full first half-step. AtRest: nothing the CPU port started is under
// way (cyc_ppu_port_at_rest), so its countdowns, chains and corruption
// checks are left out; only a register access can change that, and every
// register access makes the next half-step choose its path afresh.
template <bool AtRest>
void first_half_full() {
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
    if ((kind & CYC_DOT_PICTURE) && (line_kind & CYC_LINE_VISIBLE)) write_picture(picture_line_of(p), p.dot, colour);
    if ((line_kind & CYC_LINE_RENDER) || (line == 240 && p.dot == 0)) background_dot<AtRest>(p, kind, line_kind);
    if (!AtRest && p.pd_rb) cyc_ppu_read_buffer_load();
    cyc_ppu_decay();
    // Away from rest the path is chosen afresh every half-step, so that the
    // PPU comes back to rest as soon as the port's work is done.
    if (!AtRest || !cyc_ppu_rendering()) cyc_ppu_quiet = 0;
    if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(p.vbus);
}

// The quiet first half-step's work that depends on the dot: the sprite
// side's late dots, the backdrop pixel, the picture.
void quiet_dot(cyc_ppu_t& p, unsigned kind, unsigned line_kind) {
    unsigned line = p.scanline;
    bool render_line = line_kind & CYC_LINE_RENDER;
    if (render_line && (kind & CYC_DOT_SPRITE_TAIL)) {
        if (p.dot <= 320) p.cur_has_s0 = p.next_has_s0;
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (p.dot == 339) std::memset(p.spr_x, 0, sizeof p.spr_x);
    }
    uint8_t colour = shift_colours(p);
    if ((kind & CYC_DOT_PICTURE) && (line_kind & CYC_LINE_VISIBLE)) write_picture(picture_line_of(p), p.dot, colour);
    if (render_line && (kind & CYC_DOT_PIXEL)) {
        if (line_kind & CYC_LINE_VISIBLE) {
            if (p.dot == 1) line_record(p);
            cyc_pic_bg[line * CYC_PIC_W + p.dot - 1] = 0;
            unsigned index = (p.v & 0x3F00) == 0x3F00 ? cyc_ppu_palette_slot(p.v) : 0;
            p.color[0] = p.palette_ram[index] & 0x3F;
        }
        cyc_ppu_count_sprite_x();
    }
}

void first_half_quiet() {
    auto& p = cyc_ppu;
    advance(p);
    unsigned kind = cyc_ppu_dot_kinds[p.dot];
    if (kind & CYC_DOT_EVENT) frame_events(p);
    vblank_pipeline(p);
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    cyc_cart_ppu_fetch_done(0);
    p.ale = 0;
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (p.oam2_reset) p.oam2_reset--;
    p.render_count = 0;
    p.vbus = p.v;
    quiet_dot(p, kind, cyc_ppu_line_kind_of(p.scanline));
    cyc_ppu_decay();
    if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(p.vbus);
}

void reset_oam2_countdown(cyc_ppu_t& p) {
    if (p.oam2_reset && !--p.oam2_reset) {
        p.oam2_addr = 0;
        p.oam2_full = 0;
    }
}

void s0_pipeline(cyc_ppu_t& p) {
    p.s0hit_late = p.s0hit;
    if (p.s0hit_pending2) {
        p.s0hit_pending2 = 0;
        p.s0hit = 1;
    }
    if (p.s0hit_pending1) {
        p.s0hit_pending1 = 0;
        p.s0hit_pending2 = 1;
    }
}

// The hit pipeline moved on by `dots` steps with no hit starting: three
// steps empty it, and an empty one only copies the flag.
void s0_pipeline_by(cyc_ppu_t& p, unsigned dots) {
    if (p.s0hit_pending1 | p.s0hit_pending2) {
        for (unsigned i = 0; i < dots && i < 3; i++) s0_pipeline(p);
    } else {
        p.s0hit_late = p.s0hit;
    }
}

void vset_and_s0_pipelines(cyc_ppu_t& p) {
    p.vset = p.vblank_pending;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    s0_pipeline(p);
}

template <bool AtRest>
void second_half_full() {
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
    if (!AtRest || !rendering) cyc_ppu_quiet = 0;
}

void second_half_quiet() {
    auto& p = cyc_ppu;
    reset_oam2_countdown(p);
    vset_and_s0_pipelines(p);
    p.ale = 0;
    p.wr = 0;
}

// Chooses the path of the half-steps afresh: quiet, full at rest, or full.
uint8_t decide_path() {
    cyc_ppu_quiet = cyc_ppu_force_full  ? CYC_PPU_FULL
                    : cyc_ppu_is_quiet() ? CYC_PPU_QUIET
                    : cyc_ppu_port_at_rest() ? CYC_PPU_AT_REST
                                             : CYC_PPU_FULL;
    return cyc_ppu_quiet;
}

inline uint8_t current_path() { return cyc_ppu_quiet ? cyc_ppu_quiet : decide_path(); }

// ---- runs of whole dots ----

// A lagging PPU catches up dot by dot where it can: both halves of a dot
// in one go, with the work that cannot change within a run of a line left
// to the run's end. A run stays between dot 3 and dot 339 of a line (340
// on a render line), away from the line's events, with the vertical-blank
// pipeline idle; on the full path it also needs rendering on, the
// evaluation copies equal to the show bits and render_count saturated.
enum run_kind { NO_RUN, QUIET_RUN, RENDERING_RUN };

run_kind run_here() {
    const auto& p = cyc_ppu;
    if (p.scanline >= 262 || p.dot < 2 || p.dot > 338) return NO_RUN;
    if (p.vset | p.vblank_pending | p.skipped_dot) return NO_RUN;
    uint8_t path = current_path();
    if (path == CYC_PPU_QUIET) return QUIET_RUN;
    if (path != CYC_PPU_AT_REST || !cyc_ppu_rendering() || p.render_count < 5) return NO_RUN;
    return p.eval_bg == p.show_bg && p.eval_spr == p.show_spr ? RENDERING_RUN : NO_RUN;
}

// Both half-steps of one dot, as the full path at rest runs them on a line
// of the given kind with rendering on, less what finish_run sets once; kind
// is the step's (cyc_ppu_step_kinds), or a constant standing for it. A
// FetchPhase of 0-7 is the place in its slot of a sprite fetch dot entered.
template <unsigned LineKind, int FetchPhase = -1>
void rendering_dot(cyc_ppu_t& p, const picture_line& picture, unsigned kind) {
    constexpr bool render_line = LineKind & CYC_LINE_RENDER;
    if (render_line && (kind & CYC_DOT_LINE_END)) update_v_at_line_end(p);
    p.dot++;
    p.overflow_late = p.overflow;
    bool fetching_dot = render_line && !(p.dot & 1);
    p.rd = fetching_dot;
    p.ale = render_line && !fetching_dot;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset) p.oam2_reset--;
    if constexpr (FetchPhase >= 0) cyc_ppu_sprite_fetch_dot<FetchPhase>();
    else if (render_line) cyc_ppu_sprite_dot<true>(kind);
    uint8_t colour = shift_colours(p);
    if ((LineKind & CYC_LINE_VISIBLE) && (kind & CYC_DOT_PICTURE)) write_picture(picture, p.dot, colour);
    if (render_line) background_dot<true>(p, kind, LineKind);

    if (render_line && (kind & CYC_DOT_SHIFT)) shift_background(p);
    reset_oam2_countdown(p);
    if (p.commit) apply_commit(p);
    p.oam_buffer = p.oam_buffer_in;
    s0_pipeline(p);
    p.ale = 0;
}

// The same for the quiet path.
template <unsigned LineKind>
void quiet_run_dot(cyc_ppu_t& p, const picture_line&) {
    p.dot++;
    p.overflow_late = p.overflow;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.vbus = p.v;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset) p.oam2_reset--;
    quiet_dot(p, cyc_ppu_dot_kinds[p.dot], LineKind);

    reset_oam2_countdown(p);
    s0_pipeline(p);
}

// What every dot of a run sets to the same value: the vertical-blank
// pipeline at rest, the latches and strobes no rendering fetch drives; and
// the open-bus decay, which nothing in a run looks at.
void finish_run(cyc_ppu_t& p, unsigned dots, bool blank, bool quiet) {
    cyc_ppu_decay_by(dots);
    p.vset_latch1 = 1;
    p.vset_latch2 = 0;
    p.blnk_latch = blank;
    p.copy_v = 0;
    p.wr = 0;
    if (quiet) {
        p.rd = p.ale = 0;
        p.render_count = 0;
    } else {
        p.pal_enable = blank && (p.vbus & 0x3F00) == 0x3F00;
    }
}

// A visible line's dots 1-256 run as rendering_dot runs them, in three
// passes that share nothing but the dot number: the sprite side over the
// whole stretch, then the pixels and the background a tile (or part of
// one, a chunk) at a time. The pixels read the background shifters only as
// they stand at the chunk's start stepped once a dot (a tile's new pattern
// bits enter after its last pixel). Nothing here looks at the strobes; the
// run leaves them as its last dot sets them.

// The sprite side's dots from `dot` to `end` one by one, taking the
// steady stretches where they come.
template <bool Evaluate>
[[gnu::noinline]] void sprite_side_dots_by_one(cyc_ppu_t& p, unsigned dot, unsigned end) {
    for (; dot <= end; dot++) {
        if (unsigned steady = cyc_ppu_sprite_stretch<Evaluate>(dot, end)) {
            dot += steady - 1;
            continue;
        }
        p.dot = uint16_t(dot);
        p.overflow_late = p.overflow;
        p.oam_latch = p.oam_buffer;
        if (p.oam2_reset) p.oam2_reset--;
        unsigned reset = dot == 63 || dot == 255 ? CYC_DOT_OAM2_RESET : 0;
        cyc_ppu_sprite_dot<true>((Evaluate ? CYC_DOT_EVALUATE : CYC_DOT_CLEAR) | reset);
        reset_oam2_countdown(p);
        p.oam_buffer = p.oam_buffer_in;
    }
}

// The sprite side's dots: the secondary OAM clear up to dot 64, the
// evaluation after it. Mostly one steady stretch takes them all. Neither
// part is inlined: in the run's loop the dot's whole work inlined here
// leaves the compiler short of registers for both.
template <bool Evaluate>
void sprite_side_dots(cyc_ppu_t& p, unsigned start, unsigned count) {
    unsigned steady = cyc_ppu_sprite_stretch<Evaluate>(start + 1, start + count);
    if (steady < count) sprite_side_dots_by_one<Evaluate>(p, start + steady + 1, start + count);
}

// The pixels, the colour pipeline, the sprite units and the sprite-0 hit.
void pixel_dots(cyc_ppu_t& p, const picture_line& picture, unsigned start, unsigned count) {
    uint64_t shifters = cyc_ppu_bg_shifters(), entering = background_entering(p);
    uint32_t colours;
    std::memcpy(&colours, p.color, 4);
    for (unsigned dot = start + 1; dot <= start + count; dot++) {
        p.dot = uint16_t(dot);
        colours = shifted_colours(colours);
        if (dot >= 4) write_picture(picture, dot, uint8_t(colours >> 24));
        colours = (colours & ~0xFFu) | cyc_ppu_pixel<true>(true, shifters);
        cyc_ppu_sprite_shift();
        s0_pipeline(p);
        shifters = shifted_background(shifters, entering, 1);
    }
    std::memcpy(p.color, &colours, 4);
}

// Byte i of spread_bits[b] is bit 7 - i of b: eight pixels' bits, the
// leftmost first, one to a byte.
constexpr std::array<uint64_t, 256> spread_bits = [] {
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; b++)
        for (unsigned i = 0; i < 8; i++) t[b] |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
    return t;
}();

// The background's palette indices of the eight dots from here, one to a
// byte, as cyc_ppu_pixel takes them from the shifters stepping once a dot:
// the pattern bits as they stand, the attribute bits with the latch's
// entering behind them. Dots before `first_shown` show nothing.
uint64_t background_indices(const cyc_ppu_t& p, unsigned start, unsigned first_shown) {
    unsigned from = 8 - (p.fine_x & 7);
    unsigned a_lo = unsigned(p.attr_lo) << 8 | (p.attr_latch & 1 ? 0xFF : 0);
    unsigned a_hi = unsigned(p.attr_hi) << 8 | (p.attr_latch & 2 ? 0xFF : 0);
    uint64_t pix = spread_bits[(p.bg_lo >> from) & 0xFF] | spread_bits[(p.bg_hi >> from) & 0xFF] << 1;
    uint64_t pal = spread_bits[(a_lo >> from) & 0xFF] | spread_bits[(a_hi >> from) & 0xFF] << 1;
    uint64_t opaque = (pix | pix >> 1) & 0x0101010101010101ull;
    uint64_t indices = pix | (pal << 2 & opaque * 0xFF);
    unsigned hidden = first_shown > start + 1 ? first_shown - start - 1 : 0;
    return hidden >= 8 ? 0 : indices & ~0ull << 8 * hidden;
}

// A whole tile past the first (every pixel leaves, none is clipped
// unless all are) unrolled: the eight colours are looked up before
// anything is stored, then the three the pipeline held and the tile's
// first five leave it, and its last four stay in it.
template <unsigned... I>
void background_tile_pixels(cyc_ppu_t& p, const picture_line& picture, unsigned start, uint64_t indices,
                            std::integer_sequence<unsigned, I...>) {
    const uint8_t colours[8] = {uint8_t(p.palette_ram[(indices >> 8 * I) & 15] & 0x3F)...};
    const uint8_t held[3] = {p.color[2], p.color[1], p.color[0]};
    uint16_t* row = picture.row + start - 3;
    unsigned mask = picture.mask, emphasis = picture.emphasis;
    for (unsigned i = 0; i < 3; i++) row[i] = uint16_t((held[i] & mask) | emphasis);
    ((I < 5 ? void(row[3 + I] = uint16_t((colours[I] & mask) | emphasis)) : void()), ...);
    for (unsigned k = 0; k < 4; k++) p.color[k] = colours[7 - k];
    uint64_t opaque = (indices | indices >> 1) & 0x0101010101010101ull;
    std::memcpy(cyc_pic_bg + p.scanline * CYC_PIC_W + start, &opaque, 8);
}

// The same where no sprite unit can show a pixel: the background's pixels
// through the palette, as cyc_ppu_pixel gives them with rendering on, and
// the colour pipeline, which a dot's pixel leaves three dots later. What
// the loop needs is read into locals first, since a byte store could alias
// the record. No hit can start, so the hit pipeline only moves on.
void background_pixel_dots(cyc_ppu_t& p, const picture_line& picture, unsigned start, unsigned count) {
    unsigned first_shown = !p.show_bg ? 257 : p.show_bg8 ? 1 : 9;
    uint64_t indices = background_indices(p, start, first_shown);
    if (count == 8 && start >= 8) {
        background_tile_pixels(p, picture, start, indices, std::make_integer_sequence<unsigned, 8>{});
    } else {
        uint16_t* row = picture.row;
        unsigned mask = picture.mask, emphasis = picture.emphasis;
        uint8_t* opaque = cyc_pic_bg + p.scanline * CYC_PIC_W + start;
        const uint8_t* palette = p.palette_ram;
        uint32_t colours;
        std::memcpy(&colours, p.color, 4);
        for (unsigned i = 0; i < count; i++) {
            unsigned index = unsigned(indices >> 8 * i) & 15, dot = start + 1 + i;
            opaque[i] = (index & 3) != 0;
            if (dot >= 4) row[dot - 4] = uint16_t(((colours >> 16) & mask) | emphasis);
            colours = colours << 8 | (palette[index] & 0x3F);
        }
        std::memcpy(p.color, &colours, 4);
    }
    p.dot = uint16_t(start + count);
    s0_pipeline_by(p, count);
}

// The background fetches of slots Slot on, before the tile's last; only
// the data phases (odd slots) leave a result to commit.
template <unsigned Slot>
void fetch_dots(cyc_ppu_t& p, unsigned count) {
    if constexpr (Slot < 7) {
        p.dot++;
        bg_fetch<true>(Slot);
        if constexpr ((Slot & 1) != 0) apply_commit(p);
        if (count > 1) fetch_dots<Slot + 1>(p, count - 1);
    }
}

// A whole tile's eight fetches in one go, as fetch_dots<0> and the last
// slot leave them where no board looks at the bus: the shifters stepped
// eight times, the nametable byte, the attribute, the two pattern planes
// into the shifters, and v stepped. Each field is written once.
void fetch_tile(cyc_ppu_t& p) {
    cyc_ppu_store_bg_shifters(shifted_background(cyc_ppu_bg_shifters(), background_entering(p), 8));
    uint16_t v = p.v;
    uint8_t tile = cyc_ppu_unwatched_read(uint16_t(0x2000 | (v & 0x0FFF)));
    uint16_t attribute_at = uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    uint8_t attribute = uint8_t((cyc_ppu_unwatched_read(attribute_at) >> ((v & 2) | ((v >> 4) & 4))) & 3);
    uint16_t high_at = uint16_t((p.bg_table ? 0x1000 : 0) | tile << 4 | 8 | ((v >> 12) & 7));
    uint8_t lo = cyc_ppu_unwatched_read(high_at & ~8u), hi = cyc_ppu_unwatched_read(high_at);
    p.par_chr = high_at;
    p.octal_latch = uint8_t(high_at);
    p.vbus = uint16_t((high_at & 0xFF00) | hi);
    p.fetch_data = p.hi_plane = hi;
    p.lo_plane = lo;
    p.attribute = p.attr_latch = attribute;
    p.bg_lo = uint16_t((p.bg_lo & 0xFF00) | lo);
    p.bg_hi = uint16_t((p.bg_hi & 0xFF00) | hi);
    p.v = coarse_x_increment(v);
    p.commit = 0;
}

// The background's share: the fetches, the shifters stepping once a dot,
// and at the tile's last dot the fetch that refills them.
void background_dots(cyc_ppu_t& p, unsigned start, unsigned count) {
    if (count == 8) {
        fetch_tile(p);
        p.dot = uint16_t(start + 8);
        return;
    }
    p.dot = uint16_t(start);
    switch (start & 7) {
    case 0: fetch_dots<0>(p, count); break;
    case 1: fetch_dots<1>(p, count); break;
    case 2: fetch_dots<2>(p, count); break;
    case 3: fetch_dots<3>(p, count); break;
    case 4: fetch_dots<4>(p, count); break;
    case 5: fetch_dots<5>(p, count); break;
    case 6: fetch_dots<6>(p, count); break;
    default: break;
    }
    cyc_ppu_store_bg_shifters(shifted_background(cyc_ppu_bg_shifters(), background_entering(p), count));
    if (((start + count) & 7) == 0) {
        p.dot = uint16_t(start + count);
        bg_fetch<true>(7);
        apply_commit(p);
    }
}

// Whether no sprite unit can show a pixel in the next `dots` dots: every
// unit still holding pattern bits keeps counting down its X through them.
// Then all the units do there is count: an X counter steps down to at most
// 0, and the units that run out hold no bits to shift.
bool sprites_hidden_for(const cyc_ppu_t& p, unsigned dots) {
    uint64_t x = cyc_ppu_lanes(p.spr_x), each = dots * 0x0101010101010101ull;
    uint64_t reaches = ~((((x | cyc_ppu_lane_top) - each) | x) & cyc_ppu_lane_top) & cyc_ppu_lane_top;
    uint64_t holding = ~cyc_ppu_zero_lanes(cyc_ppu_lanes(p.spr_lo) | cyc_ppu_lanes(p.spr_hi)) & cyc_ppu_lane_top;
    return !(reaches & holding);
}

void count_sprites_by(cyc_ppu_t& p, unsigned dots) {
    uint64_t x = cyc_ppu_lanes(p.spr_x), each = dots * 0x0101010101010101ull;
    uint64_t stays = ((((x | cyc_ppu_lane_top) - each) | x) & cyc_ppu_lane_top) >> 7;
    uint64_t mask = stays * 0xFF;
    cyc_ppu_store_lanes(p.spr_x, (x & mask) - (each & mask));
}

// A visible line's dots 1-256 from here, at most `dots` of them. The
// sprite side shares nothing with the rest there, so it runs them all
// first: it clears up to dot 64 and evaluates after it. Then the pixels
// and the background, a tile or part of one at a time; where no unit can
// show a pixel in a tile the units only count. Returns the dots run.
unsigned pixel_run(cyc_ppu_t& p, const picture_line& picture, unsigned dots) {
    unsigned first = p.dot, run = dots < 256 - first ? dots : 256 - first;
    unsigned clearing = first < 64 ? (run < 64 - first ? run : 64 - first) : 0;
    if (clearing) sprite_side_dots<false>(p, first, clearing);
    if (run > clearing) sprite_side_dots<true>(p, first + clearing, run - clearing);
    for (unsigned start = first; start < first + run;) {
        unsigned count = 8 - (start & 7);
        if (count > first + run - start) count = first + run - start;
        if (sprites_hidden_for(p, count)) {
            background_pixel_dots(p, picture, start, count);
            count_sprites_by(p, count);
        } else {
            pixel_dots(p, picture, start, count);
        }
        background_dots(p, start, count);
        start += count;
    }
    p.rd = !(p.dot & 1);
    return run;
}

// The steps into dots 260-320 of a visible line (sprite fetches; v does
// not follow t on a visible line within them) and into dots 321-336 (the
// next line's first two tiles): the same kinds throughout, so the dot's
// work folds at compile time.
constexpr unsigned sprite_fetch_step = CYC_DOT_SPRITE_TAIL | CYC_DOT_SPRITE_FETCH;
constexpr unsigned prefetch_step = CYC_DOT_FETCH | CYC_DOT_SHIFT | CYC_DOT_SPRITE_TAIL;
static_assert([] {
    for (unsigned d = 259; d < 320; d++)
        if ((cyc_ppu_step_kinds[d] & ~CYC_DOT_LINE_END) != sprite_fetch_step) return false;
    for (unsigned d = 320; d < 336; d++)
        if (cyc_ppu_step_kinds[d] != prefetch_step) return false;
    return true;
}());

// A visible line's sprite fetch dots whose places in their slot run from
// `from` up to `end`, each dot's work folded for its place.
template <unsigned... Phase>
void sprite_fetch_dots(cyc_ppu_t& p, const picture_line& picture, unsigned from, unsigned end,
                       std::integer_sequence<unsigned, Phase...>) {
    ((Phase >= from && Phase < end
          ? rendering_dot<CYC_LINE_RENDER | CYC_LINE_VISIBLE, Phase>(p, picture, sprite_fetch_step)
          : void()),
     ...);
}

// The sprite fetch dots from here to the end of the slot, at most `dots`
// of them. Returns the dots run.
unsigned sprite_fetch_run(cyc_ppu_t& p, const picture_line& picture, unsigned dots) {
    unsigned from = p.dot & 7, count = 8 - from;
    if (count > dots) count = dots;
    sprite_fetch_dots(p, picture, from, from + count, std::make_integer_sequence<unsigned, 8>{});
    return count;
}

// What eight whole dots of a visible line past its pixels do alike: the
// colour pipeline only repeats its newest colour, the hit pipeline only
// moves on, and the last dot is a data phase.
void eight_late_dots(cyc_ppu_t& p) {
    p.dot = uint16_t(p.dot + 8);
    p.overflow_late = p.overflow;
    p.rd = 1;
    p.ale = 0;
    std::memset(p.color + 1, p.color[0], 3);
    s0_pipeline_by(p, 8);
}

// A visible line's sprite fetch slot of eight whole dots from dot 265 on,
// in one go.
void sprite_fetch_slot(cyc_ppu_t& p) {
    cyc_ppu_sprite_fetch_slot();
    eight_late_dots(p);
}

// One of the next line's first two tiles (dots 321-336) in one go: the
// sprite side only reads secondary OAM where its address stands, the
// background fetches the tile with its shifters stepping.
void prefetch_tile(cyc_ppu_t& p) {
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[p.oam2_addr & 31];
    fetch_tile(p);
    eight_late_dots(p);
}

// Flattened: the whole dot's work inlined into one loop.
template <unsigned LineKind, bool Quiet>
[[gnu::flatten]] void run_dots(cyc_ppu_t& p, unsigned dots) {
    // Greyscale and emphasis hold still while the port is at rest.
    picture_line picture{};
    if constexpr ((LineKind & CYC_LINE_VISIBLE) != 0) picture = picture_line_of(p);
    for (unsigned i = 0; i < dots;) {
        if constexpr (Quiet) {
            quiet_run_dot<LineKind>(p, picture);
        } else if constexpr (LineKind == (CYC_LINE_RENDER | CYC_LINE_VISIBLE)) {
            if (p.dot < 256) {
                i += pixel_run(p, picture, dots - i);
                continue;
            }
            // Whole slots and tiles in one go; no secondary OAM reset
            // counts down there but after a record was replaced.
            if (p.dot >= 264 && p.dot < 336 && (p.dot & 7) == 0 && dots - i >= 8 && !p.oam2_reset) {
                if (p.dot < 320) sprite_fetch_slot(p);
                else prefetch_tile(p);
                i += 8;
                continue;
            }
            if (p.dot >= 259 && p.dot < 320) {
                i += sprite_fetch_run(p, picture, dots - i);
                continue;
            }
            if (p.dot >= 320 && p.dot < 336) rendering_dot<LineKind>(p, picture, prefetch_step);
            else rendering_dot<LineKind>(p, picture, cyc_ppu_step_kinds[p.dot]);
        } else {
            rendering_dot<LineKind>(p, picture, cyc_ppu_step_kinds[p.dot]);
        }
        i++;
    }
    finish_run(p, dots, Quiet || (LineKind & CYC_LINE_BLANK), Quiet);
}

template <bool Quiet>
void run_line_dots(cyc_ppu_t& p, unsigned line_kind, unsigned dots) {
    switch (line_kind) {
    case CYC_LINE_RENDER | CYC_LINE_VISIBLE: run_dots<CYC_LINE_RENDER | CYC_LINE_VISIBLE, Quiet>(p, dots); break;
    case CYC_LINE_RENDER: run_dots<CYC_LINE_RENDER, Quiet>(p, dots); break;
    default: run_dots<CYC_LINE_BLANK, Quiet>(p, dots); break;
    }
}

}  // namespace

uint8_t cyc_ppu_force_full;

uint8_t cyc_ppu_bus_access() { return bus_access(); }

// What bus_data(true, false) reads at `a`, without the bus's own fields.
uint8_t cyc_ppu_unwatched_read(uint16_t a) {
    if (a & 0x2000) return cyc_ppu.ciram[((a & 0x3FF) | cyc_ppu_mirrored_page(a)) & 0xFFF];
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

unsigned cyc_ppu_run_dots(unsigned most) {
    run_kind run = most ? run_here() : NO_RUN;
    if (run == NO_RUN) return 0;
    auto& p = cyc_ppu;
    unsigned line_kind = cyc_ppu_line_kind_of(p.scanline);
    unsigned dots = (line_kind & CYC_LINE_RENDER ? 340 : 339) - p.dot;
    if (dots > most) dots = most;
    // A $2002 read since the last first half-step clears the flag in the
    // run's first one; with the set pulse idle nothing else moves it.
    if (p.read2002) p.read2002 = p.vblank = 0;
    if (run == QUIET_RUN) run_line_dots<true>(p, line_kind, dots);
    else run_line_dots<false>(p, line_kind, dots);
    return dots;
}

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
    bg_fetch<AtRest>(1);
}
template void cyc_ppu_sprite_nametable_read<false>();
template void cyc_ppu_sprite_nametable_read<true>();

// Rendering with the port at rest is by far the commonest path.
void cyc_ppu_half_dot_first() {
    if (cyc_ppu_quiet == CYC_PPU_AT_REST) return first_half_full<true>();
    switch (current_path()) {
    case CYC_PPU_AT_REST: return first_half_full<true>();
    case CYC_PPU_QUIET: return first_half_quiet();
    default: return first_half_full<false>();
    }
}

void cyc_ppu_half_dot_second() {
    if (cyc_ppu_quiet == CYC_PPU_AT_REST) return second_half_full<true>();
    switch (current_path()) {
    case CYC_PPU_AT_REST: return second_half_full<true>();
    case CYC_PPU_QUIET: return second_half_quiet();
    default: return second_half_full<false>();
    }
}
