// The MMC3 family, the Namco 108/109 boards, RAMBO-1 and Taito TC0190/
// TC0690: windows, mirroring and nametable pages after register writes,
// and the IRQ counters driven by PPU A12 sequences and CPU cycles chosen
// by the test.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "../support/board_case.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

// CIRAM page of each nametable (0 or $400).
using nametables = std::array<int, 4>;

nametables nametables_seen() {
    nametables n{};
    for (int i = 0; i < 4; i++) n[i] = cyc_cart_ciram_a10(uint16_t(0x2000 + i * 0x400));
    return n;
}

constexpr int P = 0x400;

using registers = std::initializer_list<std::pair<uint8_t, uint8_t>>;

// Bank register writes through an MMC3-style select/data pair, then the
// final bank select and any further writes.
writes banks(registers values, uint8_t final_select = 0, const writes& after = {}) {
    writes w;
    for (auto [r, value] : values) {
        w.push_back({0x8000, r});
        w.push_back({0x8001, value});
    }
    w.push_back({0x8000, final_select});
    w.insert(w.end(), after.begin(), after.end());
    return w;
}

const cart_layout mmc3 = {.mapper = 4, .prg = 128 * KB, .chr = 128 * KB};
// MMC3 after power-on: R6 = 0 and R7 = 1 before the fixed last two banks;
// all CHR banks 0 (the 2 KB banks show pages 0 and 1).
const pages mmc3_prg = {0, 1, 2, 3, 28, 29, 30, 31};
const pages mmc3_chr = {0, 1, 0, 1, 0, 0, 0, 0};
writes mmc3_banks(uint8_t select) {
    return banks({{0, 7}, {1, 10}, {2, 20}, {3, 21}, {4, 22}, {5, 23}, {6, 5}, {7, 9}}, select);
}

