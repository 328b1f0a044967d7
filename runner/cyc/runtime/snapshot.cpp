/*
 * Copies the machine's state into a heap record and puts it back, so that a call can run on the
 * live machine and be undone. Allocation measures the parts whose size can vary; capture and
 * restore then copy by those stored sizes without checking them, so cyc_snapshot_fits has to hold
 * before either runs. Global records are copied by assignment, while the sound core, the disk
 * drive and the view states go through their own save and load functions.
 */
#include "snapshot.h"

#include <cstring>
#include <memory>
#include <new>

#include "../apu/apu.h"
#include "../cart/cart.h"
#include "../cpu/cpu.h"
#include "../disk/disk_state.h"
#include "../machine/clock.h"
#include "../machine/machine.h"
#include "../ppu/ppu.h"
#include "views.h"

namespace {

using bytes = std::unique_ptr<uint8_t[]>;

// A zero size still gets one byte, so every part has a buffer.
bytes buffer(size_t size) { return bytes(new (std::nothrow) uint8_t[size ? size : 1]); }

// The RAM-view totals an isolated call may move.
struct view_totals {
    uint64_t cycles, entries, validated, rejected, invalidated, exits, ram_interpreted;
    uint8_t store_hit;
};

view_totals views_now() {
    const cyc_view_counters_t& k = cyc_view_counters;
    // Filled by position, so the order here must follow the declaration of view_totals.
    return {k.cycles, k.entries, k.validated, k.rejected, k.invalidated, k.exits, k.ram_interpreted, k.store_hit};
}

void views_set(const view_totals& t) {
    cyc_view_counters_t& k = cyc_view_counters;
    k.cycles = t.cycles;
    k.entries = t.entries;
    k.validated = t.validated;
    k.rejected = t.rejected;
    k.invalidated = t.invalidated;
    k.exits = t.exits;
    k.ram_interpreted = t.ram_interpreted;
    k.store_hit = t.store_hit;
}

struct frame_flags {
    uint8_t frame_done, frame_log_point, vblank_reached;
    uint32_t dma_stall_cycles;
};

size_t apu_size() {
    size_t size = 0;
    cyc_apu_state(&size);
    return size;
}

}  // namespace

struct cyc_snapshot {
    cyc_cpu_t cpu;
    cyc_hw_t hw;
    std::unique_ptr<cyc_cart_t> cart;
    bytes chr_ram;
    size_t chr_ram_size;
    cyc_ppu_t ppu;
    bytes apu;
    size_t apu_size;
    bytes vrc7;
    size_t vrc7_size;
    bytes drive;  // the disk drive's record (the tracks are not part of it)
    view_totals views;
    bytes view_states;
    size_t view_states_size;
    frame_flags flags;
};

cyc_snapshot* cyc_snapshot_alloc() {
    auto s = std::unique_ptr<cyc_snapshot>(new (std::nothrow) cyc_snapshot{});
    if (!s) return nullptr;
    cyc_chr_ram_region(&s->chr_ram_size);
    s->apu_size = apu_size();
    s->vrc7_size = cyc_vrc7_state_size();
    s->view_states_size = cyc_views_state_size();
    s->cart.reset(new (std::nothrow) cyc_cart_t);
    s->chr_ram = buffer(s->chr_ram_size);
    s->apu = buffer(s->apu_size);
    s->vrc7 = buffer(s->vrc7_size);
    s->view_states = buffer(s->view_states_size);
    s->drive = buffer(cyc_fds_snapshot_size());
    // Returning here destroys s, whose members free the parts that did get memory. On success
    // release() passes ownership to the caller, who ends it with cyc_snapshot_free.
    if (!s->cart || !s->chr_ram || !s->apu || !s->vrc7 || !s->view_states || !s->drive) return nullptr;
    return s.release();
}

void cyc_snapshot_free(cyc_snapshot* s) { delete s; }

bool cyc_snapshot_fits(const cyc_snapshot* s) {
    size_t chr = 0;
    cyc_chr_ram_region(&chr);
    return chr == s->chr_ram_size && apu_size() == s->apu_size && cyc_vrc7_state_size() == s->vrc7_size &&
           cyc_views_state_size() == s->view_states_size;
}

void cyc_snapshot_capture(cyc_snapshot* s) {
    cyc_ppu_check_in_step();
    s->cpu = cyc_cpu;
    s->hw = cyc_hw;
    *s->cart = cyc_cart;
    size_t size = 0;
    // Without a CHR RAM region there is nothing to copy. The length is the one stored at
    // allocation; size only satisfies the call.
    if (const uint8_t* chr = cyc_chr_ram_region(&size)) std::memcpy(s->chr_ram.get(), chr, s->chr_ram_size);
    s->ppu = cyc_ppu;
    std::memcpy(s->apu.get(), cyc_apu_state(&size), s->apu_size);
    if (s->vrc7_size) cyc_vrc7_state_save(s->vrc7.get());
    cyc_fds_snapshot_save(s->drive.get());
    s->views = views_now();
    cyc_views_state_save(s->view_states.get());
    s->flags = {cyc_frame_done, cyc_frame_log_point, cyc_vblank_reached, cyc_dma_stall_cycles};
}

void cyc_snapshot_restore(const cyc_snapshot* s) {
    cyc_cpu = s->cpu;
    cyc_hw = s->hw;
    cyc_cart = *s->cart;
    size_t size = 0;
    // The region is looked up again after the cartridge record is back, not remembered from the
    // capture.
    if (uint8_t* chr = cyc_chr_ram_region(&size)) std::memcpy(chr, s->chr_ram.get(), s->chr_ram_size);
    cyc_ppu = s->ppu;
    std::memcpy(cyc_apu_state(&size), s->apu.get(), s->apu_size);
    // Follows the copy, so that the APU wakes on the restored state and not on what the isolated
    // call left.
    cyc_apu_wake();
    if (s->vrc7_size) cyc_vrc7_state_load(s->vrc7.get());
    cyc_fds_snapshot_restore(s->drive.get());
    // This brings store_hit back too: cyc_views_run clears it before running a view, so an
    // isolated call made while a view runs could otherwise wipe that view's mark.
    views_set(s->views);
    cyc_views_state_load(s->view_states.get());
    cyc_frame_done = s->flags.frame_done;
    cyc_frame_log_point = s->flags.frame_log_point;
    cyc_vblank_reached = s->flags.vblank_reached;
    cyc_dma_stall_cycles = s->flags.dma_stall_cycles;
    cyc_ppu_leave_fast_path();
}

const uint8_t* cyc_snapshot_ram(const cyc_snapshot* s) { return s->hw.ram; }

const uint8_t* cyc_snapshot_prg_ram(const cyc_snapshot* s, size_t* size) {
    const cyc_cart_t& c = *s->cart;
    // The disk size comes from the live board: an end of $E000 less $6000 gives 32768. Otherwise
    // wram_size is capped at the array's size. The pointer leads into the snapshot and is not null
    // even when *size is 0.
    if (c.is_fds) *size = cyc_board_active.wram_end - 0x6000u;
    else *size = !c.has_wram ? 0 : c.wram_size < sizeof c.prg_ram ? c.wram_size : sizeof c.prg_ram;
    return c.prg_ram;
}
