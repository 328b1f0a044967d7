// Native code against the interpreter, through the hand-written unit for page
// 0 of the dispatch program (tests/dispatch/native_p0.cpp): the same bus
// cycles instruction by instruction and the same trace hash frame by frame,
// with control passing back and forth at every instruction start.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/state/hash.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/runtime/dispatch.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/hooks.h"
#include "cyc/runtime/program_info.h"
#include "../support/bus_log.h"
#include "../support/program_run.h"

// Sets the hand-written native unit beside the interpreter and demands the same bus cycles, CPU
// record, RAM and trace hash. The fixture starts the dispatch program before each test and resets
// the run mode, stop flags, hooks and tracing afterwards, because these are globals. The small
// tests set the CPU record by hand and then enter either cyc_native_run or the page handler
// declared here. The trace tests run whole frames twice through run_program, first interpreted and
// then native, and compare the outcomes.
void native_p0_8000();

namespace {

class Native : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // program.
    void SetUp() override { ASSERT_TRUE(cyc_test::start_program("dispatch")); }
    void TearDown() override {
        cyc_native_mode = 1;
        cyc_frame_done = 0;
        cyc_hook_plugins_disable_all();
        // The armed-site test ends with this flag at 1; left raised, it would reach into the next
        // test.
        cyc_hook_stop = 0;
        cyc_trace_enabled = 0;
    }
};

const native_page& page0() { return native_page_table[0]; }

std::vector<uint16_t> compiled_starts() {
    std::vector<uint16_t> out;
    // One bit per address of the 4 KB page, lowest bit first: $8022 has offset $22, so it is bit 2
    // of byte 4.
    for (unsigned o = 0; o < 0x1000; o++)
        if ((page0().native_entry_bitmap[o >> 3] >> (o & 7)) & 1) out.push_back(uint16_t(0x8000 | o));
    return out;
}

TEST_F(Native, UnitWasMadeFromThisProgram) {
    EXPECT_EQ(cyc_program_info.prg_hash, cyc_fnv1a32(cyc_cart.prg_rom, cyc_cart.prg_rom_size))
        << "tests/asm/dispatch.s changed: update tests/dispatch/native_p0.cpp";
}

TEST_F(Native, EveryStartLiesInAQuarterWithAHandler) {
    std::vector<uint16_t> starts = compiled_starts();
    EXPECT_EQ(95u, starts.size());
    for (uint16_t pc : starts) {
        // A quarter is 1 KB: offset bits 10 and 11 pick the table entry, so $8022 is in quarter 0
        // and $8504 in quarter 1.
        EXPECT_NE(nullptr, page0().native_quarter_table[(pc & 0xFFF) >> 10]) << std::hex << pc;
        EXPECT_TRUE(cyc_native_covers(pc)) << std::hex << pc;
    }
    EXPECT_FALSE(cyc_native_covers(0x8504)) << "cold is left out";
    EXPECT_FALSE(cyc_native_covers(0x809F)) << "BRK's padding byte";
    EXPECT_FALSE(cyc_native_covers(0xF000)) << "no unit for that window";
    EXPECT_FALSE(cyc_native_covers(0x0200)) << "RAM";
}

// Random registers, flags, NMI edge and RAM, one instruction: the
// interpreter's cycles (with their last-cycle marks and data bus) and the
// unit's must be the same, and so must the CPU record and RAM after it.
void prepare(uint16_t pc, uint32_t seed) {
    // Power-on comes first because it would undo the values set below. The trace hash and count
    // restart at zero so that the hashes of two runs can be compared.
    cyc_power_on(0);
    cyc_runner_reset();
    cyc_trace_hash = 0;
    cyc_trace_cycle_count = 0;
    // The generator is rebuilt from the seed, so two calls with the same arguments draw the same
    // values in the same order and give both sides an identical machine.
    std::mt19937 rng(seed);
    auto& c = cyc_cpu;
    c.reset_pending = 0;
    c.reset_at_frame_start = 0;
    c.a = uint8_t(rng());
    c.x = uint8_t(rng());
    c.y = uint8_t(rng());
    c.s = uint8_t(rng());
    for (uint8_t* flag : {&c.c, &c.z, &c.i, &c.d, &c.v, &c.n, &c.nmi_edge}) *flag = rng() & 1;
    for (uint8_t& b : cyc_hw.ram) b = uint8_t(rng());
    c.pc = pc;
}

