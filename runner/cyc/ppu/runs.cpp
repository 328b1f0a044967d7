// The runs of whole dots, the fast path by which a lagging PPU (lag.cpp)
// catches up: built from the reference's steps (cyc_ppu_reference, dot.cpp
// and sprites.cpp) and the sprite side's stretches (sprite_runs.cpp), and
// compared with the reference half-step by half-step by the lag tests.
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "fast_paths.h"
#include "ppu_parts.h"

namespace {

namespace ref = cyc_ppu_reference;

// The hit pipeline and its readable copy moved on by `dots` dots with no
// hit starting: three dots empty the pipeline, and after that each dot
// only copies the flag.
void s0_pipeline_by(cyc_ppu_t& p, unsigned dots) {
    for (unsigned i = 0; i < dots && (p.s0hit_pending1 | p.s0hit_pending2); i++) {
        p.s0hit_late = p.s0hit;
        ref::s0_pipeline(p);
    }
    p.s0hit_late = p.s0hit;
}

// The last line a rendering run on a visible line may go on to: no event
// comes at the start of lines 1-239 but the frame-log point's, and a board
// that follows A12 is told a run's changes within its line.
unsigned last_run_line(const cyc_ppu_t& p) {
    if (cyc_ppu_lag_a12) return p.scanline;
    if (cyc_frame_log_line > int(p.scanline) && cyc_frame_log_line <= 239) return unsigned(cyc_frame_log_line) - 1;
    return 239;
}

// A lagging PPU catches up dot by dot where it can: both halves of a dot
// in one go, with the work that cannot change within a run of a line left
// to the run's end. A run stays between dot 3 and dot 339 of a line (340
// on a render line), away from the line's events, with the vertical-blank
// pipeline idle; on the full path it also needs rendering on, the
// evaluation copies equal to the show bits and render_count saturated.
// Such a run on a visible line may also start at the line's first dots
// (the line record at dot 1 is their one event) or at its end, and goes
// on into the next lines up to the last one it may reach.
enum run_kind { NO_RUN, QUIET_RUN, RENDERING_RUN };

run_kind run_here() {
    const auto& p = cyc_ppu;
    if (p.scanline >= 262 || p.dot > 340) return NO_RUN;
    if (p.vset | p.vblank_pending | p.skipped_dot) return NO_RUN;
    bool inside = p.dot >= 2 && p.dot <= 338;
    cyc_ppu_path path = cyc_ppu_current_path();
    if (path == CYC_PPU_QUIET) return inside ? QUIET_RUN : NO_RUN;
    if (path != CYC_PPU_AT_REST || !cyc_ppu_rendering() || p.render_count < 5) return NO_RUN;
    if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return NO_RUN;
    if (inside) return RENDERING_RUN;
    if (p.scanline >= 240) return NO_RUN;
    return p.dot < 340 || p.scanline < last_run_line(p) ? RENDERING_RUN : NO_RUN;
}

// Both half-steps of one dot, as the full path at rest runs them on a line
// of the given kind with rendering on, less what finish_run sets once; kind
// is the step's (cyc_ppu_step_kinds), or a constant standing for it. A
// FetchPhase of 0-7 is the place in its slot of a sprite fetch dot entered.
// dot_steps is the dot's work once the PPU stands at it.
template <unsigned LineKind, int FetchPhase = -1>
void dot_steps(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, unsigned kind) {
    constexpr bool render_line = LineKind & CYC_LINE_RENDER;
    ref::latch_status_flags(p);
    bool fetching_dot = render_line && !(p.dot & 1);
    p.rd = fetching_dot;
    p.ale = render_line && !fetching_dot;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset) p.oam2_reset--;
    if constexpr (FetchPhase >= 0) cyc_ppu_sprite_fetch_dot<FetchPhase>();
    else if (render_line) cyc_ppu_sprite_dot<true>(kind);
    uint8_t colour = ref::shift_colours(p);
    if ((LineKind & CYC_LINE_VISIBLE) && (kind & CYC_DOT_PICTURE)) cyc_ppu_write_picture(picture, p.dot, colour);
    if (render_line) ref::background_dot<true>(p, kind, LineKind);

    if (render_line && (kind & CYC_DOT_SHIFT)) ref::shift_background(p);
    ref::reset_oam2_countdown(p);
    if (p.commit) ref::apply_commit(p);
    p.oam_buffer = p.oam_buffer_in;
    ref::s0_pipeline(p);
    p.ale = 0;
}

