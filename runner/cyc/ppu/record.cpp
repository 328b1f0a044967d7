// The picture unit's record and picture buffers: power-on state, and the
// field table that drives the "ppu." dump and the hardware hash.
#include <cstddef>
#include <cstring>

#include "ppu.h"

// Sets the record and its buffers to their starting state and describes the record's layout as
// data. Power-on fills them directly, while the hash and the dump both walk the one field table,
// so a row added there shows up in both. Both also need the record to stand at the clock, so a
// lagging PPU must be synced before either is called.
cyc_ppu_t cyc_ppu;
uint8_t cyc_ppu_bus_idle;
uint16_t cyc_pic_index[CYC_PIC_W * CYC_PIC_H];
uint8_t cyc_pic_lines[CYC_PIC_H][6];
uint8_t cyc_pic_bg[CYC_PIC_W * CYC_PIC_H];

// The name, offset and size all come from the member itself, so a row follows it when it moves or
// changes type. An array makes one row: oam2 gives offset 180 and size 32.
#define CYC_PPU_ROW(f) {#f, offsetof(cyc_ppu_t, f), sizeof(cyc_ppu_t::f)}

// In offset order. The reserved bytes, io_decay_next and the memories (OAM,
// palette, CIRAM) stay out: the memory hash covers the memories.
const cyc_field cyc_ppu_fields[] = {
    CYC_PPU_ROW(scanline), CYC_PPU_ROW(dot), CYC_PPU_ROW(odd_frame), CYC_PPU_ROW(skipped_dot),
    CYC_PPU_ROW(nmi_enable), CYC_PPU_ROW(inc32), CYC_PPU_ROW(sprite16), CYC_PPU_ROW(sprite_table),
    CYC_PPU_ROW(bg_table), CYC_PPU_ROW(greyscale), CYC_PPU_ROW(emphasis), CYC_PPU_ROW(show_bg8),
    CYC_PPU_ROW(show_spr8), CYC_PPU_ROW(show_bg), CYC_PPU_ROW(show_spr), CYC_PPU_ROW(eval_bg),
    CYC_PPU_ROW(eval_spr), CYC_PPU_ROW(instant_bg), CYC_PPU_ROW(instant_spr),
    CYC_PPU_ROW(render_count), CYC_PPU_ROW(w2001_value), CYC_PPU_ROW(w2001_delay),
    CYC_PPU_ROW(w2001_emph_delay), CYC_PPU_ROW(w2001_oam_delay), CYC_PPU_ROW(w2001_was_rendering),
    CYC_PPU_ROW(w2005_value), CYC_PPU_ROW(w2005_delay), CYC_PPU_ROW(w2006_delay),
    CYC_PPU_ROW(copy_v), CYC_PPU_ROW(w2006_value), CYC_PPU_ROW(w2006_old_v), CYC_PPU_ROW(v),
    CYC_PPU_ROW(t), CYC_PPU_ROW(fine_x), CYC_PPU_ROW(addr_latch), CYC_PPU_ROW(vblank),
    CYC_PPU_ROW(s0hit), CYC_PPU_ROW(s0hit_late), CYC_PPU_ROW(s0hit_pending1),
    CYC_PPU_ROW(s0hit_pending2), CYC_PPU_ROW(can_s0hit), CYC_PPU_ROW(overflow),
    CYC_PPU_ROW(overflow_late), CYC_PPU_ROW(vset), CYC_PPU_ROW(vset_latch1),
    CYC_PPU_ROW(vset_latch2), CYC_PPU_ROW(vblank_pending), CYC_PPU_ROW(read2002),
    CYC_PPU_ROW(io_bus), CYC_PPU_ROW(io_decay_clock), CYC_PPU_ROW(io_decay_deadline),
    CYC_PPU_ROW(read_buffer), CYC_PPU_ROW(oam_addr), CYC_PPU_ROW(vbus), CYC_PPU_ROW(octal_latch),
    CYC_PPU_ROW(ale), CYC_PPU_ROW(rd), CYC_PPU_ROW(wr), CYC_PPU_ROW(rd_sr), CYC_PPU_ROW(wr_sr),
    CYC_PPU_ROW(rl), CYC_PPU_ROW(wl), CYC_PPU_ROW(pd_rb), CYC_PPU_ROW(rd_ale),
    CYC_PPU_ROW(wr_ale), CYC_PPU_ROW(db_par), CYC_PPU_ROW(tstep_latch), CYC_PPU_ROW(blnk_latch),
    CYC_PPU_ROW(pal_enable), CYC_PPU_ROW(write_data), CYC_PPU_ROW(par_chr),
    CYC_PPU_ROW(fetch_data), CYC_PPU_ROW(commit), CYC_PPU_ROW(lo_plane), CYC_PPU_ROW(hi_plane),
    CYC_PPU_ROW(attribute), CYC_PPU_ROW(attr_latch), CYC_PPU_ROW(bg_lo), CYC_PPU_ROW(bg_hi),
    CYC_PPU_ROW(attr_lo), CYC_PPU_ROW(attr_hi), CYC_PPU_ROW(oam2), CYC_PPU_ROW(oam2_addr),
    CYC_PPU_ROW(oam2_full), CYC_PPU_ROW(oam2_reset), CYC_PPU_ROW(eval_tick),
    CYC_PPU_ROW(eval_wrapped), CYC_PPU_ROW(eval_nine), CYC_PPU_ROW(eval_odd_corrupt),
    CYC_PPU_ROW(sprite_row), CYC_PPU_ROW(oam_buffer_in), CYC_PPU_ROW(oam_buffer),
    CYC_PPU_ROW(oam_latch), CYC_PPU_ROW(spr_lo), CYC_PPU_ROW(spr_hi), CYC_PPU_ROW(spr_attr),
    CYC_PPU_ROW(spr_x), CYC_PPU_ROW(load_tile), CYC_PPU_ROW(load_attr), CYC_PPU_ROW(next_has_s0),
    CYC_PPU_ROW(cur_has_s0), CYC_PPU_ROW(oamc_disabled), CYC_PPU_ROW(oamc_disabled_now),
    CYC_PPU_ROW(oamc_pending), CYC_PPU_ROW(oamc_index), CYC_PPU_ROW(oamc_reenabled),
    CYC_PPU_ROW(palc_disabled), CYC_PPU_ROW(palc_v_left), CYC_PPU_ROW(color),
};
// Follows the table by itself, but the assertion below stops the build until its number is changed
// along with the rows.
const int cyc_ppu_field_count = int(sizeof cyc_ppu_fields / sizeof cyc_ppu_fields[0]);
static_assert(sizeof cyc_ppu_fields / sizeof cyc_ppu_fields[0] == 109, "the dump has 109 PPU lines");

