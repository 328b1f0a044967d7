// The Bandai boards: windows and mirroring after register writes and PPU
// addresses (which port takes writes by submapper, BA-JUMP2's outer half,
// Oeka Kids' CHR by nametable row), the 16-bit IRQ counter, what $6000
// reads return, the barcode's bar levels over time, BA-JUMP2's native-code
// veto and the state hash. Every page of the synthetic images holds its own
// number, so a window's byte names its page.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

constexpr int H = 0, V = 1, LOW = 2, HIGH = 3;
const pages chr_in_order = chr8(0);

cart_layout lz93d50(uint8_t submapper) {
    return {.mapper = 16, .submapper = submapper, .nes2 = true, .prg = 256 * KB, .chr = 256 * KB};
}
const cart_layout x24c01 = {.mapper = 159, .prg = 256 * KB, .chr = 256 * KB};
const cart_layout datach = {.mapper = 157, .prg = 256 * KB, .chr = 0, .flags6 = 2};
const cart_layout ba_jump2 = {.mapper = 153, .prg = 512 * KB, .chr = 0};
const cart_layout oeka_kids = {.mapper = 96, .prg = 128 * KB, .chr = 0};

struct window_case {
    const char* name;
    cart_layout layout;
    writes cpu;
    std::vector<uint16_t> ppu;  // PPU addresses seen after the writes
    pages prg;
    pages chr;
    int mirroring;
    friend void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }
};

// Register writes that would show: CHR 1 KB banks 1-8, PRG bank 5, mirroring.
writes asic_at(uint16_t base, uint8_t mirror) {
    writes w;
    for (uint8_t k = 0; k < 8; k++) w.push_back({uint16_t(base + k), uint8_t(k + 1)});
    w.push_back({uint16_t(base + 8), 5});
    w.push_back({uint16_t(base + 9), mirror});
    return w;
}
const pages banks_1_to_8 = {1, 2, 3, 4, 5, 6, 7, 8};
const pages chr_zero = {0, 0, 0, 0, 0, 0, 0, 0};

// On BA-JUMP2, register k carries PRG A18 while PPU A10-A11 select it.
const writes outer_in_register_1 = {{0x8008, 3}, {0x8001, 1}};

const window_case window_cases[] = {
    {"lz93d50_power_on", lz93d50(5), {}, {}, prg16(0, 15), chr_zero, V},
    {"lz93d50_registers", lz93d50(5), asic_at(0x8000, 1), {}, prg16(5, 15), banks_1_to_8, H},
    {"lz93d50_mirrors_every_16_bytes", lz93d50(5), asic_at(0xFFF0, 3), {}, prg16(5, 15), banks_1_to_8, HIGH},
    {"lz93d50_ignores_6000", lz93d50(5), asic_at(0x6000, 2), {}, prg16(0, 15), chr_zero, V},
    {"fcg_registers_at_6000", lz93d50(4), asic_at(0x7FF0, 2), {}, prg16(5, 15), banks_1_to_8, LOW},
    {"fcg_ignores_8000", lz93d50(4), asic_at(0x8000, 2), {}, prg16(0, 15), chr_zero, V},
    {"submapper_0_takes_both", lz93d50(0), asic_at(0x6000, 2), {}, prg16(5, 15), banks_1_to_8, LOW},
    {"x24c01", x24c01, asic_at(0xC000, 0), {}, prg16(5, 15), banks_1_to_8, V},
    {"x24c01_ignores_6000", x24c01, asic_at(0x6000, 1), {}, prg16(0, 15), chr_zero, V},
    {"datach_chr_ram_in_order", datach, asic_at(0x8000, 1), {}, prg16(5, 15), chr_in_order, H},
    {"ba_jump2_inner_half", ba_jump2, outer_in_register_1, {0x0000}, prg16(3, 15), chr_in_order, V},
    {"ba_jump2_outer_half_by_ppu_address", ba_jump2, outer_in_register_1, {0x0400}, prg16(19, 31),
     chr_in_order, V},
    {"ba_jump2_nametable_fetch_selects_too", ba_jump2, outer_in_register_1, {0x0400, 0x2C00}, prg16(3, 15),
     chr_in_order, V},
    {"oeka_kids_power_on", oeka_kids, {}, {}, prg32(0), chr4(0, 3), -1},
    // The ROM byte under $F000 is 7 (page 7), so $07 passes whole: PRG bank
    // 3 and the upper 16 KB of CHR. Under $8000 it is 0, which clears all.
    {"oeka_kids_bank_and_chr_half", oeka_kids, {{0xF000, 0x07}}, {}, prg32(3), chr4(4, 7), -1},
    {"oeka_kids_bus_conflict", oeka_kids, {{0x8000, 0x07}}, {}, prg32(0), chr4(0, 3), -1},
    {"oeka_kids_row_on_entering_nametables", oeka_kids, {}, {0x1000, 0x2200, 0x23C0}, prg32(0), chr4(2, 3),
     -1},
    {"oeka_kids_row_only_from_pattern_space", oeka_kids, {}, {0x1000, 0x2300, 0x2100}, prg32(0), chr4(3, 3),
     -1},
};

