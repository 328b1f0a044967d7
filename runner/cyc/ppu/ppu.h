// The picture unit: one record (also the "PPU " save-state section, saved as
// a raw image), three picture buffers and two fast-path flags outside it.
//
// The PPU advances in half-steps driven by the master clock: the first half
// of a dot at ticks with (t + align) & 3 == 0, the second at == 2. Register
// accesses happen between half-steps and may pull ticks ahead
// (cyc_clock_catch_up) so that the PPU sees them at the right moment.
//
// Invariants: v, t and the $2006 values are 15-bit; line 0-261, dot 0-340;
// palette entries are 6-bit. The full path (dot.cpp, sprites.cpp) is the
// reference. While rendering is off and no register effect is pending the
// half-steps take a quiet path, and while nothing the CPU port started is
// under way the full path leaves out the port's work; a lagging PPU catches
// up in runs of whole dots. Every fast path leaves exactly the state the
// reference would (fast_paths.h). Any register write, a $2007 read,
// cyc_ppu_leave_fast_path and power-on make the next half-step choose its
// path afresh. After replacing the record (a state load, a test setting
// fields) call cyc_ppu_leave_fast_path.
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../state/field.h"

struct cyc_ppu_t {
    uint16_t scanline;
    uint16_t dot;
    uint8_t odd_frame;
    uint8_t skipped_dot;
    uint8_t nmi_enable;
    uint8_t inc32;
    uint8_t sprite16;
    uint8_t sprite_table;
    uint8_t bg_table;
    uint8_t greyscale;
    uint8_t emphasis;
    uint8_t show_bg8;
    uint8_t show_spr8;
    uint8_t show_bg;
    uint8_t show_spr;
    uint8_t eval_bg;
    uint8_t eval_spr;
    uint8_t instant_bg;
    uint8_t instant_spr;
    uint8_t render_count;
    uint8_t w2001_value;
    uint8_t w2001_delay;
    uint8_t w2001_emph_delay;
    uint8_t w2001_oam_delay;
    uint8_t w2001_was_rendering;
    uint8_t w2005_value;
    uint8_t w2005_delay;
    uint8_t w2006_delay;
    uint8_t copy_v;
    uint8_t reserved0;
    uint16_t w2006_value;
    uint16_t w2006_old_v;
    uint16_t v;
    uint16_t t;
    uint8_t fine_x;
    uint8_t addr_latch;
    uint8_t vblank;
    uint8_t s0hit;
    uint8_t s0hit_late;
    uint8_t s0hit_pending1;
    uint8_t s0hit_pending2;
    uint8_t can_s0hit;
    uint8_t overflow;
    uint8_t overflow_late;
    uint8_t vset;
    uint8_t vset_latch1;
    uint8_t vset_latch2;
    uint8_t vblank_pending;
    uint8_t read2002;
    uint8_t io_bus;
    uint64_t io_decay_clock;
    uint64_t io_decay_deadline[8];
    uint64_t io_decay_next;
    uint8_t read_buffer;
    uint8_t oam_addr;
    uint16_t vbus;
    uint8_t octal_latch;
    uint8_t ale;
    uint8_t rd;
    uint8_t wr;
    uint8_t rd_sr;
    uint8_t wr_sr;
    uint8_t rl[5];
    uint8_t wl[5];
    uint8_t pd_rb;
    uint8_t rd_ale;
    uint8_t wr_ale;
    uint8_t db_par;
    uint8_t tstep_latch;
    uint8_t blnk_latch;
    uint8_t pal_enable;
    uint8_t write_data;
    uint16_t par_chr;
    uint8_t fetch_data;
    uint8_t commit;
    uint8_t lo_plane;
    uint8_t hi_plane;
    uint8_t attribute;
    uint8_t attr_latch;
    uint16_t bg_lo;
    uint16_t bg_hi;
    uint16_t attr_lo;
    uint16_t attr_hi;
    uint8_t oam2[32];
    uint8_t oam2_addr;
    uint8_t oam2_full;
    uint8_t oam2_reset;
    uint8_t eval_tick;
    uint8_t eval_wrapped;
    uint8_t eval_nine;
    uint8_t eval_odd_corrupt;
    uint8_t reserved1;
    uint16_t sprite_row;
    uint8_t oam_buffer_in;
    uint8_t oam_buffer;
    uint8_t oam_latch;
    uint8_t spr_lo[8];
    uint8_t spr_hi[8];
    uint8_t spr_attr[8];
    uint8_t spr_x[8];
    uint8_t load_tile;
    uint8_t load_attr;
    uint8_t next_has_s0;
    uint8_t cur_has_s0;
    uint8_t oamc_disabled;
    uint8_t oamc_disabled_now;
    uint8_t oamc_pending;
    uint8_t oamc_index;
    uint8_t oamc_reenabled;
    uint8_t palc_disabled;
    uint8_t palc_v_left;
    uint8_t color[4];
    uint8_t oam[256];
    uint8_t palette_ram[32];
    uint8_t ciram[4096];
};
static_assert(sizeof(cyc_ppu_t) == 4656, "PPU save-state section is 4656 bytes");
static_assert(offsetof(cyc_ppu_t, io_decay_clock) == 56);
static_assert(offsetof(cyc_ppu_t, read_buffer) == 136);
static_assert(offsetof(cyc_ppu_t, oam2) == 180);
static_assert(offsetof(cyc_ppu_t, sprite_row) == 220);
static_assert(offsetof(cyc_ppu_t, color) == 268);
static_assert(offsetof(cyc_ppu_t, ciram) == 560);

