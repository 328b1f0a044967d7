// The PPU's CPU port: the eight registers, the delays with which writes
// reach the rendering logic, the open-bus latch with its per-bit decay, and
// the two pulse chains that carry $2007 accesses onto the PPU bus over
// several half-steps.
#include <cstring>

#include "../cart/cart.h"
#include "fast_paths.h"
#include "poll.h"
#include "ppu_parts.h"

namespace {

constexpr uint64_t decay_interval = 1786830;

uint64_t deadline_from_now() {
    uint64_t clock = cyc_ppu.io_decay_clock;
    return clock > UINT64_MAX - decay_interval ? UINT64_MAX : clock + decay_interval;
}

// A byte driven through the port restarts the decay of all eight bits.
void latch_byte(uint8_t value) {
    auto& p = cyc_ppu;
    p.io_bus = value;
    uint64_t due = deadline_from_now();
    for (uint64_t& d : p.io_decay_deadline) d = due;
    p.io_decay_next = due;
}

// $2002 drives bits 5-7 only; bits 0-4 keep their own deadlines.
void latch_status(uint8_t value) {
    auto& p = cyc_ppu;
    p.io_bus = value;
    uint64_t due = deadline_from_now();
    uint64_t next = due;
    for (int i = 0; i < 5; i++) {
        uint64_t d = p.io_decay_deadline[i];
        if (d > p.io_decay_clock && d < next) next = d;
    }
    for (int i = 5; i < 8; i++) p.io_decay_deadline[i] = due;
    p.io_decay_next = next;
}

// ---- writes; `stale` is the CPU data bus of the previous cycle ----

void write_ctrl(uint8_t value, uint8_t stale) {
    auto& p = cyc_ppu;
    // The nametable bits reach t before the rest of the register settles.
    p.t = uint16_t((p.t & 0x73FF) | ((stale & 3) << 10));
    cyc_clock_catch_up(2);
    p.nmi_enable = value >> 7;
    p.inc32 = (value >> 2) & 1;
    p.sprite_table = (value >> 3) & 1;
    p.bg_table = (value >> 4) & 1;
    p.sprite16 = (value >> 5) & 1;
    p.t = uint16_t((p.t & 0x73FF) | ((value & 3) << 10));
}

void write_mask(uint8_t value, uint8_t stale) {
    static constexpr uint8_t show_delay[4] = {2, 2, 3, 2};
    static constexpr uint8_t oam_delay[4] = {2, 3, 3, 2};
    auto& p = cyc_ppu;
    unsigned align = cyc_hw.align & 3;
    bool rendering = cyc_ppu_rendering();
    bool in_frame = p.scanline <= 240 || p.scanline == 261;
    p.w2001_delay = show_delay[align];
    p.w2001_oam_delay = oam_delay[align];
    p.w2001_was_rendering = rendering;
    // The OAM corruption follows the written show bits at once: a disable
    // leaves the row alone until rendering is switched on again, whatever
    // the delay before the show bits themselves change.
    p.instant_bg = (value >> 3) & 1;
    p.instant_spr = (value >> 4) & 1;
    bool shows = value & 0x18;
    if (rendering && !shows && in_frame) {
        p.oamc_disabled_now = 1;
        if ((p.dot & 6) == 0 && p.dot <= 250 && (p.v & 0x3C00) == 0x3C00) p.palc_disabled = 1;
    }
    if (!rendering && shows && (align == 1 || align == 2) && in_frame && p.oamc_pending)
        p.oamc_reenabled = 1;
    if (align == 0 || align == 3) {
        p.greyscale = stale & 1;
        p.emphasis = uint8_t((p.emphasis & 3) | ((stale >> 7) << 2));
    }
    p.emphasis = uint8_t((p.emphasis & 4) | ((value >> 5) & 3));
    p.w2001_emph_delay = 2;
    p.w2001_value = value;
}

void write_nothing(uint8_t, uint8_t) {}

void write_oam_addr(uint8_t value, uint8_t) { cyc_ppu.oam_addr = value; }

void write_oam_data(uint8_t value, uint8_t) {
    auto& p = cyc_ppu;
    if (cyc_ppu_rendering() && cyc_ppu_render_line(p.scanline)) {
        p.oam_addr = uint8_t((p.oam_addr & 0xFC) + 4);
        return;
    }
    // Attribute bytes have no bits 2-4.
    p.oam[p.oam_addr] = (p.oam_addr & 3) == 2 ? value & 0xE3 : value;
    p.oam_addr++;
}

// The $2005 half of the shared toggle, with byte d.
void apply_scroll(uint8_t d) {
    auto& p = cyc_ppu;
    if (p.addr_latch) {
        p.t = uint16_t((p.t & 0x0C1F) | ((d & 0xF8) << 2) | ((d & 7) << 12));
    } else {
        p.fine_x = d & 7;
        p.t = uint16_t((p.t & 0x7FE0) | (d >> 3));
    }
}

void write_scroll(uint8_t value, uint8_t stale) {
    auto& p = cyc_ppu;
    p.w2005_delay = cyc_hw.align == 2 ? 2 : 1;
    p.w2005_value = value;
    apply_scroll(stale);
}

void write_addr(uint8_t value, uint8_t) {
    auto& p = cyc_ppu;
    if (!p.addr_latch) {
        p.t = uint16_t(((value & 0x3F) << 8) | (p.t & 0x00FF));
        p.addr_latch = 1;
        return;
    }
    p.t = uint16_t((p.t & 0x7F00) | value);
    p.w2006_value = p.t;
    p.w2006_old_v = p.v;
    p.w2006_delay = cyc_hw.align == 2 ? 5 : 4;
    p.addr_latch = 0;
}

void write_data(uint8_t value, uint8_t) {
    cyc_ppu.write_data = value;
    cyc_clock_catch_up(7);
    cyc_ppu.wr_sr = 1;
    cyc_ppu_bus_idle = 0;
}

using write_fn = void (*)(uint8_t value, uint8_t stale);
constexpr write_fn writes[8] = {write_ctrl,     write_mask,     write_nothing, write_oam_addr,
                                write_oam_data, write_scroll,   write_addr,    write_data};

// ---- reads ----

uint8_t read_latch() { return cyc_ppu.io_bus; }

uint8_t read_status() {
    auto& p = cyc_ppu;
    uint8_t vblank = p.vblank & 1;
    p.read2002 = 1;
    cyc_clock_catch_up(7);
    if (cyc_ppu_lagging) cyc_ppu_sync();
    uint8_t r = uint8_t(vblank << 7 | (p.s0hit_late & 1) << 6 | (p.overflow_late & 1) << 5 |
                        (p.io_bus & 0x1F));
    p.addr_latch = 0;
    latch_status(r);
    return r;
}

uint8_t read_oam_data() {
    auto& p = cyc_ppu;
    cyc_clock_catch_up(7);
    uint8_t r = p.scanline < 240 && cyc_ppu_rendering() ? p.oam_latch : p.oam[p.oam_addr];
    latch_byte(r);
    return r;
}

uint8_t read_data() {
    auto& p = cyc_ppu;
    cyc_cart_ppudata_read();
    uint8_t r = p.read_buffer;
    if ((p.vbus & 0x3F00) == 0x3F00)
        r = uint8_t((p.io_bus & 0xC0) |
                    (p.palette_ram[cyc_ppu_palette_slot(p.v)] & (p.greyscale ? 0x30 : 0x3F)));
    latch_byte(r);
    cyc_clock_catch_up(7);
    p.rd_sr = 1;
    cyc_ppu_bus_idle = 0;
    return r;
}

using read_fn = uint8_t (*)();
constexpr read_fn reads[8] = {read_latch,    read_latch, read_status, read_latch,
                              read_oam_data, read_latch, read_latch,  read_data};

// An OAM data write while the PPU lags on the lines after the picture, and
// its owed half-steps end there: none of them reads OAM, or the latch but
// for its decay. The write is made at once, the decay clock set as the
// half-steps will have counted it at the write (with the old byte on the
// latch) less what they will count (with the new one); no deadline may fall
// due in between. False where the write must wait for the PPU.
bool write_oam_data_ahead(uint8_t value) {
    auto& p = cyc_ppu;
    uint32_t dots = cyc_ppu_owed_dots();
    if (p.scanline < 240 || p.dot > 340 || p.scanline + (p.dot + dots) / 341 > 259 ||
        cyc_ppu_current_path() == CYC_PPU_FULL)
        return false;
    uint64_t counted = p.io_bus ? dots : 0;
    if (counted && p.io_decay_next - p.io_decay_clock - 1 < counted) return false;
    p.io_decay_clock += counted;
    latch_byte(value);
    write_oam_data(value, 0);
    if (value) p.io_decay_clock -= dots;
    return true;
}

}  // namespace

