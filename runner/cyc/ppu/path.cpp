// The seam between the reference path and the fast paths: which path the
// half-steps take (cyc_ppu_quiet holds it), the two half-step entry points,
// and the quiet path, which runs while rendering is off and nothing is
// pending (cyc_ppu_is_quiet) and does exactly what the reference would do
// then. cyc_ppu_force_full keeps every half-step on the reference.
#include <cstring>

#include "fast_paths.h"
#include "ppu_parts.h"

namespace ref = cyc_ppu_reference;

cyc_ppu_path cyc_ppu_quiet;
uint8_t cyc_ppu_force_full;

namespace {

// Chooses the path of the half-steps afresh: quiet, full at rest, or full.
cyc_ppu_path decide_path() {
    cyc_ppu_quiet = cyc_ppu_force_full  ? CYC_PPU_FULL
                    : cyc_ppu_is_quiet() ? CYC_PPU_QUIET
                    : cyc_ppu_port_at_rest() ? CYC_PPU_AT_REST
                                             : CYC_PPU_FULL;
    return cyc_ppu_quiet;
}

void first_half_quiet() {
    auto& p = cyc_ppu;
    ref::advance(p);
    unsigned kind = cyc_ppu_dot_kinds[p.dot];
    if (kind & CYC_DOT_EVENT) ref::frame_events(p);
    ref::vblank_pipeline(p);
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
    cyc_ppu_quiet_dot(p, kind, cyc_ppu_line_kind_of(p.scanline));
    cyc_ppu_decay();
    if (cyc_cart.watches_ppu_bus) cyc_cart_ppu_addr(p.vbus);
}

void second_half_quiet() {
    auto& p = cyc_ppu;
    ref::reset_oam2_countdown(p);
    ref::vset_and_s0_pipelines(p);
    p.ale = 0;
    p.wr = 0;
}

}  // namespace

cyc_ppu_path cyc_ppu_current_path() { return cyc_ppu_quiet ? cyc_ppu_quiet : decide_path(); }

void cyc_ppu_quiet_dot(cyc_ppu_t& p, unsigned kind, unsigned line_kind) {
    unsigned line = p.scanline;
    bool render_line = line_kind & CYC_LINE_RENDER;
    if (render_line && (kind & CYC_DOT_SPRITE_TAIL)) {
        if (p.dot <= 320) p.cur_has_s0 = p.next_has_s0;
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (p.dot == 339) std::memset(p.spr_x, 0, sizeof p.spr_x);
    }
    uint8_t colour = ref::shift_colours(p);
    if ((kind & CYC_DOT_PICTURE) && (line_kind & CYC_LINE_VISIBLE))
        cyc_ppu_write_picture(ref::picture_line_of(p), p.dot, colour);
    if (render_line && (kind & CYC_DOT_PIXEL)) {
        if (line_kind & CYC_LINE_VISIBLE) {
            if (p.dot == 1) ref::line_record(p);
            cyc_pic_bg[line * CYC_PIC_W + p.dot - 1] = 0;
            unsigned index = (p.v & 0x3F00) == 0x3F00 ? cyc_ppu_palette_slot(p.v) : 0;
            p.color[0] = p.palette_ram[index] & 0x3F;
        }
        cyc_ppu_count_sprite_x();
    }
}

// Rendering with the port at rest is by far the commonest path.
void cyc_ppu_half_dot_first() {
    if (cyc_ppu_quiet == CYC_PPU_AT_REST) return ref::first_half<true>();
    switch (cyc_ppu_current_path()) {
    case CYC_PPU_AT_REST: return ref::first_half<true>();
    case CYC_PPU_QUIET: return first_half_quiet();
    default: return ref::first_half<false>();
    }
}

void cyc_ppu_half_dot_second() {
    if (cyc_ppu_quiet == CYC_PPU_AT_REST) return ref::second_half<true>();
    switch (cyc_ppu_current_path()) {
    case CYC_PPU_AT_REST: return ref::second_half<true>();
    case CYC_PPU_QUIET: return second_half_quiet();
    default: return ref::second_half<false>();
    }
}
