#include "frame.h"

#include "../apu/apu.h"
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../cpu/cpu.h"
#include "../cpu/cpu_cycle.h"
#include "../disk/audio.h"
#include "../disk/hle.h"
#include "../disk/sides.h"
#include "../machine/machine.h"
#include "../ppu/ppu.h"
#include "capture.h"
#include "dispatch.h"
#include "hooks.h"
#include "mod_api.h"
#include "program_info.h"
#include "../diag/ring.h"
#include "views.h"

uint8_t cyc_native_mode = 1;
uint64_t native_cycles;
cyc_interp_totals cyc_interp_cycles;
uint32_t* cyc_miss_counts;
uint32_t* cyc_ram_starts;
uint8_t* cyc_ram_opcodes;
void (*cyc_frame_log_callback)();

namespace {

// Feedback for the translator: which ROM starts and which RAM code still
// ran on the interpreter.
void count_miss(uint16_t pc, bool rom, bool ram_code) {
    if (cyc_miss_counts && rom) {
        uint32_t index = cyc_miss_index(pc);
        if (index < cyc_miss_map_size()) cyc_miss_counts[index]++;
    } else if (cyc_ram_starts && ram_code) {
        cyc_ram_starts[pc]++;
        uint8_t op;
        if (cyc_ram_opcodes && cyc_peek(pc, &op))
            cyc_ram_opcodes[uint32_t(pc) * 32 + op / 8] |= uint8_t(1 << (op & 7));
    }
}

uint64_t& interp_total(uint16_t pc, bool rom) {
    auto& t = cyc_interp_cycles;
    if (pc <= 0x1FFF) return t.ram;
    if (rom) return t.rom;
    return pc < 0x6000 ? t.io : t.high;
}

void interpret(uint16_t pc) {
    bool rom = cyc_cart_prg_is_rom(pc);
    bool ram_code = pc < 0x2000 || (pc >= 0x6000 && !rom);
    count_miss(pc, rom, ram_code);
    if (ram_code) cyc_capture_insn(pc);
    uint64_t c0 = cyc_hw.cycles;
    cyc_cpu_interp_step();
    interp_total(pc, rom) += cyc_hw.cycles - c0;
}

// Runs native code or a view at the PC; false when neither covers it.
bool run_compiled(uint16_t pc) {
    uint64_t c0 = cyc_hw.cycles;
    if (cyc_native_covers(pc)) {
        cyc_native_run();
    } else {
        int view = cyc_views_find(pc);
        if (view < 0) return false;
        cyc_views_run(view);
        cyc_view_counters.cycles += cyc_hw.cycles - c0;
    }
    native_cycles += cyc_hw.cycles - c0;
    return true;
}

// Serves the hook site at the PC, or runs the next stretch of CPU work.
// (A program that declares no sites never looks at the flag: the count is
// a constant of the program.)
void instruction_start() {
    if (cyc_hook_site_count != 0 && cyc_hooks_armed) {
        cyc_hook_stop = 0;
        uint16_t pc = cyc_cpu.pc;
        if (cyc_hook_due(pc)) {
            {
                auto synced = cyc_machine_sync();  // the plugins see the machine as it stands
                cyc_hook_run(pc);
            }
            if (cyc_cpu.pc == pc) cyc_hook_last_pc = pc;
            return;
        }
    }
    cyc_step();
    cyc_hook_last_pc = -1;
}

// The frame-log line passed: true when the frame goes on to the vblank.
bool frame_log_point_continues() {
    if (cyc_frame_log_point != 1) return false;
    cyc_frame_log_point = 0;
    if (cyc_frame_log_callback) cyc_frame_log_callback();
    if (cyc_vblank_reached) return false;
    cyc_frame_done = 0;
    return true;
}

// The PPU may lag behind the clock while instructions run (ppu.h), and the
// APU leave its channels' work for later (apu.h); both are in step again
// when they stop.
void run_instructions() {
    cyc_ppu_start_lag();
    cyc_apu_start_deferring();
    do instruction_start();
    while (!cyc_frame_done);
    cyc_apu_stop_deferring();
    cyc_ppu_stop_lag();
}

void end_of_frame() {
    cyc_views_frame_stats();
    cyc_hooks_flush_stats();
    cyc_mod_flush_call_stats();
    if (cyc_fds_is_disk_program()) {
        cyc_fds_audio_flush_events();
        cyc_fds_hle_frame();
    }
    cyc_frame_counter++;
}

}  // namespace

void cyc_runner_reset() {
    cyc_cpu_power_on();
    cyc_views_reset();
}

void cyc_step() {
    if (cyc_cpu.jammed) {
        cyc_cpu_jam_cycle();
        return;
    }
    uint16_t pc = cyc_cpu.pc;
    if (cyc_native_mode == 1 && run_compiled(pc)) return;
    interpret(pc);
}

void cyc_run_frame() {
    cyc_vblank_reached = 0;
    cyc_frame_done = 0;
    if (cyc_cpu.reset_at_frame_start) cyc_cpu_start_reset();
    if (!(cyc_frame_done & 1)) run_instructions();
    while (frame_log_point_continues()) run_instructions();
    end_of_frame();
}

int cyc_run_until_return(uint16_t return_pc, uint8_t return_s) {
    const auto& c = cyc_cpu;
    for (;;) {
        if (c.pc == return_pc && c.s == return_s) return 0;
        if (cyc_frame_done) return 1;
        if (c.jammed) return 3;
        if (int8_t(uint8_t(c.s - return_s)) > 0) return 2;
        cyc_step();
    }
}

void cyc_regs_snapshot(cyc_regs* out) {
    const auto& c = cyc_cpu;
    *out = {c.pc, c.a, c.x, c.y, c.s, uint8_t(cyc_cpu_pack_p(0) & 0xCF), c.nmi_pending, c.irq_pending};
}

uint64_t cyc_miss_map_size() { return uint64_t(cyc_cart.prg_pages) * 32768; }

uint32_t cyc_miss_index(uint16_t pc) { return cyc_cart_prg_page(pc) << 15 | (pc & 0x7FFFu); }

void cyc_miss_index_split(uint32_t index, unsigned* page, uint16_t* address) {
    *page = index >> 15;
    *address = uint16_t((index & 0x7FFF) | 0x8000);
}