// A register access catches the PPU up and keeps it in step with the clock
// until the access is over: its catch-up ticks run the half-steps at once.
// An OAM data write (the OAM DMA makes 256 a frame) pulls no ticks ahead and
// changes nothing the half-steps' path or the lag's bounds look at: the PPU
// lags on.
void cyc_ppu_cpu_write(uint16_t address, uint8_t value) {
    if ((address & 7) == 4 && cyc_ppu_lagging) {
        if (write_oam_data_ahead(value)) return;
        cyc_ppu_sync();
        latch_byte(value);
        write_oam_data(value, 0);
        return;
    }
    bool lagging = cyc_ppu_pause_lag();
    cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    uint8_t stale = cyc_hw.data_bus;
    latch_byte(value);
    writes[address & 7](value, stale);
    cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    if (lagging) cyc_ppu_resume_lag();
}

// A $2002 read while the PPU lags and the vertical-blank flag is clear
// leaves the PPU lagging: its catch-up's half-steps are owed and then run as
// whole dots where they can. The read clears a flag that is clear, so the
// NMI input sees nothing new before they run. Where the owed half-steps and
// the catch-up's (at most four) end short of the flag's rise, the flag is
// clear at the read if the record's is, and the record need not catch up
// before the read: its owed half-steps find the read pending, as the
// catch-up's first would, and clear a clear flag.
//
// A poll loop's read may be made some turns later (poll.h).
//
// Only a $2007 read sets off anything the half-steps' choice of path looks
// at (the read chain); the other reads leave the choice standing.
uint8_t cyc_ppu_cpu_read(uint16_t address) {
    // (Not for a board that follows A12: the catch-up's half-steps would be
    // owed at cycle counts the lag cannot tell afterwards.)
    if ((address & 7) == 2 && cyc_ppu_lagging && !cyc_ppu_lag_a12) {
        if (cyc_ppu_owed + 4 >= cyc_ppu_calm) cyc_ppu_sync();
        if (!cyc_ppu.vblank) {
            cyc_ppu_poll_shift(address);
            return read_status();
        }
    }
    bool lagging = cyc_ppu_pause_lag();
    bool data = (address & 7) == 7;
    if (data) cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    uint8_t r = reads[address & 7]();
    if (data) cyc_ppu_quiet = CYC_PPU_UNDECIDED;
    if (lagging) cyc_ppu_resume_lag();
    return r;
}

