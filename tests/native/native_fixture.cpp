// The fixture program (tests/asm/native_fixture.s) through the frame loop,
// natively and on the interpreter alone: the same trace hash, cycle count
// and RAM, the results the program logs, and the hook site in its project
// served the same way from native code as from the interpreter.
#include <gtest/gtest.h>

#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/hooks.h"
#include "../support/program_run.h"

namespace {

constexpr uint16_t LOG = 0x0400, RES = 0x0410, IRQ_LOG = 0x0420, SIG = 0x0430;

int plugin_calls;
int plugin_handles;

int far_plugin(uint16_t) {
    plugin_calls++;
    return plugin_handles;
}

using run_result = cyc_test::program_outcome;

class NativeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(cyc_hook_plugin_register("fixture.far", 0xC800, far_plugin));
        ASSERT_TRUE(cyc_hooks_bind());
    }
    void TearDown() override {
        cyc_hook_plugins_disable_all();
        cyc_native_mode = 1;
    }

    // Both runs end on the program's JAM with the same machine.
    static run_result run_both() { return cyc_test::run_both_ways("native_fx", 6); }
};

TEST_F(NativeFixture, RunsToItsEndAsOnTheInterpreter) {
    run_result r = run_both();
    // The bank each station ran from: a store into ROM space hands the next
    // instruction to the unit of the newly mapped bank.
    const uint8_t stations[] = {0, 1, 2, 0, 1, 2, 2, 0, 0, 1, 2};
    for (size_t k = 0; k < sizeof stations; k++) EXPECT_EQ(stations[k], r.ram[LOG + k]) << "station " << k;
    EXPECT_EQ(0x11, r.ram[RES + 0]) << "BIT over the inner start";
    EXPECT_EQ(0x22, r.ram[RES + 1]) << "the start inside the BIT";
    EXPECT_EQ(3, r.ram[RES + 2]) << "loop over the quarter boundary";
    EXPECT_EQ(0x77, r.ram[RES + 3]) << "routine in another quarter";
    EXPECT_EQ(3, r.ram[RES + 4]) << "spin loops left at their NMIs";
    EXPECT_EQ(0x5A, r.ram[SIG]) << "JMP ($02FF) and the BRK returned";

    // The IRQ pending at the BRK is taken first, pushing the BRK's own
    // address with B clear; then the BRK runs and pushes its address + 2.
    uint16_t irq_return = uint16_t(r.ram[IRQ_LOG + 1] | r.ram[IRQ_LOG + 2] << 8);
    uint16_t brk_return = uint16_t(r.ram[IRQ_LOG + 4] | r.ram[IRQ_LOG + 5] << 8);
    uint8_t opcode = 0xFF;
    EXPECT_TRUE(cyc_peek(irq_return, &opcode));
    EXPECT_EQ(0x00, opcode) << "the interrupt returns to the BRK";
    EXPECT_EQ(0x00, r.ram[IRQ_LOG + 0]);
    EXPECT_EQ(0x10, r.ram[IRQ_LOG + 3]);
    EXPECT_EQ(irq_return + 2, brk_return);
}

// Untraced, the clock counts plain cycles in steps, and native code the
// repeating turns of spin loops: a turn counted that did not repeat would
// move the NMI among the turns of the loop that counts up to it.
TEST_F(NativeFixture, CountsRepeatingSpinTurnsAsTheInterpreterRunsThem) {
    run_result native = cyc_test::run_program("native_fx", true, 6, false);
    run_result interpreted = cyc_test::run_program("native_fx", false, 6, false);
    EXPECT_TRUE(native.jammed);
    EXPECT_EQ(interpreted.pc, native.pc);
    EXPECT_EQ(interpreted.ram[RES + 5], native.ram[RES + 5]) << "turns of the loop up to the NMI";
    EXPECT_TRUE(interpreted.ram == native.ram);
}

TEST_F(NativeFixture, HookSiteIsServedOncePerVisitFromNativeCode) {
    ASSERT_TRUE(cyc_hook_plugin_enable("fixture.far", 1));
    for (int handles : {1, 0}) {
        plugin_handles = handles;
        plugin_calls = 0;
        run_result r = run_both();
        EXPECT_EQ(2, plugin_calls) << "once natively, once on the interpreter";
        EXPECT_EQ(handles ? 0x77 != r.ram[RES + 3] : 0x77 == r.ram[RES + 3], true)
            << "a handled site returns as by RTS; a declined one runs its instruction";
        EXPECT_EQ(0x5A, r.ram[SIG]);
    }
}

}  // namespace