#undef CYC_PPU_ROW

void cyc_ppu_power_on() {
    // Entries 16, 20, 24 and 28 are not reached through cyc_ppu_palette_slot, which folds them
    // onto 0, 4, 8 and 12.
    static constexpr uint8_t palette[32] = {
        0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x20, 0x00, 0x08, 0x00, 0x02,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    auto& p = cyc_ppu;
    // Must come first, since it would wipe the nonzero values set below.
    std::memset(&p, 0, sizeof p);
    // No bit has a deadline yet, and cyc_ppu_decay tests for equality, so the largest value keeps
    // it from matching.
    p.io_decay_next = UINT64_MAX;
    p.odd_frame = 1;
    std::memset(p.oam2, 0xFF, sizeof p.oam2);
    // Pairs of bytes alternate and every 16 bytes the order flips: bytes 0-1 are 0xF0, 2-3 are
    // 0x0F, and 16-17 start with 0x0F. Only the first 2 KB get the pattern; the upper half stays
    // zero.
    for (int i = 0; i < 2048; i++) p.ciram[i] = ((i >> 1) ^ (i >> 4)) & 1 ? 0x0F : 0xF0;
    std::memcpy(p.palette_ram, palette, sizeof palette);
    std::memset(cyc_pic_index, 0, sizeof cyc_pic_index);
    std::memset(cyc_pic_lines, 0, sizeof cyc_pic_lines);
    std::memset(cyc_pic_bg, 0, sizeof cyc_pic_bg);
    // The selector lies outside the record, so the memset does not reach it, and a path chosen for
    // the old state could be wrong for the new one.
    cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    cyc_ppu_bus_idle = 0;
}

bool cyc_ppu_state_check(const cyc_ppu_t& saved) { return saved.scanline < 262 && saved.dot < 341; }

uint64_t cyc_ppu_hash(uint64_t seed) {
    cyc_ppu_check_in_step();
    return cyc_fields_hash(seed, &cyc_ppu, cyc_ppu_fields, cyc_ppu_field_count);
}

void cyc_ppu_dump(FILE* file) {
    cyc_ppu_check_in_step();
    cyc_fields_dump(file, "ppu.", &cyc_ppu, cyc_ppu_fields, cyc_ppu_field_count);
}