void cyc_ppu_leave_fast_path() {
    cyc_ppu_bus_idle = 0;
    cyc_ppu_quiet = CYC_PPU_UNDECIDED;
}

bool cyc_ppu_is_quiet() {
    const auto& p = cyc_ppu;
    unsigned busy = p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg |
                    p.instant_spr | p.skipped_dot | p.w2001_delay | p.w2001_oam_delay |
                    p.w2001_emph_delay | p.w2005_delay | p.w2006_delay | p.oamc_disabled |
                    p.oamc_disabled_now | p.palc_disabled | p.palc_v_left | p.commit;
    unsigned chains = p.rd_sr | p.wr_sr | p.rl[0] | p.rl[2] | p.rl[4] | p.wl[0] | p.wl[2] |
                      p.wl[4] | p.pd_rb | p.rd_ale | p.wr_ale | p.db_par | p.tstep_latch;
    return !busy && !chains && p.rl[1] && p.rl[3] && p.wl[1] && p.wl[3];
}

bool cyc_ppu_port_at_rest() {
    const auto& p = cyc_ppu;
    unsigned pending = p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay | p.w2005_delay |
                       p.w2006_delay | p.copy_v | p.oamc_disabled | p.oamc_disabled_now |
                       p.oamc_pending | p.palc_disabled | p.palc_v_left;
    return cyc_ppu_bus_idle && !pending;
}

// ---- the port's share of the half-steps ----

void cyc_ppu_countdown_2005() {
    auto& p = cyc_ppu;
    if (!p.w2005_delay || --p.w2005_delay) return;
    apply_scroll(p.w2005_value);
    p.addr_latch ^= 1;
}

void cyc_ppu_countdown_2006() {
    auto& p = cyc_ppu;
    if (!p.w2006_delay || --p.w2006_delay) return;
    p.copy_v = 1;
    uint16_t old = p.v;
    p.v = p.vbus = p.t;
    // v leaving the palette during a visible line corrupts the palette
    // (at alignment 2, at the next pixel).
    if ((old & 0x3F00) == 0x3F00 && (p.t & 0x3F00) != 0x3F00 && (old & 0x0F) && p.dot < 257 &&
        p.scanline < 240)
        p.palc_v_left = 1;
}