class BandaiWindows : public ::testing::TestWithParam<window_case> {};

TEST_P(BandaiWindows, AfterWritesAndPpuAddresses) {
    const window_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.layout)) << "image refused";
    write_cpu(c.cpu);
    for (uint16_t a : c.ppu) cyc_cart_ppu_addr(a);
    EXPECT_EQ(c.prg, prg_seen());
    EXPECT_EQ(c.chr, chr_seen());
    if (c.mirroring >= 0) {
        EXPECT_EQ(c.mirroring, cyc_cart.mirroring);
    }
}

INSTANTIATE_TEST_SUITE_P(Bandai, BandaiWindows, ::testing::ValuesIn(window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- IRQ counter ------------------------------------------------------------

void run_cycles(int n) {
    for (int i = 0; i < n; i++) {
        cyc_hw.cycles++;
        cyc_cart_m2_tick();
    }
}

struct irq_case {
    const char* name;
    cart_layout layout;
    uint16_t port;  // $6000 (FCG: the counter itself) or $8000 (LZ93D50: a latch)
    friend void PrintTo(const irq_case& c, std::ostream* os) { *os << c.name; }
};

const irq_case irq_cases[] = {
    {"lz93d50_reloads_from_its_latch", lz93d50(5), 0x8000},
    {"fcg_writes_the_counter", lz93d50(4), 0x6000},
};

class BandaiIrq : public ::testing::TestWithParam<irq_case> {};

// Counter 3: the cycle after the enabling write is skipped, then 3, 2, 1, 0
// count down and the fifth cycle wraps from 0 and raises the IRQ.
TEST_P(BandaiIrq, RaisedWhenTheCounterWrapsFromZero) {
    uint16_t port = GetParam().port;
    ASSERT_TRUE(boot_numbered(GetParam().layout));
    write_cpu({{uint16_t(port + 11), 3}, {uint16_t(port + 12), 0}, {uint16_t(port + 10), 1}});
    run_cycles(4);
    EXPECT_FALSE(cyc_cart_irq_out());
    run_cycles(1);
    EXPECT_TRUE(cyc_cart_irq_out());
    EXPECT_EQ(0xFFFF, cyc_cart.irq_counter16);
    write_cpu({{uint16_t(port + 10), 0}});
    EXPECT_FALSE(cyc_cart_irq_out()) << "the enable write acknowledges";
    uint16_t counter = cyc_cart.irq_counter16;
    run_cycles(100);
    EXPECT_EQ(counter, cyc_cart.irq_counter16) << "disabled, the counter stands";
}

INSTANTIATE_TEST_SUITE_P(Bandai, BandaiIrq, ::testing::ValuesIn(irq_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BandaiIrq, LatchWritesLeaveTheRunningCounterAlone) {
    ASSERT_TRUE(boot_numbered(lz93d50(5)));
    write_cpu({{0x800B, 0x34}, {0x800C, 0x12}});
    EXPECT_EQ(0x1234, cyc_cart.irq_latch16);
    EXPECT_EQ(0, cyc_cart.irq_counter16);
    write_cpu({{0x800A, 0}});
    EXPECT_EQ(0x1234, cyc_cart.irq_counter16);
}

// --- $6000-$7FFF reads ---------------------------------------------------------

struct read_case {
    const char* name;
    cart_layout layout;
    writes cpu;
    void (*prepare)();  // state the writes cannot reach; may be null
    uint8_t open_bus;
    int value;  // -1: not driven
    friend void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }
};

void chip_pulls_sda() { cyc_cart.eeprom[0].sda_low = 1; }
void cart_chip_pulls_sda() { cyc_cart.eeprom[1].sda_low = 1; }
void read_enable_set() { cyc_cart.ctrl = 0x80; }

const read_case read_cases[] = {
    {"eeprom_port_closed", lz93d50(5), {{0x800D, 0x40}}, nullptr, 0x00, -1},
    {"sda_released_reads_1", lz93d50(5), {{0x800D, 0x80}}, nullptr, 0x0A, 0x1A},
    {"sda_pulled_low_reads_0", x24c01, {{0x800D, 0x80}}, chip_pulls_sda, 0xFF, 0xEF},
    {"fcg_has_no_port", lz93d50(4), {}, read_enable_set, 0x00, -1},
    {"datach_sda_and_no_bar", datach, {{0x800D, 0x80}}, nullptr, 0xEF, 0xF7},
    {"datach_cart_chip_pulls_sda", datach, {{0x800D, 0x80}}, cart_chip_pulls_sda, 0xFF, 0xE7},
    {"ba_jump2_work_ram", ba_jump2, {{0x800D, 0x20}, {0x7FFF, 0x5A}}, nullptr, 0x00, 0x5A},
    {"ba_jump2_read_enable_clears_bit_4", ba_jump2, {{0x800D, 0x20}, {0x7FFF, 0x5A}, {0x800D, 0xA0}}, nullptr,
     0x00, 0x4A},
    {"ba_jump2_work_ram_off", ba_jump2, {{0x800D, 0x20}, {0x7FFF, 0x5A}, {0x800D, 0x00}}, nullptr, 0x00, -1},
    {"ba_jump2_read_enable_alone_drives", ba_jump2, {{0x800D, 0x80}}, nullptr, 0xFF, 0xEF},
    // Written while the work RAM was off: the $FF the loader filled stays.
    {"ba_jump2_write_while_off_is_dropped", ba_jump2, {{0x7FFF, 0x11}, {0x800D, 0x20}}, nullptr, 0x00, 0xFF},
};

class BandaiRead : public ::testing::TestWithParam<read_case> {};

TEST_P(BandaiRead, At7FFF) {
    const read_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.layout));
    write_cpu(c.cpu);
    if (c.prepare) c.prepare();
    uint8_t value = c.open_bus;
    bool driven = cyc_cart_cpu_read(0x7FFF, &value);
    EXPECT_EQ(c.value >= 0, driven);
    if (driven) {
        EXPECT_EQ(c.value, value);
    }
}

