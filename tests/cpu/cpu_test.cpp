// The CPU core on its bus: reset and interrupt sequences, interrupt timing,
// JAM, open bus, dummy reads and the unofficial opcodes whose results are fixed.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/cpu/cpu_cycle.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "../support/bus_log.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

using cyc_test::bus_cycle;
using cyc_test::bus_log;
using cyc_test::nrom_image;

namespace {

// Runs one instruction and returns the bus cycles it made.
std::vector<bus_cycle> step_logged() {
    bus_log log;
    cyc_cpu_interp_step();
    return log.cycles;
}

std::vector<uint16_t> addresses(const std::vector<bus_cycle>& cycles) {
    std::vector<uint16_t> out;
    for (const auto& c : cycles) out.push_back(c.address);
    return out;
}

uint16_t pulled_word(int offset) {
    return uint16_t(cyc_hw.ram[0x100 + uint8_t(cyc_cpu.s + offset)] |
                    cyc_hw.ram[0x100 + uint8_t(cyc_cpu.s + offset + 1)] << 8);
}

void assert_irq(bool level) { cyc_cart.irq_out = level; }
void assert_nmi() {
    cyc_ppu.nmi_enable = 1;
    cyc_ppu.vblank = 1;
}

class Cpu : public ::testing::Test {
protected:
    nrom_image image;
    void SetUp() override {
        image.vector(0xFFFA, 0x9000);  // NMI handler
        image.vector(0xFFFC, 0x8000);
        image.vector(0xFFFE, 0xA000);  // IRQ/BRK handler
    }
    void boot() { cyc_test::boot(image); }
};

}  // namespace

TEST_F(Cpu, PowerOnResetTakesSevenCyclesThroughTheStack) {
    ASSERT_TRUE(cyc_cart_load_ines(image.bytes().data(), image.bytes().size()));
    cyc_power_on(0);
    cyc_cpu_power_on();
    bus_log log;
    cyc_cpu_start_reset();
    std::vector<bus_cycle> want = {{0x0000, 0, '-'}, {0x0000, 0, 'R'}, {0x0100, 0, 'R'},
                                   {0x01FF, 0, 'R'}, {0x01FE, 0, 'R'}, {0xFFFC, 0x00, 'R'},
                                   {0xFFFD, 0x80, 'R'}};
    ASSERT_EQ(want.size(), log.cycles.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(want[i].address, log.cycles[i].address) << i;
        EXPECT_EQ(want[i].letter, log.cycles[i].letter) << i;
    }
    EXPECT_EQ(0x8000, cyc_cpu.pc);
    EXPECT_EQ(0xFD, cyc_cpu.s);
    EXPECT_EQ(1, cyc_cpu.i);
    EXPECT_EQ(7u, cyc_hw.cycles);
}

TEST_F(Cpu, BrkAndIrqPushReturnAddressAndBreakBit) {
    image.put(0x8000, {0x00, 0xFF, 0x58, 0xEA, 0xEA});  // BRK, pad, CLI, NOP, NOP
    image.put(0xA000, {0x40});                          // RTI
    boot();
    cyc_cpu_interp_step();  // BRK
    EXPECT_EQ(0xA000, cyc_cpu.pc);
    EXPECT_EQ(0x34, cyc_hw.ram[0x100 + uint8_t(cyc_cpu.s + 1)]);  // B and bit 5 set
    EXPECT_EQ(0x8002, pulled_word(2));
    cyc_cpu_interp_step();  // RTI
    EXPECT_EQ(0x8002, cyc_cpu.pc);

    assert_irq(true);
    cyc_cpu_interp_step();  // CLI: polls before clearing I
    EXPECT_EQ(0, cyc_cpu.irq_pending);
    cyc_cpu_interp_step();  // NOP: sees the line
    EXPECT_EQ(1, cyc_cpu.irq_pending);
    cyc_cpu_interp_step();  // the IRQ instead of the second NOP
    EXPECT_EQ(0xA000, cyc_cpu.pc);
    EXPECT_EQ(0x20, cyc_hw.ram[0x100 + uint8_t(cyc_cpu.s + 1)] & 0x30);  // B clear
    EXPECT_EQ(0x8004, pulled_word(2));
    EXPECT_EQ(0, cyc_cpu.irq_pending);
}