void cyc_ppu_countdowns_2001() {
    auto& p = cyc_ppu;
    uint8_t value = p.w2001_value;
    if (p.w2001_delay && !--p.w2001_delay) {
        p.show_bg8 = (value >> 1) & 1;
        p.show_spr8 = (value >> 2) & 1;
        p.show_bg = p.instant_bg = (value >> 3) & 1;
        p.show_spr = p.instant_spr = (value >> 4) & 1;
    }
    if (p.w2001_oam_delay && !--p.w2001_oam_delay) {
        if (p.w2001_was_rendering && !(value & 0x18) &&
            (p.scanline < 240 || p.scanline == 261) && !p.oamc_pending)
            p.oamc_disabled = 1;
    }
    if (p.w2001_emph_delay && !--p.w2001_emph_delay) {
        p.greyscale = value & 1;
        p.emphasis = value >> 5;
    }
}

// Strobes of the first half-step, and the chains' first-half stages.
void cyc_ppu_chains_first() {
    auto& p = cyc_ppu;
    if (cyc_ppu_bus_idle) {
        cyc_ppu_strobes_at_rest();
        return;
    }
    bool fetching = !p.blnk_latch;
    bool even = !(p.dot & 1);
    p.rl[0] = p.rd_sr != 0;
    p.rl[2] = !p.rl[1];
    p.rl[4] = !p.rl[3];
    p.pd_rb = p.rl[4] && !p.rl[2];
    p.rd_ale = p.rl[2] && !p.rl[4];
    p.rd = (fetching && even) || p.pd_rb;
    cyc_cart_ppu_fetch_done(p.rd);
    p.wl[0] = p.wr_sr != 0;
    p.wl[2] = !p.wl[1];
    p.wl[4] = !p.wl[3];
    p.wr_ale = p.wl[2] && !p.wl[4];
    p.tstep_latch = p.db_par;
    p.ale = (fetching && !even) || p.rd_ale || p.wr_ale;
    if ((p.rd_ale || p.wr_ale) && !p.rd) {
        p.vbus = p.v;
        p.octal_latch = uint8_t(p.v);
    }
}

void cyc_ppu_read_buffer_load() {
    auto& p = cyc_ppu;
    if (!p.pd_rb) return;
    p.read_buffer = cyc_ppu_bus_access();
    if (p.ale) p.octal_latch = uint8_t(p.vbus);
}

void cyc_ppu_chains_second() {
    auto& p = cyc_ppu;
    if (cyc_ppu_bus_idle) {
        p.ale = 0;
        p.wr = 0;
        return;
    }
    if (p.pd_rb || p.tstep_latch) {
        uint16_t v;
        if (p.blnk_latch) v = uint16_t(p.v + (p.inc32 ? 32 : 1));
        else if (p.copy_v) v = p.w2006_value & p.w2006_old_v;
        else v = cyc_ppu_vertical_increment(p.v);
        p.v = v & 0x7FFF;
    }
    p.ale = p.rd_ale || p.wr_ale;
    cyc_ppu_read_buffer_load();
    p.rl[1] = !p.rl[0];
    p.rl[3] = !p.rl[2];
    // The address phase acknowledges the request the chain has taken. A
    // request made since (a read of $2007 in the very next CPU cycle) is
    // kept and starts a read of its own, whatever half-step it came after:
    // consecutive reads each load the buffer and step v at every alignment.
    if (p.rl[2] && p.rl[0]) p.rd_sr = 0;
    p.wl[1] = !p.wl[0];
    p.wl[3] = !p.wl[2];
    if (p.wl[2]) p.wr_sr = 0;
    p.db_par = p.wl[2] && !p.wl[0];
    p.wr = p.db_par && !p.pal_enable;
    if (p.db_par) cyc_ppu_bus_write(p.write_data);
    bool stirring = p.rd_sr | p.rl[0] | p.rl[2] | p.rl[4] | p.wl[0] | p.wl[2] | p.wl[4] | p.wr_sr |
                    p.pd_rb | p.rd_ale | p.wr_ale | p.db_par | p.tstep_latch;
    cyc_ppu_bus_idle = p.rl[1] && p.rl[3] && p.wl[1] && p.wl[3] && !stirring;
}

void cyc_ppu_decay_due() {
    auto& p = cyc_ppu;
    uint64_t now = p.io_decay_clock, next = UINT64_MAX;
    for (int i = 0; i < 8; i++) {
        uint64_t d = p.io_decay_deadline[i];
        if (d == now) p.io_bus &= uint8_t(~(1u << i));
        else if (d > now && d < next) next = d;
    }
    p.io_decay_next = next;
}