template <unsigned LineKind, int FetchPhase = -1>
void rendering_dot(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, unsigned kind) {
    if ((LineKind & CYC_LINE_RENDER) && (kind & CYC_DOT_LINE_END)) ref::update_v_at_line_end(p);
    p.dot++;
    dot_steps<LineKind, FetchPhase>(p, picture, kind);
}

// The step from a visible line's dot 340 into dot 0 of the next (a visible
// line too): the clear's first dot and the pattern address of the line's
// first fetch.
void next_line_dot(cyc_ppu_t& p, const cyc_ppu_picture_line& picture) {
    p.scanline++;
    p.dot = 0;
    dot_steps<CYC_LINE_RENDER | CYC_LINE_VISIBLE>(p, picture, cyc_ppu_step_kinds[340]);
}

// The same for the quiet path.
template <unsigned LineKind>
void quiet_run_dot(cyc_ppu_t& p, const cyc_ppu_picture_line&) {
    p.dot++;
    ref::latch_status_flags(p);
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.vbus = p.v;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset) p.oam2_reset--;
    cyc_ppu_quiet_dot(p, cyc_ppu_dot_kinds[p.dot], LineKind);

    ref::reset_oam2_countdown(p);
    ref::s0_pipeline(p);
}

// Every unit's X counter run down by `dots` counts, stopping at 0.
void count_sprites_down(cyc_ppu_t& p, unsigned dots) {
    for (uint8_t& x : p.spr_x) x = uint8_t(x > dots ? x - dots : 0);
}

// Where a line fetches nothing (rendering off, or a blank line) its dots
// soon only repeat themselves: once the colour pipeline holds one colour
// (on a visible line's pixels, the backdrop the dots put in), the hit
// pipeline, the secondary OAM reset and the OAM latches are idle (with
// rendering off the bus at v), a stretch of dots up to the end of the
// line's pixels or of the run does at once what each would. Returns the
// dots run, 0 where the line has not settled.
template <unsigned LineKind, bool Quiet>
unsigned settled_stretch(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, unsigned most) {
    constexpr bool render_line = LineKind & CYC_LINE_RENDER, visible = LineKind & CYC_LINE_VISIBLE;
    static_assert(Quiet || !render_line, "a rendering line's fetches never settle");
    uint32_t colours;
    std::memcpy(&colours, p.color, 4);
    uint8_t colour = uint8_t(colours);
    if (colours != colour * 0x01010101u || (p.oam2_reset | p.s0hit_pending1 | p.s0hit_pending2) ||
        p.oam_latch != p.oam_buffer)
        return 0;
    if (Quiet ? p.vbus != p.v : (p.commit || p.oam_buffer != p.oam_buffer_in)) return 0;
    unsigned first = p.dot + 1, last = p.dot + most;
    if (render_line && first <= 256) {
        if (last > 256) last = 256;
        if (visible) {
            unsigned index = (p.v & 0x3F00) == 0x3F00 ? cyc_ppu_palette_slot(p.v) : 0;
            if ((p.palette_ram[index] & 0x3F) != colour) return 0;
            std::memset(cyc_pic_bg + p.scanline * CYC_PIC_W + first - 1, 0, last - first + 1);
        }
        count_sprites_down(p, last - first + 1);
    } else if (render_line) {
        if (first <= 320) p.cur_has_s0 = p.next_has_s0;
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (first <= 339 && last >= 339) std::memset(p.spr_x, 0, sizeof p.spr_x);
    }
    if (visible) {
        unsigned from = first < 4 ? 4 : first, to = last > 259 ? 259 : last;
        uint16_t pixel = uint16_t((colour & picture.mask) | picture.emphasis);
        for (unsigned dot = from; dot <= to; dot++) picture.row[dot - 4] = pixel;
    }
    p.dot = uint16_t(last);
    ref::latch_status_flags(p);
    if (Quiet) p.pal_enable = (p.v & 0x3F00) == 0x3F00;
    p.rd = p.ale = 0;
    return last - first + 1;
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

// A visible line's dots 1-256 run as rendering_dot runs them, in passes
// that share nothing but the dot number: the sprite side over the whole
// stretch; then the pixels' palette indices and the background a tile (or
// part of one, a chunk) at a time; then the pixels' colours through the
// colour pipeline. The pixels read the background shifters only as they
// stand at the chunk's start stepped once a dot (a tile's new pattern bits
// enter after its last pixel). Nothing here looks at the strobes; the run
// leaves them as its last dot sets them.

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
        ref::reset_oam2_countdown(p);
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

// Byte i of spread_bits[b] is bit 7 - i of b: eight pixels' bits, the
// leftmost first, one to a byte.
constexpr std::array<uint64_t, 256> spread_bits = [] {
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; b++)
        for (unsigned i = 0; i < 8; i++) t[b] |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
    return t;
}();