// Where the IRQ is taken after instructions that change I or delay polling:
// the step count until the IRQ vector and the return address it pushes.
struct irq_delay_case {
    const char* name;
    friend void PrintTo(const irq_delay_case& c, std::ostream* os) { *os << c.name; }
    std::vector<uint8_t> code;
    int steps_before_irq;
    uint16_t return_address;
};

class IrqDelay : public Cpu, public ::testing::WithParamInterface<irq_delay_case> {};

TEST_P(IrqDelay, TakenAfterThePolledInstruction) {
    const irq_delay_case& c = GetParam();
    for (size_t i = 0; i < c.code.size(); i++) image.put(uint16_t(0x8000 + i), {c.code[i]});
    boot();
    assert_irq(true);
    for (int i = 0; i < c.steps_before_irq; i++) {
        cyc_cpu_interp_step();
        ASSERT_NE(0xA000, cyc_cpu.pc) << "IRQ taken early, step " << i;
    }
    cyc_cpu_interp_step();
    EXPECT_EQ(0xA000, cyc_cpu.pc);
    EXPECT_EQ(c.return_address, pulled_word(2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IrqDelay,
    ::testing::Values(
        // CLI clears I after its poll: one more instruction runs.
        irq_delay_case{"cli", {0x58, 0xEA, 0xEA}, 2, 0x8002},
        // SEI polls with I still clear: the IRQ follows SEI at once.
        irq_delay_case{"sei", {0x58, 0xEA, 0x78, 0xEA}, 2, 0x8002},
        // PLP pulling I=0 takes effect one instruction late.
        irq_delay_case{"plp", {0xA9, 0x00, 0x48, 0x28, 0xEA, 0xEA}, 4, 0x8005}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cpu, TakenBranchDelaysAnIrqRaisedAfterItsOperandCycle) {
    // CLI; BNE +0 (taken, no page cross); NOP; NOP
    image.put(0x8000, {0x58, 0xA2, 0x01, 0xD0, 0x00, 0xEA, 0xEA});
    boot();
    cyc_cpu_interp_step();  // CLI
    cyc_cpu_interp_step();  // LDX #1 (Z clear)
    {
        bus_log log;
        log.on_cycle = [](size_t n) { if (n == 2) assert_irq(true); };
        cyc_cpu_interp_step();  // BNE: the line rises for its last cycle, which does not poll
    }
    EXPECT_EQ(0x8005, cyc_cpu.pc);
    EXPECT_EQ(0, cyc_cpu.irq_pending);
    cyc_cpu_interp_step();  // NOP runs and polls
    EXPECT_EQ(1, cyc_cpu.irq_pending);
    cyc_cpu_interp_step();
    EXPECT_EQ(0xA000, cyc_cpu.pc);
    EXPECT_EQ(0x8006, pulled_word(2));
}

// An NMI edge up to tick 4 of cycle 5 sends a BRK or IRQ sequence to $FFFA,
// keeping the B bit the sequence began with; one cycle later it is too late.
struct hijack_case {
    const char* name;
    friend void PrintTo(const hijack_case& c, std::ostream* os) { *os << c.name; }
    bool brk;
    size_t nmi_after_cycle;  // cycles logged when the NMI line rises
    uint16_t vector_target;
    uint8_t pushed_b;
};

class NmiHijack : public Cpu, public ::testing::WithParamInterface<hijack_case> {};

TEST_P(NmiHijack, ChoosesTheVector) {
    const hijack_case& c = GetParam();
    image.put(0x8000, {uint8_t(c.brk ? 0x00 : 0xEA), 0xEA});
    boot();
    if (!c.brk) {
        cyc_cpu.i = 0;
        cyc_cpu.irq_pending = 1;
    }
    bus_log log;
    size_t when = c.nmi_after_cycle;
    log.on_cycle = [when](size_t n) { if (n == when) assert_nmi(); };
    cyc_cpu_interp_step();
    EXPECT_EQ(c.vector_target, cyc_cpu.pc);
    EXPECT_EQ(c.pushed_b, cyc_hw.ram[0x100 + uint8_t(cyc_cpu.s + 1)] & 0x10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NmiHijack,
    ::testing::Values(hijack_case{"brk_hijacked", true, 4, 0x9000, 0x10},
                      hijack_case{"brk_too_late", true, 5, 0xA000, 0x10},
                      hijack_case{"irq_hijacked", false, 4, 0x9000, 0x00},
                      hijack_case{"irq_too_late", false, 5, 0xA000, 0x00}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cpu, NmiTogetherWithResetTakesTheNmiVector) {
    ASSERT_TRUE(cyc_cart_load_ines(image.bytes().data(), image.bytes().size()));
    cyc_power_on(0);
    cyc_cpu_power_on();
    cyc_cpu.nmi_edge = 1;
    cyc_cpu_start_reset();
    EXPECT_EQ(0x9000, cyc_cpu.pc);
    EXPECT_EQ(0, cyc_cpu.nmi_edge);
}

TEST_F(Cpu, JamLocksTheBusOnFFFF) {
    image.put(0x8000, {0x02});
    boot();
    auto cycles = step_logged();
    EXPECT_EQ((std::vector<uint16_t>{0x8000, 0x8001, 0xFFFF, 0xFFFE, 0xFFFE}), addresses(cycles));
    EXPECT_EQ(1, cyc_cpu.jammed);
    bus_log log;
    for (int i = 0; i < 3; i++) cyc_cpu_jam_cycle();
    EXPECT_EQ((std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}), log.addresses());
    EXPECT_EQ(0x8000, cyc_cpu.pc);
}

TEST_F(Cpu, EveryJamOpcodeJams) {
    for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        image.put(0x8000, {op});
        boot();
        cyc_cpu_interp_step();
        EXPECT_EQ(1, cyc_cpu.jammed) << int(op);
        EXPECT_EQ(0x8000, cyc_cpu.pc) << int(op);
    }
}

TEST_F(Cpu, UnmappedReadReturnsTheLastBusValue) {
    image.put(0x8000, {0xAD, 0x00, 0x40});  // LDA $4000
    boot();
    cyc_cpu_interp_step();
    EXPECT_EQ(0x40, cyc_cpu.a);  // the operand's high byte was the last value on the bus
    EXPECT_EQ(0, cyc_hw.data_driven);
}

// Bus cycles of indexed and indirect modes, page cross or not.
struct pattern_case {
    const char* name;
    friend void PrintTo(const pattern_case& c, std::ostream* os) { *os << c.name; }
    std::vector<uint8_t> code;
    uint8_t x, y;
    std::vector<bus_cycle> cycles;  // value checked only for writes
};

class AccessPattern : public Cpu, public ::testing::WithParamInterface<pattern_case> {};

TEST_P(AccessPattern, MakesTheseCycles) {
    const pattern_case& c = GetParam();
    for (size_t i = 0; i < c.code.size(); i++) image.put(uint16_t(0x8000 + i), {c.code[i]});
    boot();
    cyc_hw.ram[0xFF] = 0x34;  // pointer at $FF wraps to $00 for its high byte
    cyc_hw.ram[0x00] = 0x02;
    cyc_cpu.x = c.x;
    cyc_cpu.y = c.y;
    auto got = step_logged();
    ASSERT_EQ(c.cycles.size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(c.cycles[i].address, got[i].address) << i;
        EXPECT_EQ(c.cycles[i].letter, got[i].letter) << i;
        if (got[i].letter == 'W') {
            EXPECT_EQ(c.cycles[i].value, got[i].value) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessPattern,
    ::testing::Values(
        pattern_case{"lda_absx_cross", {0xBD, 0xFF, 0x12}, 1, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x8002, 0, 'R'}, {0x1200, 0, 'R'}, {0x1300, 0, 'R'}}},
        pattern_case{"lda_absx_no_cross", {0xBD, 0xFF, 0x12}, 0, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x8002, 0, 'R'}, {0x12FF, 0, 'R'}}},
        pattern_case{"sta_absx_always_reads", {0x9D, 0xFF, 0x02}, 0, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x8002, 0, 'R'}, {0x02FF, 0, 'R'}, {0x02FF, 0, 'W'}}},
        pattern_case{"inc_abs_writes_twice", {0xEE, 0x00, 0x02}, 0, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x8002, 0, 'R'}, {0x0200, 0, 'R'},
                      {0x0200, 0xF0, 'W'}, {0x0200, 0xF1, 'W'}}},
        pattern_case{"lda_indy_pointer_wraps", {0xB1, 0xFF}, 0, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x00FF, 0, 'R'}, {0x0000, 0, 'R'}, {0x0234, 0, 'R'}}},
        pattern_case{"lda_indy_cross", {0xB1, 0xFF}, 0, 0xD0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x00FF, 0, 'R'}, {0x0000, 0, 'R'},
                      {0x0204, 0, 'R'}, {0x0304, 0, 'R'}}},
        pattern_case{"lda_zpx_wraps", {0xB5, 0xF0}, 0x20, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x00F0, 0, 'R'}, {0x0010, 0, 'R'}}},
        pattern_case{"jmp_indirect_no_carry", {0x6C, 0xFF, 0x10}, 0, 0,
                     {{0x8000, 0, 'R'}, {0x8001, 0, 'R'}, {0x8002, 0, 'R'}, {0x10FF, 0, 'R'}, {0x1000, 0, 'R'}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cpu, BranchCyclesAndPollMarks) {
    image.put(0x80FB, {0xA2, 0x01, 0xD0, 0x01});  // LDX #1; BNE +1 at $80FD -> $8100
    image.vector(0xFFFC, 0x80FB);
    boot();
    cyc_cpu_interp_step();
    auto got = step_logged();
    EXPECT_EQ((std::vector<uint16_t>{0x80FD, 0x80FE, 0x80FF, 0x8000}), addresses(got));
    EXPECT_EQ(0x8100, cyc_cpu.pc);
}

// Results of the unofficial opcodes the machine fixes, including the
// unstable stores' AND with H + 1.
struct unofficial_case {
    const char* name;
    friend void PrintTo(const unofficial_case& c, std::ostream* os) { *os << c.name; }
    std::vector<uint8_t> code;
    uint8_t a, x, y, c;
    uint8_t want_a, want_x, want_c;
    uint16_t store_address;  // 0: no store checked
    uint8_t store_value;
};

class Unofficial : public Cpu, public ::testing::WithParamInterface<unofficial_case> {};

TEST_P(Unofficial, Result) {
    const unofficial_case& u = GetParam();
    for (size_t i = 0; i < u.code.size(); i++) image.put(uint16_t(0x8000 + i), {u.code[i]});
    boot();
    cyc_hw.ram[0x10] = 0x00;
    cyc_hw.ram[0x11] = 0x02;
    cyc_cpu.a = u.a;
    cyc_cpu.x = u.x;
    cyc_cpu.y = u.y;
    cyc_cpu.c = u.c;
    auto cycles = step_logged();
    EXPECT_EQ(u.want_a, cyc_cpu.a);
    EXPECT_EQ(u.want_x, cyc_cpu.x);
    EXPECT_EQ(u.want_c, cyc_cpu.c);
    if (u.store_address) {
        ASSERT_EQ('W', cycles.back().letter);
        EXPECT_EQ(u.store_address, cycles.back().address);
        EXPECT_EQ(u.store_value, cycles.back().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unofficial,
    ::testing::Values(
        unofficial_case{"ane", {0x8B, 0x3C}, 0x55, 0xF0, 0, 0, 0x30, 0xF0, 0, 0, 0},
        unofficial_case{"lxa", {0xAB, 0x5A}, 0x00, 0x00, 0, 0, 0x5A, 0x5A, 0, 0, 0},
        unofficial_case{"sbx", {0xCB, 0x10}, 0xF3, 0x3F, 0, 0, 0xF3, 0x23, 1, 0, 0},
        unofficial_case{"sbx_borrow", {0xCB, 0x40}, 0xF3, 0x3F, 0, 1, 0xF3, 0xF3, 0, 0, 0},
        unofficial_case{"arr", {0x6B, 0xFF}, 0xFF, 0, 0, 1, 0xFF, 0, 1, 0, 0},
        unofficial_case{"arr_v", {0x6B, 0xC0}, 0xC0, 0, 0, 0, 0x60, 0, 1, 0, 0},
        unofficial_case{"sha_page_cross", {0x9F, 0x80, 0x12}, 0xFF, 0x00, 0x90, 0, 0xFF, 0x00, 0, 0x0010, 0x11},
        unofficial_case{"shx", {0x9E, 0x00, 0x02}, 0, 0xFF, 0x01, 0, 0, 0xFF, 0, 0x0201, 0x03},
        unofficial_case{"shy", {0x9C, 0x00, 0x02}, 0, 0x01, 0xFF, 0, 0, 0x01, 0, 0x0201, 0x03},
        unofficial_case{"tas", {0x9B, 0x00, 0x02}, 0xFF, 0xF0, 0x01, 0, 0xFF, 0xF0, 0, 0x0201, 0x01},
        unofficial_case{"sha_indy", {0x93, 0x10}, 0xFF, 0xFF, 0x01, 0, 0xFF, 0xFF, 0, 0x0201, 0x03}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cpu, TasAlsoSetsTheStackPointer) {
    image.put(0x8000, {0x9B, 0x00, 0x02});
    boot();
    cyc_cpu.a = 0xFF;
    cyc_cpu.x = 0xF0;
    cyc_cpu_interp_step();
    EXPECT_EQ(0xF0, cyc_cpu.s);
}

TEST(CpuHelpers, ArithmeticIgnoresDecimalMode) {
    for (uint8_t d : {0, 1}) {
        cyc_cpu = {};
        cyc_cpu.d = d;
        cyc_cpu.a = 0x50;
        cyc_cpu_adc(0x50);
        EXPECT_EQ(0xA0, cyc_cpu.a);
        EXPECT_EQ(1, cyc_cpu.v);
        EXPECT_EQ(0, cyc_cpu.c);
        EXPECT_EQ(1, cyc_cpu.n);
        cyc_cpu.a = 0x00;
        cyc_cpu.c = 1;
        cyc_cpu_sbc(0x01);
        EXPECT_EQ(0xFF, cyc_cpu.a);
        EXPECT_EQ(0, cyc_cpu.c);
        EXPECT_EQ(0, cyc_cpu.v);
        EXPECT_EQ(1, cyc_cpu.n);
    }
}

TEST(CpuHelpers, StatusPacking) {
    cyc_cpu_unpack_p(0xFF);
    EXPECT_EQ(0xEF, cyc_cpu_pack_p(0));
    EXPECT_EQ(0xFF, cyc_cpu_pack_p(1));
}

TEST_F(Cpu, KeepIrqPollKeepsAPendingIrqTheLineDropped) {
    boot();
    for (unsigned mode : {6u, 5u}) {
        cyc_cpu.irq_pending = 1;
        cyc_cpu.i = 0;
        assert_irq(false);
        cyc_cpu_read_cycle(0x8000, 0);  // let tick 4 see the dropped line
        cyc_cpu_read_cycle(0x8000, mode);
        EXPECT_EQ(mode == 6 ? 1 : 0, cyc_cpu.irq_pending) << mode;
    }
    cyc_cpu.irq_pending = 0;
    cyc_cpu.nmi_edge = 1;
    cyc_cpu_write_cycle(0x0300, 0, 2);  // a write with mode 2 does not poll
    EXPECT_EQ(0, cyc_cpu.nmi_pending);
}

TEST(CpuProgram, SelfCheckProgramLeavesItsSignature) {
    auto bytes = cyc_test::read_file(cyc_test::program("cpu_selfcheck"));
    ASSERT_TRUE(cyc_test::boot_bytes(bytes));
    for (int i = 0; i < 10000 && !cyc_cpu.jammed; i++) cyc_cpu_interp_step();
    ASSERT_TRUE(cyc_cpu.jammed);
    for (int i = 0; i < 8; i++) EXPECT_EQ(1 << i, cyc_hw.ram[0x10 + i]);
    EXPECT_EQ(0xBA, cyc_hw.ram[0x20]);
    EXPECT_EQ(0xFF, cyc_hw.ram[0x21]);
    EXPECT_EQ(0x5A, cyc_hw.ram[0x22]);
}
