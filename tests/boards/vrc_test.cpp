// Konami VRC1, VRC2, VRC4 and VRC3: which register each wiring of the
// select lines reaches, the windows and mirroring after writes (VRC6's
// too), the $6000 rules of VRC2 and small-RAM VRC4 boards, the scanline
// IRQ's cadence and guard cycle, and VRC3's 16-bit and 8-bit counter.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "../support/board_case.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

constexpr int H = 0, V = 1, LOW = 2, HIGH = 3;

// --- Register select ----------------------------------------------------------

// A board variant and the address offsets within a 4 KB register block that
// select registers 0-3; `stray` lies on the other wiring's lines, which a
// board with a submapper ignores (it selects register 0 there).
struct select_case {
    const char* name;
    uint16_t mapper;
    uint8_t submapper;
    uint16_t offset[4];
    uint16_t stray;
    bool vrc2;
    friend void PrintTo(const select_case& c, std::ostream* os) { *os << c.name; }
};

const select_case select_cases[] = {
    {"m21_vrc4a_lines", 21, 0, {0x00, 0x02, 0x04, 0x06}, 0, false},
    {"m21_vrc4c_lines", 21, 0, {0x00, 0x40, 0x80, 0xC0}, 0, false},
    {"m21_sub1_vrc4a", 21, 1, {0x00, 0x02, 0x04, 0x06}, 0xC0, false},
    {"m21_sub2_vrc4c", 21, 2, {0x00, 0x40, 0x80, 0xC0}, 0x06, false},
    {"m22_vrc2a", 22, 0, {0x00, 0x02, 0x01, 0x03}, 0x0C, true},
    {"m23_vrc4f_lines", 23, 0, {0x00, 0x01, 0x02, 0x03}, 0, false},
    {"m23_vrc4e_lines", 23, 0, {0x00, 0x04, 0x08, 0x0C}, 0, false},
    {"m23_sub1_vrc4f", 23, 1, {0x00, 0x01, 0x02, 0x03}, 0x0C, false},
    {"m23_sub2_vrc4e", 23, 2, {0x00, 0x04, 0x08, 0x0C}, 0x03, false},
    {"m23_sub3_vrc2b", 23, 3, {0x00, 0x01, 0x02, 0x03}, 0x0C, true},
    {"m25_vrc4b_lines", 25, 0, {0x00, 0x02, 0x01, 0x03}, 0, false},
    {"m25_vrc4d_lines", 25, 0, {0x00, 0x08, 0x04, 0x0C}, 0, false},
    {"m25_sub1_vrc4b", 25, 1, {0x00, 0x02, 0x01, 0x03}, 0x0C, false},
    {"m25_sub2_vrc4d", 25, 2, {0x00, 0x08, 0x04, 0x0C}, 0x03, false},
    {"m25_sub3_vrc2c", 25, 3, {0x00, 0x02, 0x01, 0x03}, 0x0C, true},
};

class VrcSelect : public ::testing::TestWithParam<select_case> {
protected:
    void SetUp() override {
        const select_case& c = GetParam();
        ASSERT_TRUE(boot_numbered({.mapper = c.mapper, .submapper = c.submapper, .nes2 = c.mapper != 22,
                                   .prg = 256 * KB, .chr = 256 * KB, .byte10 = uint8_t(c.mapper != 22 ? 7 : 0)}));
    }
    uint16_t at(uint16_t block, int g) const { return uint16_t(block | GetParam().offset[g]); }
};