TEST_F(Native, EveryStartMakesTheInterpretersCycles) {
    for (uint16_t pc : compiled_starts()) {
        for (uint32_t seed = 1; seed <= 8; seed++) {
            // The interpreter goes first because its number of cycles decides where the native run
            // has to stop.
            prepare(pc, seed);
            std::vector<cyc_test::bus_cycle> interp;
            {
                // The log lives in its own scope, so it is gone before the machine is prepared
                // again; its cycles are copied out first.
                cyc_test::bus_log log;
                cyc_cpu_interp_step();
                interp = log.cycles;
            }
            cyc_cpu_t want = cyc_cpu;
            uint64_t hash = cyc_trace_hash;
            std::array<uint8_t, 2048> ram;
            std::memcpy(ram.data(), cyc_hw.ram, ram.size());

            prepare(pc, seed);
            std::vector<cyc_test::bus_cycle> native;
            {
                cyc_test::bus_log log;
                size_t n = interp.size();
                // The native run would carry on into the following instructions. Raising the frame
                // flag when the count reaches the interpreter's total ends it after one
                // instruction, so both logs cover the same span.
                log.on_cycle = [n](size_t k) {
                    if (k == n) cyc_frame_done = 1;
                };
                cyc_native_run();
                native = log.cycles;
            }
            cyc_frame_done = 0;
            ASSERT_EQ(interp, native) << std::hex << "start " << pc << " seed " << seed;
            ASSERT_EQ(hash, cyc_trace_hash) << std::hex << "start " << pc << " seed " << seed;
            // Compares the whole record, including the fields that prepare does not set.
            ASSERT_EQ(0, std::memcmp(&want, &cyc_cpu, sizeof want)) << std::hex << "start " << pc;
            ASSERT_EQ(0, std::memcmp(ram.data(), cyc_hw.ram, ram.size())) << std::hex << "start " << pc;
        }
    }
}

TEST_F(Native, HandlerReturnsAtOnceWhenFrameIsDoneOrPcIsNoStart) {
    // $8022 is a compiled start, so only the raised frame flag can hold it back; the other
    // addresses run with the flag clear and must be turned away by their address.
    for (uint16_t pc : {0x8022, 0x8003, 0x809F, 0x8100, 0x7000}) {
        cyc_cpu.pc = pc;
        cyc_frame_done = pc == 0x8022;
        uint64_t cycles = cyc_hw.cycles;
        native_p0_8000();
        EXPECT_EQ(pc, cyc_cpu.pc);
        EXPECT_EQ(cycles, cyc_hw.cycles) << std::hex << pc;
    }
}

TEST_F(Native, StoreIntoRomSpaceReturnsAfterItsWrite) {
    cyc_cpu.reset_pending = 0;
    cyc_cpu.pc = 0x8093;  // STA $8000; the next start is in the same quarter
    native_p0_8000();
    // The store is three bytes and four cycles long, so $8096 and 4 show that exactly one
    // instruction ran.
    EXPECT_EQ(0x8096, cyc_cpu.pc);
    EXPECT_EQ(4u, cyc_hw.cycles);
}

TEST_F(Native, PendingInterruptIsTakenAfterTheFetch) {
    cyc_cpu.reset_pending = 0;
    // With S at $FF the three pushes land at $1FF, $1FE and $1FD: the high byte of $8022, its low
    // byte, then the flags.
    cyc_cpu.s = 0xFF;
    cyc_cpu.nmi_pending = 1;
    cyc_cpu.pc = 0x8022;
    native_p0_8000();
    // Two discarded fetches, three pushes and two vector reads make seven cycles.
    EXPECT_EQ(7u, cyc_hw.cycles);
    EXPECT_EQ(0xF000, cyc_cpu.pc) << "NMI vector";
    EXPECT_EQ(0x80, cyc_hw.ram[0x1FF]);
    EXPECT_EQ(0x22, cyc_hw.ram[0x1FE]) << "pushes the address of the instruction that did not run";
    EXPECT_EQ(0, cyc_hw.ram[0x1FD] & 0x10) << "B clear";
}

int declines(uint16_t) { return 0; }

