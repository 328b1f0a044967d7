/*
 * Loads an assembled program, runs it for a number of frames and copies the machine's globals into
 * an outcome that can outlive the next run. The totals are process-wide, so start_program zeroes
 * them before power-on and run_program reads them before anything else starts. run_both_ways
 * depends on this to compare a native run with an interpreted one.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cyc/cart/cart.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/runtime/frame.h"
#include "support/testroms.h"

namespace cyc_test {

bool start_program(const std::string& name, int align) {
    std::vector<uint8_t> bytes = read_file(program(name));
    if (!cyc_cart_load_ines(bytes.data(), bytes.size())) return false;
    native_cycles = 0;
    cyc_interp_cycles = {};
    cyc_trace_hash = 0;
    cyc_trace_cycle_count = 0;
    cyc_power_on(align);
    cyc_runner_reset();
    return true;
}

void run_frames(int count) {
    for (int i = 0; i < count; i++) cyc_run_frame();
}

program_outcome run_program(const std::string& name, bool native, int frames, bool traced) {
    program_outcome r{};
    if (!start_program(name)) ADD_FAILURE() << "cannot load " << name;
    // The mode and trace switches are set after start_program and before the first frame, which is
    // the one that runs the reset sequence.
    cyc_native_mode = native;
    cyc_trace_enabled = traced;
    run_frames(frames);
    // Tracing goes off again so that later tests in this process start untraced.
    cyc_trace_enabled = 0;
    r.hash = cyc_trace_hash;
    r.traced = cyc_trace_cycle_count;
    r.cycles = cyc_hw.cycles;
    std::memcpy(r.ram.data(), cyc_hw.ram, r.ram.size());
    r.native = native_cycles;
    r.interpreted_rom = cyc_interp_cycles.rom;
    r.jammed = cyc_cpu.jammed;
    r.pc = cyc_cpu.pc;
    return r;
}

program_outcome run_both_ways(const std::string& name, int frames) {
    program_outcome native = run_program(name, true, frames);
    program_outcome interpreted = run_program(name, false, frames);
    EXPECT_TRUE(native.jammed);
    EXPECT_EQ(interpreted.hash, native.hash);
    EXPECT_EQ(interpreted.cycles, native.cycles);
    EXPECT_TRUE(interpreted.ram == native.ram);
    // These counts prove that the two runs took different paths; without them, two interpreted
    // runs would agree and pass.
    EXPECT_EQ(0u, interpreted.native);
    EXPECT_GT(native.native, 0u);
    EXPECT_EQ(0u, native.interpreted_rom) << "every instruction in ROM ran natively";
    return native;
}

std::vector<cyc_event> ring_records(unsigned kind) {
    std::vector<cyc_event> out;
    cyc_event e;
    // The index runs from the oldest record held until cyc_ring_get refuses one, so an empty ring
    // gives an empty list.
    for (uint64_t i = cyc_ring_oldest(); cyc_ring_get(i, &e); i++)
        if (e.kind == kind) out.push_back(e);
    return out;
}

}  // namespace cyc_test