// Low nibble, high bits, then the same for the block's second register.
TEST_P(VrcSelect, ChrRegistersTakeTheirNibbles) {
    const select_case& c = GetParam();
    write_cpu({{at(0xB000, 0), 0x25}, {at(0xB000, 1), 0x1A}, {at(0xE000, 2), 0x07}, {at(0xE000, 3), 0x13}});
    EXPECT_EQ(c.vrc2 ? 0x0A5 : 0x1A5, cyc_cart.vrc_chr[0]);
    EXPECT_EQ(c.vrc2 ? 0x037 : 0x137, cyc_cart.vrc_chr[7]);
    const int shift = c.mapper == 22 ? 1 : 0;  // 256 KB: pages wrap at 256
    pages chr{};
    chr[0] = (cyc_cart.vrc_chr[0] >> shift) & 0xFF;
    chr[7] = (cyc_cart.vrc_chr[7] >> shift) & 0xFF;
    EXPECT_EQ(chr, chr_seen());
    if (c.stray) {
        write_cpu({{uint16_t(0xB000 | c.stray), 0x0C}});
        EXPECT_EQ(c.vrc2 ? 0x0AC : 0x1AC, cyc_cart.vrc_chr[0]);
    }
}

// $9000: VRC4 has mirroring at register 0 and the PRG swap and work-RAM
// enable at register 2; every VRC2 write there is a one-bit mirroring.
TEST_P(VrcSelect, MirroringAndControl) {
    const select_case& c = GetParam();
    write_cpu({{at(0x9000, 2), 0x02}, {0x8000, 5}});
    const pages swapped = {60, 61, 2, 3, 10, 11, 62, 63}, plain = {10, 11, 2, 3, 60, 61, 62, 63};
    EXPECT_EQ(c.vrc2 ? plain : swapped, prg_seen());
    EXPECT_EQ(V, cyc_cart.mirroring);
    write_cpu({{at(0x9000, 0), 0x03}, {at(0x9000, 1), 0x00}, {at(0x9000, 3), 0x00}});
    EXPECT_EQ(c.vrc2 ? V : HIGH, cyc_cart.mirroring);
    write_cpu({{at(0x9000, 0), 0x01}});
    EXPECT_EQ(H, cyc_cart.mirroring);
}

// $F000: VRC4's latch nibbles; VRC2 has no IRQ at all.
TEST_P(VrcSelect, IrqLatchNibbles) {
    const select_case& c = GetParam();
    write_cpu({{at(0xF000, 0), 0x3C}, {at(0xF000, 1), 0x0A}});
    EXPECT_EQ(c.vrc2 ? 0x00 : 0xAC, cyc_cart.irq_latch);
    EXPECT_EQ(c.vrc2 ? 0 : 1, cyc_cart.needs_m2_tick);
}