// The background's palette indices of the eight dots from here, one to a
// byte, as cyc_ppu_pixel takes them from the shifters (as
// cyc_ppu_bg_shifters gives them) stepping once a dot: the pattern bits as
// they stand, the attribute bits with the latch's entering behind them.
uint64_t background_indices(uint64_t shifters, unsigned attr_latch, unsigned fine_x) {
    unsigned from = 8 - (fine_x & 7);
    unsigned bg_lo = unsigned(shifters) & 0xFFFF, bg_hi = unsigned(shifters >> 16) & 0xFFFF;
    unsigned a_lo = (unsigned(shifters >> 32) & 0xFFFF) << 8 | (attr_latch & 1 ? 0xFF : 0);
    unsigned a_hi = unsigned(shifters >> 48) << 8 | (attr_latch & 2 ? 0xFF : 0);
    uint64_t pix = spread_bits[(bg_lo >> from) & 0xFF] | spread_bits[(bg_hi >> from) & 0xFF] << 1;
    uint64_t pal = spread_bits[(a_lo >> from) & 0xFF] | spread_bits[(a_hi >> from) & 0xFF] << 1;
    uint64_t opaque = (pix | pix >> 1) & 0x0101010101010101ull;
    return pix | (pal << 2 & opaque * 0xFF);
}

// The palette indices of a tile's eight pixels, the leftmost in the low
// byte: its two pattern planes, and its attribute where a pixel is opaque.
uint64_t tile_indices(uint8_t lo, uint8_t hi, unsigned attribute) {
    return spread_bits[lo] | spread_bits[hi] << 1 | spread_bits[lo | hi] * (attribute << 2);
}

// The bytes of the indices of the eight dots from `start` that show the
// background: none before `first_shown`.
uint64_t shown_from(unsigned start, unsigned first_shown) {
    unsigned hidden = first_shown > start + 1 ? first_shown - start - 1 : 0;
    return hidden >= 8 ? 0 : ~0ull << 8 * hidden;
}

// A run's pixels, as palette indices one to a byte by pixel: the
// background's first, then the sprites' over them where a unit can show.
// The four bytes before pixel 0 take the colours the colour pipeline held
// before a run from pixel 0 or 1; the eight past the line's end take a
// chunk's whole word.
struct pixel_indices {
    uint8_t at[4 + CYC_PIC_W + 8];
    uint8_t* from(int x) { return at + 4 + x; }
};

// The background's share of a chunk's pixels, and the record's copy of
// which of them are opaque.
void background_pixels(pixel_indices& pixels, uint8_t* opaque_row, unsigned start, unsigned count,
                       uint64_t indices) {
    std::memcpy(pixels.from(int(start)), &indices, 8);
    uint64_t opaque = (indices | indices >> 1) & 0x0101010101010101ull;
    if (count == 8) {
        std::memcpy(opaque_row + start, &opaque, 8);
    } else if (start + 8 <= CYC_PIC_W) {
        // The row's bytes past the chunk written back as they were.
        uint64_t kept, chunk = ~0ull >> 8 * (8 - count);
        std::memcpy(&kept, opaque_row + start, 8);
        kept = (kept & ~chunk) | (opaque & chunk);
        std::memcpy(opaque_row + start, &kept, 8);
    } else {
        for (unsigned i = 0; i < count; i++) opaque_row[start + i] = uint8_t(opaque >> 8 * i);
    }
}

// The sprite units' share, dot by dot: their pixel over the background's,
// their shifts and the hit pipeline.
void sprite_pixels(cyc_ppu_t& p, pixel_indices& pixels, unsigned start, unsigned count) {
    for (unsigned dot = start + 1; dot <= start + count; dot++) {
        uint8_t* pixel = pixels.from(int(dot - 1));
        *pixel = uint8_t(cyc_ppu_sprite_over(dot, *pixel));
        cyc_ppu_sprite_shift();
        p.s0hit_late = p.s0hit;
        ref::s0_pipeline(p);
    }
}

// What each palette entry shows in the picture (greyscale and emphasis
// applied), built again only where the palette or those bits have changed
// since the last run; entries 32-35 are the colours in the colour pipeline.
struct shown_palette {
    uint8_t palette[32];
    uint8_t mask;
    uint16_t emphasis;
    uint16_t shown[36];
};
shown_palette shown_cache;

