/*
 * Carries out what mods do to the machine: memory and register access, and calls into the game's
 * 6502 code. Opening a scope captures the machine and silences the ring, tracing and hooks; calls
 * then run on the live state until cyc_mod_isolate_end restores the capture. A committed call
 * opens its own scope, copies both memories before closing it, then stores only the changed bytes
 * again. The open flag, the reusable snapshot and the counters live in scope and calls.
 */
#include "mod_api.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../cart/cart.h"
#include "../cpu/cpu.h"
#include "../cpu/cpu_cycle.h"
#include "../diag/ring.h"
#include "../diag/trace.h"
#include "../machine/bus.h"
#include "../machine/clock.h"
#include "../machine/machine.h"
#include "frame.h"
#include "hooks.h"
#include "snapshot.h"

namespace {

constexpr uint16_t RETURN_PC = 0x5FFF;  // the pushed return address is $5FFE
constexpr int MAX_ROUTINES = 64;
// Indexed by the result of cyc_run_until_return, so the order must match its codes; only 0 counts
// as success.
constexpr const char* const END_NAMES[] = {"returned", "budget", "stack", "jam"};

struct call_stat {
    uint16_t routine;
    uint32_t calls;
    uint32_t cycles;  // wrapping
};

struct scope_t {
    uint8_t open;
    // Kept after the scope closes: cyc_mod_call_commit still reads it then, and the next scope
    // reuses it.
    cyc_snapshot* snapshot;
    uint8_t trace_enabled;
};

struct calls_t {
    uint64_t budget = 2000000;
    cyc_mod_call_counters counters;
    call_stat frame[MAX_ROUTINES];  // this frame's routines, in order of first call
    int frame_count;
    uint16_t reported[MAX_ROUTINES];  // routines whose failure was printed
    int reported_count;
};

scope_t scope;
calls_t calls;

// A store the RAM views must hear of before it lands.
void watched_store(uint32_t watch_index, uint8_t& cell, uint8_t value) {
    if (cyc_watch_flags[watch_index] && cell != value) cyc_store_watch(watch_index, value);
    cell = value;
}

// A, X, Y and the flags; S and the PC are the caller's.
void load_values(const cyc_mod_regs& r) {
    auto& c = cyc_cpu;
    c.a = r.a;
    c.x = r.x;
    c.y = r.y;
    cyc_cpu_unpack_p(r.p);
}

// The return address $5FFE, pushed as JSR would but without bus cycles.
void push_return(uint8_t s) {
    cyc_hw.ram[0x100 + s] = RETURN_PC >> 8;
    // RTS pulls the low byte first, so it lies below the high one. The cast wraps inside page one:
    // with s = 0 it lands at $01FF.
    cyc_hw.ram[0x100 + uint8_t(s - 1)] = uint8_t(RETURN_PC - 1);
    cyc_cpu.s = uint8_t(s - 2);
}

void count_routine(uint16_t routine, uint64_t cycles) {
    for (int i = 0; i < calls.frame_count; i++) {
        call_stat& st = calls.frame[i];
        if (st.routine != routine) continue;
        st.calls++;
        st.cycles += uint32_t(cycles);
        return;
    }
    // With the table full, a further routine gets no entry this frame; the totals in
    // calls.counters still include it.
    if (calls.frame_count < MAX_ROUTINES) calls.frame[calls.frame_count++] = {routine, 1, uint32_t(cycles)};
}

// The first failure of each routine is told (up to 64 routines).
bool first_failure(uint16_t routine) {
    uint16_t* end = calls.reported + calls.reported_count;
    if (std::find(calls.reported, end, routine) != end) return false;
    if (calls.reported_count < MAX_ROUTINES) calls.reported[calls.reported_count++] = routine;
    return true;
}

void report_failure(uint16_t routine, int end, uint64_t cycles) {
    calls.counters.failures++;
    // The event field has 32 bits, so a longer count is clamped rather than wrapped. The caller
    // must have unmuted the ring.
    cyc_ring_record_ex(CYC_EV_MOD_FAIL, routine, uint32_t(end), uint32_t(std::min<uint64_t>(cycles, UINT32_MAX)));
    if (first_failure(routine))
        std::fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %llu cycles, pc $%04X)\n",
                     routine, END_NAMES[end], (unsigned long long)cycles, cyc_cpu.pc);
}

