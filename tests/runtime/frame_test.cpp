// The frame loop with cyc_runner's descriptor (no native code, no sites):
// where interpreted cycles are counted, the translator's feedback counters,
// the frame-log point, a jammed CPU, and running a routine until it returns.
#include <gtest/gtest.h>

#include <vector>

#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/diag/trace.h"
#include "cyc/runtime/frame.h"
#include "cyc/diag/ring.h"
#include "cyc/runtime/views.h"
#include "../support/machine_fixture.h"
#include "../support/program_run.h"

namespace {

// LDA #$60; STA $6000; STA $0700; JSR $6000; JSR $0700; JAM: one RTS runs
// in work RAM, one in CPU RAM.
cyc_test::nrom_image ram_calls() {
    cyc_test::nrom_image image;
    image.byte8 = 1;  // 8 KB of work RAM
    image.put(0x8000, {0xA9, 0x60, 0x8D, 0x00, 0x60, 0x8D, 0x00, 0x07, 0x20, 0x00, 0x60, 0x20, 0x00,
                       0x07, 0x02});
    return image;
}

TEST(Frame, CountsInterpretedCyclesAndStartsByWhereTheyRan) {
    cyc_test::boot(ram_calls());
    cyc_interp_cycles = {};
    native_cycles = 0;
    std::vector<uint32_t> misses(cyc_miss_map_size());
    std::vector<uint32_t> starts(65536);
    std::vector<uint8_t> opcodes(65536 * 32);
    cyc_miss_counts = misses.data();
    cyc_ram_starts = starts.data();
    cyc_ram_opcodes = opcodes.data();
    for (int i = 0; i < 7; i++) cyc_step();
    cyc_miss_counts = nullptr;
    cyc_ram_starts = nullptr;
    cyc_ram_opcodes = nullptr;

    EXPECT_EQ(0x800Eu, cyc_cpu.pc);
    EXPECT_EQ(22u, cyc_interp_cycles.rom);
    EXPECT_EQ(6u, cyc_interp_cycles.high);
    EXPECT_EQ(6u, cyc_interp_cycles.ram);
    EXPECT_EQ(0u, cyc_interp_cycles.io);
    EXPECT_EQ(0u, native_cycles);
    for (uint16_t pc : {0x8000, 0x8002, 0x8005, 0x8008, 0x800B})
        EXPECT_EQ(1u, misses[cyc_miss_index(pc)]) << std::hex << pc;
    EXPECT_EQ(0u, misses[cyc_miss_index(0x800E)]);
    unsigned page;
    uint16_t address;
    cyc_miss_index_split(cyc_miss_index(0xC00B), &page, &address);
    EXPECT_EQ(4u, page) << "32 KB NROM maps page 4 at $C000";
    EXPECT_EQ(0xC00B, address);
    for (uint16_t pc : {0x6000, 0x0700}) {
        EXPECT_EQ(1u, starts[pc]) << std::hex << pc;
        EXPECT_EQ(1u << (0x60 & 7), opcodes[pc * 32u + 0x60 / 8]) << "RTS seen at " << std::hex << pc;
    }
}

TEST(Frame, JammedCpuStillEndsItsFrames) {
    ASSERT_TRUE(cyc_test::start_program("cpu_selfcheck"));
    cyc_test::run_frames(3);
    EXPECT_EQ(1, cyc_cpu.jammed);
    EXPECT_EQ(0x5A, cyc_hw.ram[0x22]) << "the program's own checks";
    EXPECT_EQ(3u, cyc_frame_counter);
    EXPECT_GT(cyc_hw.cycles, 2 * 29000u);
}

// The dispatch program: its main loop calls a routine copied to $0200 once
// per pass ($02 counts the passes).
TEST(Frame, RamInstructionsFoldIntoOneEventPerChunkAndFrame) {
    ASSERT_TRUE(cyc_test::start_program("dispatch"));
    cyc_test::run_frames(8);
    int passes = cyc_hw.ram[0x02];
    ASSERT_GE(passes, 6);
    EXPECT_EQ(uint64_t(2 * passes), cyc_view_counters.ram_interpreted);
    EXPECT_EQ(0u, native_cycles);
    EXPECT_EQ(cyc_interp_cycles.rom + cyc_interp_cycles.ram, cyc_hw.cycles - 7) << "all but the reset";
    std::vector<cyc_event> records = cyc_test::ring_records(CYC_EV_RAM_INTERP);
    EXPECT_EQ(size_t(passes), records.size());
    for (const cyc_event& e : records) {
        EXPECT_EQ(0x0200, e.a);
        EXPECT_EQ(0x0000u, e.b) << "the 1 KB chunk";
        EXPECT_EQ(1u, e.c) << "the RTS folded into the INC's record";
    }
}

// The PPU raises the frame-log point; here a trace observer does it at a
// chosen traced cycle of the second frame (the first is not traced), or
// together with the vblank.
int log_calls;
bool raise_at_vblank;
uint32_t raise_at_cycle;

void raise_point(const cyc_trace_observation& o) {
    bool now = raise_at_vblank ? cyc_vblank_reached != 0 : o.cycle == raise_at_cycle;
    if (!now || cyc_frame_log_point) return;
    cyc_frame_log_point = 1;
    cyc_frame_done = 1;
    raise_at_cycle = UINT32_MAX;
    raise_at_vblank = false;
}

uint64_t second_frame_end(bool at_vblank, uint32_t at_cycle) {
    EXPECT_TRUE(cyc_test::start_program("dispatch"));
    cyc_test::run_frames(1);
    log_calls = 0;
    raise_at_vblank = at_vblank;
    raise_at_cycle = at_cycle;
    cyc_frame_log_callback = [] { log_calls++; };
    cyc_trace_observer = raise_point;
    cyc_trace_enabled = 1;
    cyc_run_frame();
    cyc_trace_enabled = 0;
    cyc_trace_observer = nullptr;
    cyc_frame_log_callback = nullptr;
    EXPECT_EQ(1, cyc_vblank_reached);
    EXPECT_EQ(2u, cyc_frame_counter);
    return cyc_hw.cycles;
}

TEST(Frame, FrameLogPointCallsBackAndTheFrameGoesOn) {
    uint64_t plain = second_frame_end(false, UINT32_MAX);
    EXPECT_EQ(0, log_calls);
    EXPECT_EQ(plain, second_frame_end(false, 10000));
    EXPECT_EQ(1, log_calls) << "mid-frame point";
    EXPECT_EQ(plain, second_frame_end(true, UINT32_MAX));
    EXPECT_EQ(1, log_calls) << "point at the vblank";
}

struct routine_case {
    const char* name;
    std::vector<uint8_t> code;  // at $8100
    int result;
};

const routine_case routines[] = {
    {"returns", {0xA9, 0x07, 0x60}, 0},
    {"budget", {0x4C, 0x00, 0x81}, 1},
    {"pulls_too_much", {0x68, 0x68, 0x68, 0x60}, 2},
    {"jams", {0x02}, 3},
};

class RunUntilReturn : public ::testing::TestWithParam<routine_case> {};

// As an isolated call does it: the return address $5FFE pushed without
// cycles, the clock standing still, a budget of 1000 cycles.
TEST_P(RunUntilReturn, ReportsHowTheRoutineEnded) {
    cyc_test::nrom_image image;
    uint16_t at = 0x8100;
    for (uint8_t b : GetParam().code) image.put(at++, {b});
    cyc_test::boot(image);
    auto& c = cyc_cpu;
    c.s = 0xFD;
    cyc_hw.ram[0x1FD] = 0x5F;
    cyc_hw.ram[0x1FC] = 0xFE;
    c.s = 0xFB;
    c.pc = 0x8100;
    cyc_isolated = 1;
    cyc_isolated_cycles = 0;
    cyc_isolated_budget = 1000;
    int result = cyc_run_until_return(0x5FFF, 0xFD);
    uint64_t spent = cyc_isolated_cycles;
    cyc_isolated = 0;
    cyc_frame_done = 0;
    EXPECT_EQ(GetParam().result, result);
    if (result == 0) {
        EXPECT_EQ(0x07, c.a);
        EXPECT_EQ(8u, spent);
    }
    if (result == 1) {
        EXPECT_GE(spent, 1001u) << "the budget";
        EXPECT_LE(spent, 1003u) << "plus the rest of the running JMP";
    }
    if (result == 2) {
        EXPECT_EQ(0x8103, c.pc) << "stops as soon as S rises above the entry S";
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, RunUntilReturn, ::testing::ValuesIn(routines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, RegsSnapshotPacksTheStatusWithoutBits4And5) {
    auto& c = cyc_cpu;
    c = {};
    c.pc = 0x1234;
    c.a = 1;
    c.x = 2;
    c.y = 3;
    c.s = 0xF0;
    c.n = c.v = c.d = c.i = c.z = c.c = 1;
    c.irq_pending = 1;
    cyc_regs r;
    cyc_regs_snapshot(&r);
    EXPECT_EQ(0x1234, r.pc);
    EXPECT_EQ(0xCF, r.p);
    EXPECT_EQ(0xF0, r.s);
    EXPECT_EQ(0, r.nmi_pending);
    EXPECT_EQ(1, r.irq_pending);
}

}  // namespace