uint16_t* shown_colours(const cyc_ppu_t& p, const cyc_ppu_picture_line& picture) {
    shown_palette& c = shown_cache;
    if (c.mask != picture.mask || c.emphasis != picture.emphasis || std::memcmp(c.palette, p.palette_ram, 32)) {
        std::memcpy(c.palette, p.palette_ram, 32);
        c.mask = picture.mask;
        c.emphasis = picture.emphasis;
        for (unsigned i = 0; i < 32; i++) c.shown[i] = uint16_t((c.palette[i] & c.mask) | c.emphasis);
    }
    for (unsigned k = 0; k < 4; k++) c.shown[32 + k] = uint16_t((p.color[3 - k] & c.mask) | c.emphasis);
    return c.shown;
}

// A run's pixels from `first` up to `end` through the colour pipeline,
// which a dot's pixel leaves three dots later (dots 4 on write it to the
// picture): first the colours the pipeline held, taken in as indices 32-35
// before the run's first pixel, then the run's pixels but its last three,
// which stay in it with the last to have left.
template <unsigned... I>
void eight_pixels_out(uint16_t* row, const uint8_t* indices, const uint16_t* shown,
                      std::integer_sequence<unsigned, I...>) {
    ((row[I] = shown[indices[I]]), ...);
}

void pixels_out(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, pixel_indices& pixels, int first, int end) {
    const uint16_t* shown = shown_colours(p, picture);
    for (unsigned k = 0; k < 4; k++) pixels.from(first - 4)[k] = uint8_t(32 + k);
    uint16_t* row = picture.row;
    int x = first - 3 > 0 ? first - 3 : 0, leaving = end - 3;
    for (; x + 8 <= leaving; x += 8)
        eight_pixels_out(row + x, pixels.from(x), shown, std::make_integer_sequence<unsigned, 8>{});
    for (; x < leaving; x++) row[x] = shown[*pixels.from(x)];
    uint32_t kept = 0;
    for (int k = 0; k < 4; k++) {
        unsigned index = *pixels.from(end - 1 - k);
        kept |= uint32_t(index < 32 ? p.palette_ram[index] & 0x3F : p.color[35 - index]) << 8 * k;
    }
    std::memcpy(p.color, &kept, 4);
}

// The background fetches of slots Slot on, before the tile's last; only
// the data phases (odd slots) leave a result to commit.
template <unsigned Slot>
void fetch_dots(cyc_ppu_t& p, unsigned count) {
    if constexpr (Slot < 7) {
        p.dot++;
        ref::bg_fetch<true>(Slot);
        if constexpr ((Slot & 1) != 0) ref::apply_commit(p);
        if (count > 1) fetch_dots<Slot + 1>(p, count - 1);
    }
}

// Where a run's background fetches read, looked up once a run: within a
// run nothing changes the board's mapping or the mirroring. The nametable
// of each quadrant, and each 1 KB window of the background's pattern
// table where its bytes lie in a row (else null: the read goes the long
// way).
struct fetch_map {
    const uint8_t* nametable[4];
    const uint8_t* pattern[4];
};