// The bytes of one memory that a committed call changed, stored into the
// machine as it was before the call; watch_base < 0: the memory has no
// store watch.
void commit_bytes(const std::vector<uint8_t>& after, const uint8_t* before, uint8_t* live, int32_t watch_base) {
    for (size_t i = 0; i < after.size(); i++) {
        // The live memory is back in its earlier state here, so an equal byte needs no store.
        if (after[i] == before[i]) continue;
        if (watch_base < 0) live[i] = after[i];
        else watched_store(uint32_t(watch_base) + uint32_t(i), live[i], after[i]);
    }
}

}  // namespace

uint8_t cyc_mod_read(uint16_t address) {
    uint8_t value = 0;
    return cyc_peek(address, &value) ? value : 0;
}

bool cyc_mod_read_checked(uint16_t address, uint8_t* value) { return cyc_peek(address, value); }

bool cyc_mod_write(uint16_t address, uint8_t value) {
    auto& c = cyc_cart;
    if (address < 0x2000) {
        uint32_t i = address & 0x7FF;
        watched_store(i, cyc_hw.ram[i], value);
        return true;
    }
    if (c.is_fds) {
        if (address < 0x6000 || address >= cyc_board_active.wram_end) return false;
        // PRG RAM follows the 2 KB of CPU RAM in the watch index, so $6000 is index $800.
        uint32_t offset = address - 0x6000u;
        watched_store(0x800 + offset, c.prg_ram[offset], value);
        return true;
    }
    if (address < 0x6000 || address >= 0x8000 || !c.has_wram || c.wram_size == 0) return false;
    // Small work RAM repeats across the window: with wram_size $800 and offset 0, $6805 gives $805
    // % $800 = 5, the same byte as $6005.
    c.prg_ram[((address & 0x1FFFu) + c.wram_offset) % c.wram_size] = value;
    return true;
}

void cyc_mod_get_regs(cyc_mod_regs* out) {
    const auto& c = cyc_cpu;
    *out = {c.a, c.x, c.y, c.s, cyc_cpu_pack_p(0), 0, c.pc};
}

void cyc_mod_set_regs(const cyc_mod_regs* in) {
    load_values(*in);
    cyc_cpu.s = in->s;
}

bool cyc_mod_isolate_begin() {
    if (scope.open) {
        std::fputs("[cyc mod] isolated scopes do not nest\n", stderr);
        return false;
    }
    if (!scope.snapshot || !cyc_snapshot_fits(scope.snapshot)) {
        cyc_snapshot_free(scope.snapshot);
        scope.snapshot = cyc_snapshot_alloc();
        if (!scope.snapshot) {
            std::fputs("[cyc mod] out of memory for the machine snapshot\n", stderr);
            return false;
        }
    }
    // Captured before the flags below are cleared, so that ending the scope brings back the state
    // from before it.
    cyc_snapshot_capture(scope.snapshot);
    scope.open = 1;
    calls.counters.scopes++;
    cyc_isolated = 1;
    // With no plain cycles left, native units cannot count several cycles in one step and go
    // through the bus cycle functions.
    cyc_clock_plain = 0;
    auto& c = cyc_cpu;
    // A pending interrupt would be taken at the first opcode fetch, ahead of the routine.
    c.nmi_edge = c.nmi_pending = c.irq_pending = c.reset_pending = 0;
    cyc_hw.irq_line = 0;
    cyc_vblank_reached = cyc_frame_log_point = cyc_frame_done = 0;
    cyc_hooks_suspend(true);
    cyc_ring_muted = 1;
    scope.trace_enabled = cyc_trace_enabled;
    cyc_trace_enabled = 0;
    return true;
}