const cart_layout txsrom = {.mapper = 118, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout namco95 = {.mapper = 95, .prg = 128 * KB, .chr = 64 * KB};
const cart_layout tengen800037 = {.mapper = 158, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout namco = {.mapper = 206, .prg = 128 * KB, .chr = 64 * KB};
const cart_layout rambo = {.mapper = 64, .prg = 128 * KB, .chr = 128 * KB};
writes rambo_banks(uint8_t select) {
    return banks({{0, 1}, {8, 3}, {1, 5}, {9, 7}, {6, 2}, {7, 3}, {15, 4}}, select);
}
const cart_layout taito = {.mapper = 33, .prg = 128 * KB, .chr = 128 * KB};
const writes taito_banks = {{0x8000, 0x42}, {0x8001, 3},  {0x8002, 1},  {0x8003, 2},
                            {0xA000, 10},   {0xA001, 11}, {0xA002, 12}, {0xBFFF, 13}};
const pages taito_prg = {4, 5, 6, 7, 28, 29, 30, 31};
const pages taito_chr = {2, 3, 4, 5, 10, 11, 12, 13};

const window_case cases[] = {
    // MMC3 powers on with vertical mirroring whatever the header says.
    {"mmc3_power", mmc3, {}, mmc3_prg, mmc3_chr, VERTICAL},
    {"mmc3_banks", mmc3, mmc3_banks(0), {10, 11, 18, 19, 28, 29, 30, 31}, {6, 7, 10, 11, 20, 21, 22, 23}, VERTICAL},
    {"mmc3_both_swaps", mmc3, mmc3_banks(0xC0), {28, 29, 18, 19, 10, 11, 30, 31},
     {20, 21, 22, 23, 6, 7, 10, 11}, VERTICAL},
    {"mmc3_mirroring", mmc3, {{0xA000, 1}}, mmc3_prg, mmc3_chr, HORIZONTAL},
    // Bank values wrap with the image: R6 = $FF on 128 KB is bank 15.
    {"mmc3_wraps", mmc3, banks({{6, 0xFF}, {0, 0xFF}}), {30, 31, 2, 3, 28, 29, 30, 31},
     {126, 127, 0, 1, 0, 0, 0, 0}, VERTICAL},
    // TxSROM: $A000 does not change the mirroring.
    {"txsrom_2k_half", txsrom, banks({{0, 0x80}}, 0, {{0xA000, 1}}),
     mmc3_prg, mmc3_chr, VERTICAL},
    {"txsrom_1k_half", txsrom, banks({{2, 0x80}, {5, 0x81}}, 0x80),
     mmc3_prg, {0, 0, 0, 1, 0, 1, 0, 1}, VERTICAL},
    // TQROM: bank values with bit 6 map the 8 KB of CHR RAM after the
    // 64 KB of CHR ROM (pages 64-71), wrapping within it.
    {"tqrom_chr_ram", {.mapper = 119, .prg = 128 * KB, .chr = 64 * KB},
     banks({{2, 0x40}, {3, 0x47}, {4, 0x48}, {5, 0x3F}, {0, 0x43}}), mmc3_prg,
     {66, 67, 0, 1, 64, 71, 64, 63}, VERTICAL},
    // Namco 108: select and data at $8000-$9FFF only, six-bit CHR banks,
    // four-bit PRG banks; the header's mirroring stays.
    {"namco108_masks", namco,
     writes{{0x8000, 0xC6}, {0x8001, 0xFF}, {0x8000, 0}, {0x9FFF, 0xFF}, {0xA000, 1}, {0xC000, 0}, {0xE001, 0}},
     {30, 31, 2, 3, 28, 29, 30, 31}, {62, 63, 0, 1, 0, 0, 0, 0}, HORIZONTAL},
    {"dxrom_sub1_fixed_32k", {.mapper = 206, .submapper = 1, .nes2 = true, .prg = 128 * KB, .chr = 64 * KB},
     banks({{6, 3}, {0, 4}}), prg32(0), {4, 5, 0, 1, 0, 0, 0, 0}, HORIZONTAL},
    // Mapper 88: CHR A16 follows PPU A12.
    {"namco118_a12_chr", {.mapper = 88, .prg = 128 * KB, .chr = 128 * KB}, banks({{0, 0x45}, {2, 5}}),
     mmc3_prg, {4, 5, 0, 1, 69, 64, 64, 64}, HORIZONTAL},
    {"namco154_power", {.mapper = 154, .prg = 128 * KB, .chr = 128 * KB}, {}, mmc3_prg,
     {0, 1, 0, 1, 64, 64, 64, 64}, ONE_LOW},
    {"namco154_one_screen", {.mapper = 154, .prg = 128 * KB, .chr = 128 * KB},
     writes{{0x8000, 0}, {0x8001, 0x45}, {0xE000, 0x00}, {0xC001, 0x40}}, mmc3_prg,
     {4, 5, 0, 1, 64, 64, 64, 64}, ONE_HIGH},
    {"namco118_ciram", namco95, banks({{0, 0x20}}),
     mmc3_prg, {32, 33, 0, 1, 0, 0, 0, 0}, HORIZONTAL},
    {"namco118_ciram_high", namco95, banks({{1, 0x22}}),
     mmc3_prg, {0, 1, 34, 35, 0, 0, 0, 0}, HORIZONTAL},
    {"namco109_power", {.mapper = 76, .prg = 128 * KB, .chr = 64 * KB}, {}, prg16(0, 7),
     {0, 1, 0, 1, 0, 1, 0, 1}, HORIZONTAL},
    {"namco109_banks", {.mapper = 76, .prg = 128 * KB, .chr = 64 * KB},
     banks({{2, 1}, {3, 2}, {4, 3}, {5, 0x3F}, {6, 0x13}, {7, 5}}, 0, {{0xA001, 9}}),
     {6, 7, 10, 11, 28, 29, 30, 31}, {2, 3, 4, 5, 6, 7, 62, 63}, HORIZONTAL},
    {"rambo_power", rambo, {}, {0, 1, 0, 1, 0, 1, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}, VERTICAL},
    {"rambo_2k_mode", rambo, rambo_banks(0), {4, 5, 6, 7, 8, 9, 30, 31}, {0, 1, 4, 5, 0, 0, 0, 0}, VERTICAL},
    {"rambo_1k_mode_swapped", rambo, rambo_banks(0x60),
     {8, 9, 6, 7, 4, 5, 30, 31}, {1, 3, 5, 7, 0, 0, 0, 0}, VERTICAL},
    {"rambo_1k_mode_high_half", rambo, banks({{0, 1}, {8, 3}, {1, 5}, {9, 7}, {2, 9}}, 0xA0, {{0xA000, 1}}),
     {0, 1, 0, 1, 0, 1, 30, 31}, {9, 0, 0, 0, 1, 3, 5, 7}, HORIZONTAL},
    // Tengen 800037: $A000 is not mirroring.
    {"tengen800037", tengen800037,
     banks({{0, 0x80}, {2, 0x85}}, 0x80, {{0xA000, 1}}), {0, 1, 0, 1, 0, 1, 30, 31},
     {5, 0, 0, 0, 0, 1, 0, 1}, HORIZONTAL},
    {"tc0190_power", taito, {}, {0, 1, 0, 1, 28, 29, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}, VERTICAL},
    // $8000 bit 6 is TC0190's mirroring; addresses decode by $A003.
    {"tc0190_banks", taito, taito_banks, taito_prg, taito_chr, HORIZONTAL},
    {"tc0690_banks", {.mapper = 48, .prg = 128 * KB, .chr = 128 * KB}, taito_banks, taito_prg, taito_chr, VERTICAL},
    {"tc0690_mirroring", {.mapper = 48, .prg = 128 * KB, .chr = 128 * KB}, {{0xE000, 0x40}},
     {0, 1, 0, 1, 28, 29, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}, HORIZONTAL},
};

class Mmc3Family : public ::testing::TestWithParam<window_case> {};

TEST_P(Mmc3Family, WindowsAfterWrites) { expect_windows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Boards, Mmc3Family, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ciram_case {
    const char* name;
    cart_layout layout;
    writes cpu;
    nametables pages;
};

// TxSROM: CIRAM A10 is bit 7 of the bank of the pattern window with the
// nametable's number. Mapper 95: bit 5 of R0 (nametables 0-1) or R1 (2-3).
// Tengen 800037: bit 7 of the bank of that window, as for TxSROM.
TEST(Mmc3Nametables, CiramPageFromTheChrBanks) {
    const ciram_case cases[] = {
        {"txsrom_2k_half", txsrom, banks({{0, 0x80}}), {P, P, 0, 0}},
        {"txsrom_1k_half", txsrom, banks({{2, 0x80}, {5, 0x81}}, 0x80), {P, 0, 0, P}},
        {"namco118_low", namco95, banks({{0, 0x20}}), {P, P, 0, 0}},
        {"namco118_high", namco95, banks({{1, 0x22}}), {0, 0, P, P}},
        {"tengen800037", tengen800037, banks({{0, 0x80}, {2, 0x85}}, 0x80), {P, 0, 0, 0}},
        {"tengen800037_low_half", tengen800037, banks({{0, 0x80}}), {P, P, 0, 0}},
    };
    for (const ciram_case& c : cases) {
        ASSERT_TRUE(boot_numbered(c.layout)) << c.name;
        write_cpu(c.cpu);
        EXPECT_EQ(c.pages, nametables_seen()) << c.name;
    }
}

TEST(Tqrom, OnlyChrRamWindowsAreWritable) {
    ASSERT_TRUE(boot_numbered({.mapper = 119, .prg = 128 * KB, .chr = 64 * KB}));
    write_cpu(banks({{2, 0x40}, {3, 0x47}, {4, 0x48}, {5, 0x3F}, {0, 0x43}}));
    const uint8_t writable[8] = {1, 1, 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(0, std::memcmp(writable, cyc_cart.chr_writable, 8));
}

TEST(Mmc3WorkRam, ProtectRegister) {
    ASSERT_TRUE(boot_numbered(mmc3));
    const struct {
        uint8_t value;
        uint8_t readable, writable;
    } rows[] = {{0x80, 1, 1}, {0xC0, 1, 0}, {0x40, 0, 0}, {0x00, 0, 0}};
    for (auto row : rows) {
        write_cpu({{0xA001, row.value}});
        EXPECT_EQ(row.readable, cyc_cart.wram_readable) << int(row.value);
        EXPECT_EQ(row.writable, cyc_cart.wram_writable) << int(row.value);
    }
}

// ---- IRQ counters ----

// PPU A12 as the test drives it, at CPU cycles it chooses.
void a12_low(uint64_t cycle) {
    cyc_hw.cycles = cycle;
    cyc_cart_ppu_addr(0x0FF0);
}

void a12_high(uint64_t cycle) {
    cyc_hw.cycles = cycle;
    cyc_cart_ppu_addr(0x1000);
}

// One scanline's worth of A12: low for 20 cycles, then a rising edge.
void clock_counter(int times = 1) {
    for (int i = 0; i < times; i++) {
        a12_low(cyc_hw.cycles + 10);
        a12_high(cyc_hw.cycles + 20);
    }
}

// An A12-counter board with its IRQ enabled and a reload due.
void boot_irq(uint16_t mapper, uint8_t latch_write) {
    ASSERT_TRUE(boot_numbered({.mapper = mapper, .prg = 128 * KB, .chr = 64 * KB}));
    uint16_t enable = mapper == 48 ? 0xC002 : 0xE001;
    write_cpu({{0xC000, latch_write}, {0xC001, 0}, {enable, 0}});
}

struct filter_case {
    int low_cycles;  // how long A12 stays low before the second edge
    int clocks;
};

TEST(A12Counter, EdgeCountsAfterThreeCyclesLow) {
    const filter_case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 2}};
    for (const filter_case& c : cases) {
        boot_irq(4, 10);
        a12_high(1000);  // first edge: reload, 10
        a12_low(1002);
        a12_high(1002 + c.low_cycles);
        EXPECT_EQ(10 - (c.clocks - 1), cyc_cart.irq_counter) << c.low_cycles;
    }
}

TEST(A12Counter, FallingEdgeOnlyRecordsTheCycle) {
    boot_irq(4, 10);
    clock_counter();
    a12_low(5000);
    EXPECT_EQ(5000u, cyc_cart.a12_low_cycle);
    a12_low(5010);  // A12 still low: not a new edge
    EXPECT_EQ(5000u, cyc_cart.a12_low_cycle);
    EXPECT_EQ(10, cyc_cart.irq_counter);
}

TEST(A12Counter, IrqWhenTheCountReachesZero) {
    for (uint16_t mapper : {4, 118, 119}) {
        boot_irq(mapper, 2);
        clock_counter(2);  // 2, 1
        EXPECT_FALSE(cyc_cart_irq_out()) << mapper;
        clock_counter();  // 0
        EXPECT_TRUE(cyc_cart_irq_out()) << mapper;
        clock_counter();  // reloads to 2; the IRQ stays until acknowledged
        EXPECT_EQ(2, cyc_cart.irq_counter);
        EXPECT_TRUE(cyc_cart_irq_out()) << mapper;
    }
}

TEST(A12Counter, ReloadTakesTheLatchEvenWhenTheCountIsNotZero) {
    boot_irq(4, 5);
    clock_counter(2);
    EXPECT_EQ(4, cyc_cart.irq_counter);
    write_cpu({{0xC000, 9}, {0xC001, 0}});
    EXPECT_EQ(0, cyc_cart.irq_counter);
    EXPECT_FALSE(cyc_cart_irq_out());  // clearing the count raises nothing
    clock_counter();
    EXPECT_EQ(9, cyc_cart.irq_counter);
}

TEST(A12Counter, LatchOfZeroRaisesOnEveryClock) {
    boot_irq(4, 0);
    for (int i = 0; i < 3; i++) {
        clock_counter();
        EXPECT_TRUE(cyc_cart_irq_out()) << i;
        write_cpu({{0xE000, 0}, {0xE001, 0}});
        EXPECT_FALSE(cyc_cart_irq_out()) << i;
    }
}

TEST(A12Counter, AcknowledgeAndEnable) {
    boot_irq(4, 1);
    clock_counter(2);
    ASSERT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xE001, 0}});  // enabling again does not acknowledge
    EXPECT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xE000, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
    clock_counter(2);  // disabled: the count reaches zero silently
    EXPECT_EQ(0, cyc_cart.irq_counter);
    EXPECT_FALSE(cyc_cart_irq_out());
}