// What a fetch map is made from: the nametables' pages held for the
// catch-up, and the background's pattern table as the board maps it.
// Compared byte for byte (no padding), as a few word compares.
struct fetch_map_source {
    uint16_t page[4];
    const uint8_t* chr;
    uint32_t chr_off[4];
    uint32_t chr_size;
    uint8_t chr_is_ram, ciram_windows;
    uint16_t bg_table;
    bool operator==(const fetch_map_source& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(std::has_unique_object_representations_v<fetch_map_source>);

fetch_map_source fetch_map_source_of(const cyc_ppu_t& p) {
    fetch_map_source s{};
    for (unsigned q = 0; q < 4; q++) s.page[q] = uint16_t(cyc_ppu_held_nametable_page(q));
    s.chr = cyc_cart.chr;
    std::memcpy(s.chr_off, cyc_cart.chr_off + (p.bg_table ? 4 : 0), sizeof s.chr_off);
    s.chr_size = cyc_cart.chr_size;
    s.chr_is_ram = cyc_cart.chr_is_ram;
    s.ciram_windows = cyc_cart.ciram_windows;
    s.bg_table = p.bg_table;
    return s;
}

// The map of the last run, kept while what it was made from stays.
struct kept_fetch_map {
    fetch_map_source source;
    fetch_map map;
};
kept_fetch_map kept_map;

fetch_map fetch_map_of(const cyc_ppu_t& p) {
    fetch_map_source source = fetch_map_source_of(p);
    if (source == kept_map.source && kept_map.source.chr) return kept_map.map;
    fetch_map& m = kept_map.map;
    for (unsigned q = 0; q < 4; q++) m.nametable[q] = p.ciram + source.page[q];
    for (unsigned w = 0; w < 4; w++) {
        uint16_t base = uint16_t((p.bg_table ? 0x1000 : 0) | w << 10);
        uint32_t off = cyc_cart_chr_offset(base);
        bool in_row = (cyc_cart.chr_off[base >> 10] & 0x3FF) == 0 && cyc_cart_chr_offset(base | 0x3FF) == off + 0x3FF;
        bool ciram = (cyc_cart.ciram_windows >> (base >> 10)) & 1;
        m.pattern[w] = in_row && !ciram ? cyc_cart.chr + off : nullptr;
    }
    kept_map.source = source;
    return m;
}

// The background shifters (as cyc_ppu_bg_shifters gives them) after a
// whole tile: eight steps leave each pattern shifter's low byte in its
// high one and fill each attribute shifter's low byte with the latch's
// bit, and the fetch loads the pattern shifters' low bytes. Only the low
// bytes of `before` stay.
uint64_t shifters_after_tile(uint64_t before, unsigned latch, uint8_t lo, uint8_t hi) {
    return (before << 8 & 0xFF00FF00FF00FF00ull) | uint64_t(latch & 1) * 0xFF00000000ull |
           uint64_t(latch >> 1 & 1) * 0xFF000000000000ull | lo | uint64_t(hi) << 16;
}

// Whole tiles' fetches in a row, on locals, as fetch_dots<0> and the last
// slot leave them where no board looks at the bus: each tile's nametable
// byte, attribute and two pattern planes, v stepping. Within a nametable
// row only coarse X moves, so the tile and attribute bytes are read from
// the row's own. The shifters come from the last two tiles alone, worked
// out once at the end.
struct tile_fetches {
    const fetch_map& map;
    unsigned pattern_base;  // the pattern table, the high plane's bit and fine Y
    uint16_t v;
    const uint8_t* tiles;  // the nametable row's tile numbers
    const uint8_t* attributes;  // its attribute bytes
    unsigned attribute_y;  // the attribute's shift for the row
    uint64_t shifters;  // as they stood before the first tile
    uint8_t latch, lo, hi;  // the last tile's, or as they stood
    uint16_t high_at;
    // The tile before the last: its planes, the latches before each.
    uint8_t latch_before, prev_lo, prev_hi, prev_latch_before;
    unsigned count;

    tile_fetches(const cyc_ppu_t& p, const fetch_map& m)
        : map(m), pattern_base((p.bg_table ? 0x1000u : 0u) | 8u | ((p.v >> 12) & 7u)), v(p.v), tiles(),
          attributes(), attribute_y(), shifters(cyc_ppu_bg_shifters()), latch(p.attr_latch), lo(p.lo_plane),
          hi(p.hi_plane), high_at(p.par_chr), latch_before(), prev_lo(), prev_hi(), prev_latch_before(), count() {
        find_row();
    }

    void find_row() {
        const uint8_t* nametable = map.nametable[(v >> 10) & 3];
        tiles = nametable + (v & 0x3E0);
        attributes = nametable + 0x3C0 + ((v >> 4) & 0x38);
        attribute_y = (v >> 4) & 4;
    }

    void fetch() {
        prev_lo = lo;
        prev_hi = hi;
        prev_latch_before = latch_before;
        latch_before = latch;
        unsigned x = v & 31;
        uint8_t tile = tiles[x];
        latch = uint8_t((attributes[x >> 2] >> ((x & 2) | attribute_y)) & 3);
        high_at = uint16_t(pattern_base | tile << 4);
        // Both planes lie in the same 1 KB window.
        if (const uint8_t* window = map.pattern[(high_at >> 10) & 3]) {
            lo = window[high_at & 0x3F7];
            hi = window[high_at & 0x3FF];
        } else {
            lo = cyc_ppu_unwatched_read(high_at & ~8u);
            hi = cyc_ppu_unwatched_read(high_at);
        }
        count++;
        if (x != 31) {
            v++;
            return;
        }
        v = uint16_t((v & 0x7FE0) ^ 0x400);
        find_row();
    }

    uint64_t shifters_now() const {
        if (!count) return shifters;
        uint64_t before = count > 1 ? shifters_after_tile(0, prev_latch_before, prev_lo, prev_hi) : shifters;
        return shifters_after_tile(before, latch_before, lo, hi);
    }

    // The record as the last tile leaves it; each field is written once.
    void store(cyc_ppu_t& p) const {
        cyc_ppu_store_bg_shifters(shifters_now());
        p.par_chr = high_at;
        p.octal_latch = uint8_t(high_at);
        p.vbus = uint16_t((high_at & 0xFF00) | hi);
        p.fetch_data = p.hi_plane = hi;
        p.lo_plane = lo;
        p.attribute = p.attr_latch = latch;
        p.v = v;
        p.commit = 0;
    }
};

void fetch_tile(cyc_ppu_t& p, const fetch_map& m) {
    tile_fetches f(p, m);
    f.fetch();
    f.store(p);
}

// The background's share: the fetches, the shifters stepping once a dot,
// and at the tile's last dot the fetch that refills them.
void background_dots(cyc_ppu_t& p, const fetch_map& map, unsigned start, unsigned count) {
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
    cyc_ppu_store_bg_shifters(cyc_ppu_shifted_background(cyc_ppu_bg_shifters(), cyc_ppu_background_entering(p), count));
    if (((start + count) & 7) == 0) {
        p.dot = uint16_t(start + count);
        ref::bg_fetch<true>(7);
        ref::apply_commit(p);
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

// How many of the next `most` dots no sprite unit can show a pixel in:
// the X counters of the units holding pattern bits run down that far.
unsigned sprites_hidden_dots(const cyc_ppu_t& p, unsigned most) {
    for (unsigned i = 0; i < 8; i++)
        if ((p.spr_lo[i] | p.spr_hi[i]) && p.spr_x[i] < most) most = p.spr_x[i];
    return most;
}

// The X counters stepped down by `dots` (up to 127), stopping at 0.
void count_sprites_by(cyc_ppu_t& p, unsigned dots) {
    uint64_t x = cyc_ppu_lanes(p.spr_x), each = dots * 0x0101010101010101ull;
    uint64_t stays = ((((x | cyc_ppu_lane_top) - each) | x) & cyc_ppu_lane_top) >> 7;
    uint64_t mask = stays * 0xFF;
    cyc_ppu_store_lanes(p.spr_x, (x & mask) - (each & mask));
}

// The sprite units' share of a chunk: where none can show a pixel in it
// they only count and the hit pipeline only moves on.
void sprite_dots(cyc_ppu_t& p, pixel_indices& pixels, unsigned start, unsigned count) {
    if (sprites_hidden_for(p, count)) {
        count_sprites_by(p, count);
        s0_pipeline_by(p, count);
    } else {
        sprite_pixels(p, pixels, start, count);
    }
}

// The whole tiles from `start` (a tile's first dot) that end by `end`, on
// locals; returns where they end. Before `first_shown` the background's
// pixels are hidden.
unsigned whole_tiles(cyc_ppu_t& p, pixel_indices& pixels, uint8_t* opaque_row, const fetch_map& map,
                     unsigned start, unsigned end, unsigned first_shown) {
    tile_fetches f(p, map);
    unsigned fine = 8 * (p.fine_x & 7);
    uint64_t shown = shown_from(start, first_shown), shown_later = p.show_bg ? ~0ull : 0;
    // The first tile's pixels come from the shifters as they stand. After a
    // whole tile they hold one tile's pixels with its attribute throughout
    // and the next one's, and the eight pixels start at fine X in the first.
    uint64_t indices = background_indices(f.shifters, f.latch, p.fine_x);
    uint64_t next = tile_indices(uint8_t(f.shifters), uint8_t(f.shifters >> 16), f.latch);
    // A tile's background pixels, then the sprites' over them, then its fetches.
    auto tile = [&](unsigned at, bool sprites) {
        background_pixels(pixels, opaque_row, at, 8, indices & shown);
        shown = shown_later;
        if (sprites) sprite_pixels(p, pixels, at, 8);
        f.fetch();
        uint64_t fetched = tile_indices(f.lo, f.hi, f.latch);
        indices = next >> fine | fetched << (63 - fine) << 1;
        next = fetched;
    };
    while (start + 8 <= end) {
        unsigned hidden = sprites_hidden_dots(p, end - start) & ~7u;
        if (!hidden) {
            tile(start, true);
            start += 8;
            continue;
        }
        for (unsigned at = start; at < start + hidden; at += 8) tile(at, false);
        for (unsigned counted = 0; counted < hidden; counted += 120)
            count_sprites_by(p, hidden - counted < 120 ? hidden - counted : 120);
        s0_pipeline_by(p, hidden);
        start += hidden;
    }
    f.store(p);
    p.dot = uint16_t(start);
    return start;
}

// A visible line's dots 1-256 from here, at most `dots` of them; from dot
// 0 the line record comes first, as entering dot 1 writes it. The sprite
// side shares nothing with the rest there, so it runs them all first: it
// clears up to dot 64 and evaluates after it. Then the pixels and the
// background, a tile or part of one at a time; where no unit can show a
// pixel in a tile the units only count. Returns the dots run.
unsigned pixel_run(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, const fetch_map& map, unsigned dots) {
    if (p.dot == 0) ref::line_record(p);
    unsigned first = p.dot, run = dots < 256 - first ? dots : 256 - first;
    unsigned clearing = first < 64 ? (run < 64 - first ? run : 64 - first) : 0;
    if (clearing) sprite_side_dots<false>(p, first, clearing);
    if (run > clearing) sprite_side_dots<true>(p, first + clearing, run - clearing);
    pixel_indices pixels;
    uint8_t* opaque_row = cyc_pic_bg + p.scanline * CYC_PIC_W;
    unsigned first_shown = !p.show_bg ? 257 : p.show_bg8 ? 1 : 9;
    unsigned end = first + run;
    for (unsigned start = first; start < end;) {
        unsigned count = 8 - (start & 7);
        if (count == 8 && start + 8 <= end) {
            start = whole_tiles(p, pixels, opaque_row, map, start, end, first_shown);
            continue;
        }
        if (count > end - start) count = end - start;
        uint64_t indices = background_indices(cyc_ppu_bg_shifters(), p.attr_latch, p.fine_x);
        background_pixels(pixels, opaque_row, start, count, indices & shown_from(start, first_shown));
        sprite_dots(p, pixels, start, count);
        background_dots(p, map, start, count);
        start += count;
    }
    pixels_out(p, picture, pixels, int(first), int(first + run));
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
void sprite_fetch_dots(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, unsigned from, unsigned end,
                       std::integer_sequence<unsigned, Phase...>) {
    ((Phase >= from && Phase < end
          ? rendering_dot<CYC_LINE_RENDER | CYC_LINE_VISIBLE, Phase>(p, picture, sprite_fetch_step)
          : void()),
     ...);
}

// The sprite fetch dots from here to the end of the slot, at most `dots`
// of them. Returns the dots run.
unsigned sprite_fetch_run(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, unsigned dots) {
    unsigned from = p.dot & 7, count = 8 - from;
    if (count > dots) count = dots;
    sprite_fetch_dots(p, picture, from, from + count, std::make_integer_sequence<unsigned, 8>{});
    return count;
}

// What whole slots of a visible line past its pixels do alike: the colour
// pipeline only repeats its newest colour, the hit pipeline only moves on,
// and the last dot is a data phase.
void late_dots(cyc_ppu_t& p, unsigned dots) {
    p.dot = uint16_t(p.dot + dots);
    p.overflow_late = p.overflow;
    p.rd = 1;
    p.ale = 0;
    std::memset(p.color + 1, p.color[0], 3);
    s0_pipeline_by(p, dots);
}

// A visible line's sprite fetch slots from dot 265 on, in one go.
void sprite_fetch_slots(cyc_ppu_t& p, unsigned slots) {
    cyc_ppu_sprite_fetch_slots(slots);
    late_dots(p, 8 * slots);
}

// The first slot (dots 257-264), no fetch result waiting to be committed:
// v takes its two updates at the end of the line, the colour pipeline lets
// the line's last three pixels out, the background shifters step once, and
// the slot fetches as the others do.
void first_sprite_fetch_slot(cyc_ppu_t& p, const cyc_ppu_picture_line& picture) {
    ref::update_v_at_line_end(p);
    p.dot = 257;
    ref::update_v_at_line_end(p);
    ref::shift_background(p);
    for (unsigned dot = 257; dot <= 259; dot++) cyc_ppu_write_picture(picture, dot, ref::shift_colours(p));
    p.dot = 256;
    sprite_fetch_slots(p, 1);
}

// One of the next line's first two tiles (dots 321-336) in one go: the
// sprite side only reads secondary OAM where its address stands, the
// background fetches the tile with its shifters stepping.
void prefetch_tile(cyc_ppu_t& p, const fetch_map& map) {
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[p.oam2_addr & 31];
    fetch_tile(p, map);
    late_dots(p, 8);
}

// The line's last four dots (337-340) in one go, with no fetch result
// waiting: two nametable fetches at v, the first's byte going into the
// pattern address; the sprite side reads secondary OAM where its address
// stands, and the address reset armed at 339 is done by the end.
void line_end_dots(cyc_ppu_t& p) {
    uint16_t at = uint16_t(0x2000 | (p.v & 0x0FFF));
    p.octal_latch = uint8_t(at);
    p.rd = 1;
    p.vbus = at;
    p.par_chr = uint16_t((p.par_chr & 0x100F) | cyc_ppu_bus_access() << 4);
    p.vbus = at;
    p.fetch_data = cyc_ppu_bus_access();
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[p.oam2_addr & 31];
    p.oam2_addr = p.oam2_full = 0;
    late_dots(p, 4);
}

// Whole slots of dots 257-336, and the line's last four dots, in one go
// where the run has room for them; no secondary OAM reset counts down
// there but after a record was replaced. Returns the dots run, 0 where
// none fits.
unsigned whole_slots(cyc_ppu_t& p, const cyc_ppu_picture_line& picture, const fetch_map& map, unsigned most) {
    if (p.dot == 336 && most >= 4 && !p.oam2_reset && !p.commit) {
        line_end_dots(p);
        return 4;
    }
    if (p.dot < 256 || p.dot >= 336 || (p.dot & 7) || most < 8 || p.oam2_reset) return 0;
    if (p.dot >= 320) {
        prefetch_tile(p, map);
        return 8;
    }
    if (p.dot == 256) {
        if (p.commit) return 0;
        first_sprite_fetch_slot(p, picture);
        return 8;
    }
    unsigned slots = (320 - p.dot) / 8;
    if (slots > most / 8) slots = most / 8;
    sprite_fetch_slots(p, slots);
    return 8 * slots;
}

// Flattened: the whole dot's work inlined into one loop.
template <unsigned LineKind, bool Quiet>
[[gnu::flatten]] void run_dots(cyc_ppu_t& p, unsigned dots) {
    // Greyscale and emphasis hold still while the port is at rest.
    cyc_ppu_picture_line picture{};
    if constexpr ((LineKind & CYC_LINE_VISIBLE) != 0) picture = ref::picture_line_of(p);
    fetch_map map{};
    if constexpr (LineKind == (CYC_LINE_RENDER | CYC_LINE_VISIBLE) && !Quiet) map = fetch_map_of(p);
    for (unsigned i = 0; i < dots;) {
        if constexpr (Quiet || !(LineKind & CYC_LINE_RENDER)) {
            if (unsigned settled = settled_stretch<LineKind, Quiet>(p, picture, dots - i)) {
                i += settled;
                continue;
            }
            if constexpr (Quiet) quiet_run_dot<LineKind>(p, picture);
            else rendering_dot<LineKind>(p, picture, cyc_ppu_step_kinds[p.dot]);
        } else if constexpr (LineKind == (CYC_LINE_RENDER | CYC_LINE_VISIBLE)) {
            if (p.dot == 340) {
                next_line_dot(p, picture);
                picture = ref::picture_line_of(p);
                i++;
                continue;
            }
            if (p.dot < 256) {
                i += pixel_run(p, picture, map, dots - i);
                continue;
            }
            if (unsigned slots = whole_slots(p, picture, map, dots - i)) {
                i += slots;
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

unsigned cyc_ppu_run_dots(unsigned most) {
    run_kind run = most ? run_here() : NO_RUN;
    if (run == NO_RUN) return 0;
    auto& p = cyc_ppu;
    unsigned line_kind = cyc_ppu_line_kind_of(p.scanline);
    unsigned dots = (line_kind & CYC_LINE_RENDER ? 340 : 339) - p.dot;
    if (run == RENDERING_RUN && (line_kind & CYC_LINE_VISIBLE)) dots = (last_run_line(p) - p.scanline) * 341 + 340 - p.dot;
    if (dots > most) dots = most;
    // A $2002 read since the last first half-step clears the flag in the
    // run's first one; with the set pulse idle nothing else moves it.
    if (p.read2002) p.read2002 = p.vblank = 0;
    if (run == QUIET_RUN) run_line_dots<true>(p, line_kind, dots);
    else run_line_dots<false>(p, line_kind, dots);
    return dots;
}
