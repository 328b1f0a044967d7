#include "support/program_run.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cyc/cart/cart.h"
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

traced_run run_traced(const std::string& name, bool native, int frames) {
    traced_run r{};
    EXPECT_TRUE(start_program(name));
    cyc_native_mode = native;
    cyc_trace_enabled = 1;
    run_frames(frames);
    cyc_trace_enabled = 0;
    r.hash = cyc_trace_hash;
    r.traced = cyc_trace_cycle_count;
    r.cycles = cyc_hw.cycles;
    std::memcpy(r.ram.data(), cyc_hw.ram, r.ram.size());
    return r;
}

std::vector<cyc_event> ring_records(unsigned kind) {
    std::vector<cyc_event> out;
    cyc_event e;
    for (uint64_t i = cyc_ring_oldest(); cyc_ring_get(i, &e); i++)
        if (e.kind == kind) out.push_back(e);
    return out;
}

}  // namespace cyc_test