TEST(A12Counter, TraceLineForEveryClock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CYC_MMC3_TRACE", "", 1);  // any value, even empty, asks for it
            boot_irq(4, 1);
            clock_counter(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "MMC3 clk tc=[0-9]+ sl=[0-9]+ dot=[0-9]+ ctr=01 out=0 vbus=1000\n"
        "MMC3 clk tc=[0-9]+ sl=[0-9]+ dot=[0-9]+ ctr=00 out=1 vbus=1000\n");
}

// A latch written $FE is 1: zero on the second clock after the reload,
// and the IRQ 22 CPU cycles after that.
TEST(Tc0690Irq, RaisedTwentyTwoCyclesAfterZero) {
    boot_irq(48, 0xFE);
    clock_counter();
    EXPECT_EQ(1, cyc_cart.irq_counter);
    clock_counter();
    EXPECT_EQ(0, cyc_cart.irq_counter);
    for (int cycle = 1; cycle < 22; cycle++) {
        cyc_cart_m2_tick();
        ASSERT_FALSE(cyc_cart_irq_out()) << cycle;
    }
    cyc_cart_m2_tick();
    EXPECT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xC003, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
}

TEST(Tc0690Irq, DisableCancelsThePendingDelay) {
    boot_irq(48, 0xFF);  // latch 0: zero at once
    clock_counter();
    EXPECT_NE(0, cyc_cart.latch);
    write_cpu({{0xC003, 0}, {0xC002, 0}});
    for (int cycle = 0; cycle < 30; cycle++) cyc_cart_m2_tick();
    EXPECT_FALSE(cyc_cart_irq_out());
}