TEST_F(Native, StopsInFrontOfAnArmedSiteUnlessJustServed) {
    ASSERT_TRUE(cyc_hook_plugin_register("native.inc", 0x8038, declines));
    ASSERT_TRUE(cyc_hooks_bind());
    ASSERT_TRUE(cyc_hook_plugin_enable("native.inc", 1));
    cyc_cpu.reset_pending = 0;
    cyc_cpu.pc = 0x8038;
    native_p0_8000();
    // The stop comes before the fetch: PC has not moved and no cycle has passed.
    EXPECT_EQ(1, cyc_hook_stop);
    EXPECT_EQ(0x8038, cyc_cpu.pc);
    EXPECT_EQ(0u, cyc_hw.cycles);

    // Just served: the INC runs, and the handler stops again at the next site.
    cyc_hook_stop = 0;
    // A match with the PC lets this one instruction through the armed site. The mark is used up by
    // it and reads -1 afterwards, so a later pass would stop here again.
    cyc_hook_last_pc = 0x8038;
    native_p0_8000();
    EXPECT_EQ(-1, cyc_hook_last_pc);
    EXPECT_EQ(1, cyc_hook_stop);
    EXPECT_EQ(0x803A, cyc_cpu.pc);
    EXPECT_EQ(5u, cyc_hw.cycles);
}

int handles(uint16_t) { return 1; }

// -1: no plugin; 0: a plugin declines at $8038; 1: a plugin handles it.
class NativeTrace : public Native, public ::testing::WithParamInterface<int> {};

TEST_P(NativeTrace, FramesGiveTheInterpretersTraceHash) {
    if (GetParam() >= 0) {
        ASSERT_TRUE(cyc_hook_plugin_register(GetParam() ? "native.handles" : "native.inc", 0x8038,
                                             GetParam() ? handles : declines));
        ASSERT_TRUE(cyc_hooks_bind());
        ASSERT_TRUE(cyc_hook_plugin_enable(GetParam() ? "native.handles" : "native.inc", 1));
    }
    constexpr int frames = 30;
    cyc_test::program_outcome interp = cyc_test::run_program("dispatch", false, frames);
    EXPECT_EQ(0u, native_cycles);
    // The seven reset cycles belong to neither the ROM nor the RAM counter.
    EXPECT_EQ(cyc_interp_cycles.rom + cyc_interp_cycles.ram, interp.cycles - 7) << "all but the reset";
    // Saved now because the counters start over with the second run.
    uint64_t interp_rom = cyc_interp_cycles.rom;

    cyc_test::program_outcome native = cyc_test::run_program("dispatch", true, frames);
    EXPECT_EQ(interp.hash, native.hash);
    EXPECT_EQ(interp.traced, native.traced);
    EXPECT_EQ(interp.cycles, native.cycles);
    EXPECT_EQ(interp.ram, native.ram);
    EXPECT_GT(native_cycles, 0u);
    // Equal hashes alone would also come from a run that left nearly everything to the
    // interpreter; this bound shows that native code took over much of the ROM work.
    EXPECT_LT(cyc_interp_cycles.rom, interp_rom / 2);
    EXPECT_EQ(native_cycles + cyc_interp_cycles.rom + cyc_interp_cycles.ram, native.cycles - 7);
    EXPECT_GT(cyc_hw.ram[0x02], frames - 3) << "main loop passes";
    // The body adds one per main loop pass unless the plugin handles $8038 in its place, which
    // leaves the byte at 0.
    EXPECT_EQ(GetParam() == 1 ? 0 : cyc_hw.ram[0x02], cyc_hw.ram[0x01]) << "check's body";
}

// Names are spelled out because gtest does not accept a minus sign in a test name.
INSTANTIATE_TEST_SUITE_P(Plugins, NativeTrace, ::testing::Values(-1, 0, 1), [](const auto& info) {
    return std::string(info.param < 0 ? "none" : info.param ? "handles" : "declines");
});

TEST_F(Native, MissCountsOnlyTheStartsNativeCodeLeftToTheInterpreter) {
    std::vector<uint32_t> counts(cyc_miss_map_size());
    cyc_miss_counts = counts.data();
    cyc_test::run_frames(6);
    // Detached before the vector is destroyed, since the global would otherwise keep pointing at
    // freed memory; TearDown does not clear it.
    cyc_miss_counts = nullptr;
    uint8_t passes = cyc_hw.ram[0x02];
    // Cold code runs once per pass and has no native start, so each pass adds one miss.
    EXPECT_EQ(passes, counts[cyc_miss_index(0x8504)]) << "cold";
    EXPECT_EQ(0u, counts[cyc_miss_index(0x8022)]) << "compiled";
    EXPECT_GT(counts[cyc_miss_index(0xF000)], 0u) << "NMI handler";
}

}  // namespace