INSTANTIATE_TEST_SUITE_P(EveryWiring, VrcSelect, ::testing::ValuesIn(select_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Windows after writes -------------------------------------------------------

const cart_layout vrc4 = {.mapper = 21, .prg = 256 * KB, .chr = 256 * KB};
const cart_layout vrc1 = {.mapper = 75, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout vrc3 = {.mapper = 73, .prg = 128 * KB, .chr = 8 * KB};

const cart_layout vrc6a = {.mapper = 24, .prg = 256 * KB, .chr = 256 * KB};
const cart_layout vrc6b = {.mapper = 26, .prg = 256 * KB, .chr = 256 * KB};
const pages vrc6_prg_power_on = {0, 1, 2, 3, 0, 1, 62, 63};

// VRC6 CHR registers R0-R5, then the control value.
writes vrc6_chr(uint8_t ctrl) {
    return {{0xD000, 5}, {0xD001, 8}, {0xD002, 0x13}, {0xD003, 0x21}, {0xE000, 0x31}, {0xE001, 0x42},
            {0xB003, ctrl}};
}

const window_case window_cases[] = {
    {"vrc4_power_on", vrc4, {}, {0, 1, 2, 3, 60, 61, 62, 63}, {0, 0, 0, 0, 0, 0, 0, 0}, V},
    {"vrc4_banks", vrc4, {{0x8000, 0x25}, {0xA000, 0x3F}, {0xC000, 9}, {0xC002, 1}, {0xD004, 4}},
     {10, 11, 62, 63, 60, 61, 62, 63}, {0, 0, 0x19, 0, 0, 4, 0, 0}, V},
    {"vrc4_one_screen_low", vrc4, {{0x9000, 2}}, {0, 1, 2, 3, 60, 61, 62, 63}, {}, LOW},
    {"vrc2a_chr_in_2k_steps", {.mapper = 22, .prg = 128 * KB, .chr = 128 * KB}, {{0xB000, 5}, {0xC000, 9}},
     {0, 1, 2, 3, 28, 29, 30, 31}, {2, 0, 4, 0, 0, 0, 0, 0}, V},
    {"vrc1_power_on", vrc1, {}, {0, 1, 2, 3, 4, 5, 30, 31}, chr4(0, 0), V},
    {"vrc1_banks", vrc1, {{0x8000, 0x13}, {0xA000, 4}, {0xC000, 5}, {0x9000, 0x07}, {0xE000, 2}, {0xF000, 0x13}},
     {6, 7, 8, 9, 10, 11, 30, 31}, chr4(18, 19), H},
    {"vrc1_b_and_d_do_nothing", vrc1, {{0xB000, 3}, {0xD000, 3}}, {0, 1, 2, 3, 4, 5, 30, 31}, chr4(0, 0), V},
    {"vrc3_power_on", vrc3, {}, prg16(0, 7), chr8(0), H},
    {"vrc3_bank", vrc3, {{0xF000, 0x0D}, {0xE000, 3}}, prg16(5, 7), chr8(0), H},
    {"vrc6_power_on", vrc6a, {}, vrc6_prg_power_on, {}, H},
    {"vrc6_prg_banks", vrc6a, {{0x8000, 0x13}, {0xC000, 0x2B}}, {12, 13, 14, 15, 22, 23, 62, 63}, {}, H},
    {"vrc6_layout0", vrc6a, {{0xD000, 1}, {0xD001, 2}, {0xD002, 3}, {0xD003, 4}, {0xE000, 5}, {0xE001, 6},
                             {0xE002, 7}, {0xE003, 8}},
     vrc6_prg_power_on, {1, 2, 3, 4, 5, 6, 7, 8}, H},
    {"vrc6_layout1_2k_pairs", vrc6a, vrc6_chr(0x21), vrc6_prg_power_on, {4, 5, 8, 9, 0x12, 0x13, 0x20, 0x21}, H},
    {"vrc6_layout1_same_page_twice", vrc6a, vrc6_chr(0x01), vrc6_prg_power_on,
     {5, 5, 8, 8, 0x13, 0x13, 0x21, 0x21}, H},
    {"vrc6_layout2", vrc6a, vrc6_chr(0x22), vrc6_prg_power_on, {5, 8, 0x13, 0x21, 0x30, 0x31, 0x42, 0x43}, H},
    {"vrc6_layout3_same_page_twice", vrc6a, vrc6_chr(0x03), vrc6_prg_power_on,
     {5, 8, 0x13, 0x21, 0x31, 0x31, 0x42, 0x42}, H},
    // VRC6b swaps A0 and A1: $D001 is R2, $D002 is R1.
    {"vrc6b_swapped_lines", vrc6b, {{0xB003, 0}, {0xD001, 7}, {0xD002, 9}}, vrc6_prg_power_on,
     {0, 9, 7, 0, 0, 0, 0, 0}, H},
};

TEST(VrcWindows, AfterWrites) {
    for (const window_case& c : window_cases) {
        SCOPED_TRACE(c.name);
        expect_windows(c);
    }
}

// --- $6000-$7FFF ------------------------------------------------------------------

uint8_t read_with_open_bus(uint16_t address, uint8_t open_bus) {
    cyc_hw.data_bus = open_bus;
    return cyc_bus_read(address);
}

TEST(VrcLowSpace, Vrc2WithoutWorkRamHasALatchBit) {
    ASSERT_TRUE(boot_numbered({.mapper = 23, .submapper = 3, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB}));
    write_cpu({{0x6000, 0xFF}, {0x7000, 0x00}});
    EXPECT_EQ(0x41, read_with_open_bus(0x6ABC, 0x40));
    EXPECT_EQ(0x40, read_with_open_bus(0x7000, 0x40));  // not driven
    EXPECT_EQ(0, cyc_hw.data_driven);
    write_cpu({{0x6FFF, 0xFE}});
    EXPECT_EQ(0x56, read_with_open_bus(0x6000, 0x57));
}

TEST(VrcLowSpace, Vrc4WithTwoKilobytesLeavesTheUpperHalfUndriven) {
    ASSERT_TRUE(boot_numbered({.mapper = 21, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB, .byte10 = 5}));
    write_cpu({{0x6000, 0x12}});
    EXPECT_EQ(0x40, read_with_open_bus(0x6000, 0x40)) << "work RAM off until $9002 bit 0";
    write_cpu({{0x9004, 0x01}, {0x6000, 0x12}, {0x7000, 0x34}});
    EXPECT_EQ(0x12, read_with_open_bus(0x6800, 0x40));  // 2 KB mirrors
    EXPECT_EQ(0x40, read_with_open_bus(0x7000, 0x40));
    EXPECT_EQ(0x12, read_with_open_bus(0x6000, 0x40));
}

TEST(VrcLowSpace, Vrc2WithWorkRamNeedsNoEnable) {
    ASSERT_TRUE(boot_numbered({.mapper = 23, .submapper = 3, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB,
                               .byte10 = 7}));
    write_cpu({{0x7123, 0x5A}});
    EXPECT_EQ(0x5A, read_with_open_bus(0x7123, 0x40));
}

// --- IRQ ------------------------------------------------------------------------

// Runs the board's cycle work as the clock does: the cycle count moves on,
// then the M2 tick.
void tick() {
    cyc_hw.cycles++;
    cyc_cart_m2_tick();
}

// CPU cycles from the last write to each of the first `count` IRQs, with
// each IRQ acknowledged as soon as it is seen.
std::vector<uint64_t> irq_times(uint16_t ack_address, int count, uint64_t limit = 100000) {
    std::vector<uint64_t> times;
    const uint64_t start = cyc_hw.cycles;
    while (int(times.size()) < count && cyc_hw.cycles - start < limit) {
        tick();
        if (!cyc_cart_irq_out()) continue;
        times.push_back(cyc_hw.cycles - start);
        cyc_bus_write(ack_address, 0);
    }
    return times;
}

// VRC4a/c (mapper 21, both wirings): latch $F000/$F002, control $F004,
// acknowledge $F006.
void boot_vrc4() { ASSERT_TRUE(boot_numbered({.mapper = 21, .prg = 128 * KB, .chr = 128 * KB})); }

TEST(VrcIrq, ScanlineModeFiresEvery114And114And113Cycles) {
    boot_vrc4();
    write_cpu({{0xF000, 0x0F}, {0xF002, 0x0F}, {0xF004, 0x03}});  // latch $FF, on, re-enabled by acks
    std::vector<uint64_t> t = irq_times(0xF006, 7);
    ASSERT_EQ(7u, t.size());
    EXPECT_EQ(115u, t[0]) << "the write's own cycle does not count";
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < t.size(); i++) gaps.push_back(t[i] - t[i - 1]);
    EXPECT_EQ((std::vector<uint64_t>{114, 113, 114, 114, 113, 114}), gaps);
    EXPECT_EQ(341u, t[6] - t[3]);
}

struct irq_case {
    const char* name;
    uint8_t latch, control;
    std::vector<uint64_t> times;
};

TEST(VrcIrq, CounterRunsFromTheLatchToTheWrap) {
    const irq_case cases[] = {
        // Cycle mode: $FE, then $FF, then the wrap; not in the write's cycle.
        {"cycle_mode", 0xFE, 0x07, {3, 5}},
        // Scanline mode from $FD: three prescaler wraps to the first IRQ.
        {"scanline_mode", 0xFD, 0x03, {1 + 114 + 114 + 113, 1 + 341 + 341}},
        // An acknowledge without control bit 0 stops the counter.
        {"ack_disables", 0xFE, 0x06, {3}},
        {"disabled", 0xFE, 0x05, {}},
    };
    for (const irq_case& c : cases) {
        boot_vrc4();
        write_cpu({{0xF000, uint8_t(c.latch & 15)}, {0xF002, uint8_t(c.latch >> 4)}, {0xF004, c.control}});
        std::vector<uint64_t> t = irq_times(0xF006, 2, 2000);
        EXPECT_EQ(c.times, t) << c.name;
    }
}

TEST(VrcIrq, AcknowledgeClearsTheLineAndControlReloads) {
    boot_vrc4();
    write_cpu({{0xF000, 0x0E}, {0xF002, 0x0F}, {0xF004, 0x06}});
    for (int i = 0; i < 3; i++) tick();
    EXPECT_TRUE(cyc_cart_irq_out());
    EXPECT_EQ(0xFE, cyc_cart.irq_counter);
    write_cpu({{0xF004, 0x04}});  // control without bit 1: no reload, line cleared
    EXPECT_FALSE(cyc_cart_irq_out());
    EXPECT_EQ(0, cyc_cart.irq_enable);
    write_cpu({{0xF000, 0x01}, {0xF004, 0x06}});
    EXPECT_EQ(0xF1, cyc_cart.irq_counter);
    EXPECT_EQ(341, cyc_cart.irq_prescaler);
}

// --- VRC3 -----------------------------------------------------------------------

struct vrc3_case {
    const char* name;
    uint8_t control;
    uint16_t counter, latch;
    uint16_t after;
    bool irq;
};

// The counter is loaded by a control write with bit 1, then the latch is
// changed (in no time, so the next cycle is still the write's guarded one).
TEST(Vrc3Irq, SixteenAndEightBitCounting) {
    const vrc3_case cases[] = {
        {"eight_bit_reload_keeps_high_byte", 0x06, 0x56FF, 0x1234, 0x5634, true},
        {"sixteen_bit_carries", 0x02, 0x56FF, 0x1234, 0x5700, false},
        {"sixteen_bit_reload", 0x02, 0xFFFF, 0x1234, 0x1234, true},
        {"eight_bit_counts_low_byte", 0x06, 0x56FE, 0x1234, 0x56FF, false},
    };
    for (const vrc3_case& c : cases) {
        ASSERT_TRUE(boot_numbered(vrc3));
        auto nibbles = [](uint16_t v) {
            return writes{{0x8000, uint8_t(v & 15)}, {0x9000, uint8_t(v >> 4 & 15)},
                          {0xA000, uint8_t(v >> 8 & 15)}, {0xB000, uint8_t(v >> 12)}};
        };
        write_cpu(nibbles(c.counter));
        write_cpu({{0xC000, c.control}});
        for (auto [address, value] : nibbles(c.latch)) cyc_bus_write(address, value);
        tick();
        EXPECT_EQ(c.counter, cyc_cart.irq_counter16) << c.name << ": the write's cycle";
        tick();
        EXPECT_EQ(c.after, cyc_cart.irq_counter16) << c.name;
        EXPECT_EQ(c.irq, cyc_cart_irq_out()) << c.name;
    }
}

TEST(Vrc3Irq, AcknowledgeReenablesByModeBitZero) {
    ASSERT_TRUE(boot_numbered(vrc3));
    write_cpu({{0x8000, 0xF}, {0x9000, 0xF}, {0xA000, 0xF}, {0xB000, 0xF}, {0xC000, 0x03}});
    tick();
    tick();
    EXPECT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xD000, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
    tick();
    EXPECT_TRUE(cyc_cart_irq_out()) << "reloaded $FFFF wraps again";
}

}  // namespace