// ---- RAMBO-1 ----

void boot_rambo(uint8_t latch, uint8_t mode) {
    ASSERT_TRUE(boot_numbered(rambo));
    write_cpu({{0xC000, latch}, {0xC001, mode}, {0xE001, 0}});
}

TEST(RamboIrq, ReloadSetsBitZeroOfTheLatch) {
    const struct {
        uint8_t latch, loaded;
    } rows[] = {{4, 5}, {5, 5}, {0, 0}, {0xFE, 0xFF}};
    for (auto row : rows) {
        boot_rambo(row.latch, 0);
        clock_counter();
        EXPECT_EQ(row.loaded, cyc_cart.irq_counter) << int(row.latch);
        // Counting down from zero reloads the latch as it stands.
        cyc_cart.irq_counter = 0;
        clock_counter();
        EXPECT_EQ(row.latch, cyc_cart.irq_counter) << int(row.latch);
    }
}

TEST(RamboIrq, A12ModeRaisesTwoCyclesAfterZero) {
    boot_rambo(0, 0);
    clock_counter();
    EXPECT_EQ(0, cyc_cart.irq_counter);
    EXPECT_EQ(2, cyc_cart.rambo.irq_delay);
    cyc_cart_m2_tick();
    EXPECT_FALSE(cyc_cart_irq_out());
    cyc_cart_m2_tick();
    EXPECT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xE000, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
}