void cyc_mod_isolate_end() {
    if (!scope.open) return;
    cyc_isolated = 0;
    cyc_snapshot_restore(scope.snapshot);
    cyc_ring_muted = 0;
    cyc_trace_enabled = scope.trace_enabled;
    cyc_hooks_suspend(false);
    scope.open = 0;
}

bool cyc_mod_in_isolate() { return scope.open != 0; }

bool cyc_mod_call(uint16_t routine, cyc_mod_regs* regs) {
    if (!scope.open) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", routine);
        return false;
    }
    load_values(*regs);
    // Takes the caller's S: the run ends when S is back at regs->s, two above where this leaves
    // it.
    push_return(regs->s);
    cyc_cpu.pc = routine;
    // An earlier call in the same scope may have ended in a jam.
    cyc_cpu.jammed = 0;
    cyc_isolated_cycles = 0;
    cyc_isolated_budget = calls.budget;
    cyc_frame_done = 0;
    int end = cyc_run_until_return(RETURN_PC, regs->s);
    uint64_t cycles = cyc_isolated_cycles;
    cyc_frame_done = 0;
    // Filled in on failure too, with the registers where the run stopped.
    cyc_mod_get_regs(regs);
    calls.counters.calls++;
    calls.counters.cycles += cycles;
    // Unmuted just long enough for a failure event to reach the ring.
    cyc_ring_muted = 0;
    count_routine(routine, cycles);
    if (end != 0) report_failure(routine, end, cycles);
    cyc_ring_muted = 1;
    return end == 0;
}

bool cyc_mod_call_commit(uint16_t routine, cyc_mod_regs* regs) {
    if (scope.open) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n", routine);
        return false;
    }
    if (!cyc_mod_isolate_begin()) return false;
    cyc_device_writes = 0;
    // The call works on a copy, so *regs is untouched when nothing is committed.
    cyc_mod_regs result = *regs;
    bool ok = cyc_mod_call(routine, &result);
    if (ok && cyc_device_writes != 0) {
        std::fprintf(stderr, "[cyc mod] committed call to $%04X stored to %llu device register(s); not committed\n",
                     routine, (unsigned long long)cyc_device_writes);
        ok = false;
    }
    if (!ok) {
        cyc_mod_isolate_end();
        return false;
    }
    // The memories as the call left them; the snapshot keeps them as they
    // were before it, and ending the scope puts those back.
    size_t prg_size = 0;
    const uint8_t* prg_before = cyc_snapshot_prg_ram(scope.snapshot, &prg_size);
    // Both memories are copied now, because ending the scope overwrites them.
    std::vector<uint8_t> ram_after(cyc_hw.ram, cyc_hw.ram + sizeof cyc_hw.ram);
    std::vector<uint8_t> prg_after(cyc_cart.prg_ram, cyc_cart.prg_ram + prg_size);
    cyc_mod_isolate_end();
    commit_bytes(ram_after, cyc_snapshot_ram(scope.snapshot), cyc_hw.ram, 0);
    commit_bytes(prg_after, prg_before, cyc_cart.prg_ram, cyc_cart.is_fds ? 0x800 : -1);
    // The machine keeps its own S and PC from before the call; *regs receives the call's.
    load_values(result);
    *regs = result;
    return true;
}

void cyc_mod_set_call_budget(uint64_t cycles) { calls.budget = cycles ? cycles : 1; }

void cyc_mod_call_stats(cyc_mod_call_counters* out) { *out = calls.counters; }

void cyc_mod_flush_call_stats() {
    for (int i = 0; i < calls.frame_count; i++) {
        const call_stat& st = calls.frame[i];
        cyc_ring_record_ex(CYC_EV_MOD_CALL, st.routine, st.calls, st.cycles);
    }
    calls.frame_count = 0;
}