extern cyc_ppu_t cyc_ppu;

// True when a saved record may replace the running one: its line and dot lie
// in their ranges (they index the picture buffers and the dot tables).
bool cyc_ppu_state_check(const cyc_ppu_t& saved);
// The path the half-steps take, chosen afresh when undecided.
enum cyc_ppu_path : uint8_t {
    CYC_PPU_UNDECIDED = 0,
    CYC_PPU_QUIET = 1,    // rendering off and nothing pending
    CYC_PPU_FULL = 2,     // the reference
    CYC_PPU_AT_REST = 3,  // the reference, with nothing the CPU port started still under way
};
extern cyc_ppu_path cyc_ppu_quiet;  // the path selector
extern uint8_t cyc_ppu_bus_idle;    // both $2007 chains at rest
// Nonzero: every half-step on the reference path, in step with the clock:
// what the fast paths are compared with.
extern uint8_t cyc_ppu_force_full;

// The record's dump and hash rows ("ppu." lines), in offset order.
extern const cyc_field cyc_ppu_fields[];
extern const int cyc_ppu_field_count;

constexpr int CYC_PIC_W = 256;
constexpr int CYC_PIC_H = 240;
extern uint16_t cyc_pic_index[CYC_PIC_W * CYC_PIC_H];
extern uint8_t cyc_pic_lines[CYC_PIC_H][6];
extern uint8_t cyc_pic_bg[CYC_PIC_W * CYC_PIC_H];

// The lagging PPU (lag.cpp). Inside the frame loop, on a board that never
// looks at the PPU's bus or can follow it late (cart.h), the clock may only
// count the half-steps it owes (cyc_ppu_owed) and the PPU runs them later
// (cyc_ppu_sync): at its own register accesses, before a cartridge register
// access, when an owed half-step could change the NMI input, the frame
// flags or the board's IRQ, when the frame loop stops, and whenever code
// outside the machine is about to look (cyc_machine_sync, clock.h). While lagging, the record is behind the
// clock; Debug builds check that nobody reads it then.
extern uint8_t cyc_ppu_lagging;  // the clock is counting instead of stepping
extern uint32_t cyc_ppu_owed;    // half-steps the PPU is behind the clock
extern uint32_t cyc_ppu_calm;    // owed half-steps that may run before anything outside could tell
// The owed count when the clock's cycle count last moved on (the clock
// notes it while the PPU lags): for a board that follows A12 the owed
// half-steps before it saw earlier cycle counts.
extern uint32_t cyc_ppu_owed_at_cycle;
extern uint8_t cyc_ppu_lag_a12;  // the board follows A12 through the lag (cart.h)
// The tile loaded for each fetch slot (0-7) on the line under way: with
// 16-pixel sprites it picks the pattern table, which a board that follows
// A12 is told of after a run.
extern uint8_t cyc_ppu_slot_tiles[8];
inline void cyc_ppu_note_slot_tile(unsigned slot, uint8_t tile) { cyc_ppu_slot_tiles[slot] = tile; }
void cyc_ppu_sync();
// Syncs when the owed half-steps could reach a change the clock or the frame
// loop looks at (the vertical-blank flag, the frame flags).
inline void cyc_ppu_sync_if_due() {
    if (cyc_ppu_owed >= cyc_ppu_calm) cyc_ppu_sync();
}
// The board and cyc_ppu_force_full allow the lag: no board looks at the
// PPU's bus but one that only records the address for now.
bool cyc_ppu_lag_allowed();
void cyc_ppu_start_lag();   // no effect when the lag is not allowed
void cyc_ppu_stop_lag();    // syncs
// After a cartridge register write while lagging (and in step): the board
// may now forbid the lag, or bring its IRQ nearer.
void cyc_ppu_lag_board_changed();
// The dots the owed half-steps enter (their first half-steps).
uint32_t cyc_ppu_owed_dots();
// For cyc_machine_sync and the PPU's own register port: stops the lag (and
// syncs) and tells whether it was on; resume after a pause that found it on.
bool cyc_ppu_pause_lag();
void cyc_ppu_resume_lag();
// The record stands at the clock: whoever reads the PPU's state from
// outside checks it in Debug builds.
inline void cyc_ppu_check_in_step() {
    assert(cyc_ppu_owed == 0 && "the PPU is read while it lags: call cyc_machine_sync first");
}

void cyc_ppu_power_on();
void cyc_ppu_half_dot_first();
void cyc_ppu_half_dot_second();
uint8_t cyc_ppu_cpu_read(uint16_t address);
void cyc_ppu_cpu_write(uint16_t address, uint8_t value);
void cyc_ppu_leave_fast_path();
// CIRAM page ($000-$C00) of a nametable address by four-screen or the
// mirroring, for boards that do not drive CIRAM A10 themselves.
unsigned cyc_ppu_mirrored_page(uint16_t address);
// ... and where the board drives CIRAM A10, by the board.
unsigned cyc_ppu_nametable_page(uint16_t address);
bool cyc_ppu_is_quiet();
uint64_t cyc_ppu_hash(uint64_t seed);
void cyc_ppu_dump(FILE* file);