// Latch 2 loads 3; clocks on every fourth cycle: 3, 2, 1, 0 at cycle 16,
// the IRQ one cycle later.
TEST(RamboIrq, CycleModeCountsEveryFourthCycle) {
    boot_rambo(2, 1);
    for (int cycle = 1; cycle <= 16; cycle++) {
        cyc_cart_m2_tick();
        EXPECT_EQ(cycle < 4 ? 0 : 4 - cycle / 4, cyc_cart.irq_counter) << cycle;
        ASSERT_FALSE(cyc_cart_irq_out()) << cycle;
    }
    clock_counter(3);  // A12 edges do not count in cycle mode
    EXPECT_EQ(0, cyc_cart.irq_counter);
    cyc_cart_m2_tick();
    EXPECT_TRUE(cyc_cart_irq_out());
}

TEST(RamboIrq, AcknowledgeCancelsThePendingDelay) {
    boot_rambo(0, 0);
    clock_counter();
    write_cpu({{0xE000, 0}, {0xE001, 0}});
    for (int cycle = 0; cycle < 4; cycle++) cyc_cart_m2_tick();
    EXPECT_FALSE(cyc_cart_irq_out());
}

TEST(RamboIrq, NoM2TickWithoutACycleCounter) {
    const struct {
        uint16_t mapper;
        uint8_t needs;
    } rows[] = {{4, 0}, {33, 0}, {48, 1}, {64, 1}, {158, 1}, {9, 0}};
    for (auto row : rows) {
        ASSERT_TRUE(boot_numbered({.mapper = row.mapper, .prg = 128 * KB, .chr = 128 * KB}));
        EXPECT_EQ(row.needs, cyc_cart.needs_m2_tick) << row.mapper;
    }
}

// The RAMBO-1 block follows the common fields in the board's state value,
// byte by byte in record order; other boards leave it out.
TEST(RamboHash, BlockFoldedInRecordOrder) {
    ASSERT_TRUE(boot_numbered(rambo));
    clear_board_fields();
    EXPECT_EQ(hash_of_one_followed_by(0), hash_with(cyc_cart.rambo.nt[7], 1));
    EXPECT_EQ(hash_of_one_followed_by(26), hash_with(cyc_cart.rambo.regs[0], 1));
    EXPECT_EQ(hash_of_one_followed_by(9), hash_with(cyc_cart.rambo.prescaler, 1));
    cyc_cart.mapper = 4;
    cyc_cart_power_on();
    uint64_t before = cyc_cart_hash(0);
    EXPECT_EQ(before, hash_with(cyc_cart.rambo.prescaler, 3));
}

}  // namespace