INSTANTIATE_TEST_SUITE_P(Bandai, BandaiRead, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Datach --------------------------------------------------------------------

// The bar level at $6000 bit 3 over time: 0 before the code, each module
// for its whole span, 0 after the last.
TEST(Datach, BarLevelsFollowTheQueuedModules) {
    ASSERT_TRUE(boot_numbered(datach));
    write_cpu({{0x800D, 0x80}});
    constexpr uint64_t start = 1000, span = 7;
    cyc_hw.cycles = start;
    ASSERT_TRUE(cyc_datach_set_barcode("4901234567894", int(span)));
    auto bar = [](uint64_t t) {
        cyc_hw.cycles = t;
        uint8_t v = 0;
        cyc_cart_cpu_read(0x6000, &v);
        return char('0' + ((v >> 3) & 1));
    };
    const cyc_datach_reader& r = cyc_cart.datach;
    ASSERT_EQ(160u, r.bit_count);
    std::string queued, first, last;
    for (uint32_t i = 0; i < r.bit_count; i++) {
        queued += char('0' + r.bits[i]);
        first += bar(start + i * span);
        last += bar(start + i * span + span - 1);
    }
    EXPECT_EQ(queued, first);
    EXPECT_EQ(queued, last);
    EXPECT_EQ(std::string(33, '1') + "010", first.substr(0, 36));
    EXPECT_EQ('0', bar(start - 1));
    EXPECT_EQ('0', bar(start + 160 * span));
}

// The cartridge's chip is clocked by bit 3 of the CHR register that the PPU
// address selects, so the PPU's fetches move its clock line.
TEST(Datach, PpuAddressClocksTheCartridgeChip) {
    ASSERT_TRUE(boot_numbered(datach));
    write_cpu({{0x8000, 0x00}, {0x8001, 0x08}, {0x800D, 0xC0}});
    cyc_eeprom& chip = cyc_cart.eeprom[1];
    cyc_cart_ppu_addr(0x0400);  // SCL high
    write_cpu({{0x800D, 0x00}});  // SDA falls: START
    ASSERT_EQ(1, chip.state);
    for (int b = 7; b >= 0; b--) {
        cyc_cart_ppu_addr(0x0000);
        write_cpu({{0x800D, uint8_t(((0xA1 >> b) & 1) ? 0xC0 : 0x00)}});
        cyc_cart_ppu_addr(0x0400);
    }
    EXPECT_EQ(4, chip.state) << "the byte is complete and awaits its acknowledge";
    EXPECT_EQ(5, chip.next_state) << "$A1 on a 24C01 reads from address $50";
    EXPECT_EQ(0x50, chip.address);
}

// --- BA-JUMP2's native-code veto -------------------------------------------------

TEST(BaJump2, NativeCodeOnlyWhileTheSelectableRegistersAgree) {
    ASSERT_TRUE(boot_numbered(ba_jump2));
    EXPECT_TRUE(cyc_cart_native_allowed());
    write_cpu({{0x8002, 1}});
    EXPECT_FALSE(cyc_cart_native_allowed());
    write_cpu({{0x8000, 1}, {0x8001, 3}, {0x8003, 1}, {0x8004, 0}});
    EXPECT_TRUE(cyc_cart_native_allowed()) << "registers 4-7 never select the outer half";
    ASSERT_TRUE(boot_numbered({.mapper = 153, .prg = 256 * KB, .chr = 0}));
    write_cpu({{0x8002, 1}});
    EXPECT_TRUE(cyc_cart_native_allowed()) << "256 KB has one half";
}

// --- State hash -------------------------------------------------------------------

TEST(BandaiHash, FoldsBothEepromsAndTheDatachReader) {
    ASSERT_TRUE(boot_numbered(lz93d50(5)));
    uint64_t h = cyc_cart_hash(0);
    cyc_cart.datach.bits[0] = 1;
    EXPECT_EQ(h, cyc_cart_hash(0)) << "only the Datach folds the reader";
    cyc_cart.eeprom[1].mem[200] ^= 1;
    EXPECT_NE(h, cyc_cart_hash(0)) << "the second record counts even without a chip";
    h = cyc_cart_hash(0);
    cyc_cart.eeprom[0].write_due = 5;
    EXPECT_NE(h, cyc_cart_hash(0));

    ASSERT_TRUE(boot_numbered(datach));
    h = cyc_cart_hash(0);
    cyc_cart.datach.start_cycle = 1;
    EXPECT_NE(h, cyc_cart_hash(0));
}

}  // namespace
