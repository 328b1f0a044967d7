// MMC1 and MMC1A: the serial port with its read-modify-write guard, the
// PRG modes, CHR modes, mirroring, work-RAM banking and enable, and the
// outer 256 KB bank that follows PPU A12 in 4 KB CHR mode.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "../support/board_case.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

constexpr uint16_t CTRL = 0x8000, CHR0 = 0xA000, CHR1 = 0xC000, PRG = 0xE000;

// The five serial writes that load a register, low bit first.
writes serial(uint16_t address, uint8_t value) {
    writes w;
    for (int bit = 0; bit < 5; bit++) w.push_back({address, uint8_t((value >> bit) & 1)});
    return w;
}

writes serial(std::initializer_list<std::pair<uint16_t, uint8_t>> registers) {
    writes w;
    for (auto [address, value] : registers) {
        writes one = serial(address, value);
        w.insert(w.end(), one.begin(), one.end());
    }
    return w;
}

writes operator+(writes a, const writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr uint16_t MMC1A = 155;
const cart_layout sxrom = {.mapper = 1, .prg = 256 * KB, .chr = 128 * KB};

const window_case cases[] = {
    {"power_on_mode3", sxrom, {}, prg16(0, 15), chr8(0), 2},
    {"mode3_switch_low", sxrom, serial({{PRG, 5}}), prg16(5, 15), chr8(0), 2},
    {"mode2_switch_high", sxrom, serial({{CTRL, 0x0A}, {PRG, 5}}), prg16(0, 5), chr8(0), 1},
    {"mode0_32k_ignores_bit0", sxrom, serial({{CTRL, 0x03}, {PRG, 5}}), prg32(2), chr8(0), 0},
    {"chr_8k_ignores_bit0", sxrom, serial({{CHR0, 5}}), prg16(0, 15), chr8(2), 2},
    {"chr_4k", sxrom, serial({{CTRL, 0x1D}, {CHR0, 5}, {CHR1, 9}}), prg16(0, 15), chr4(5, 9), 3},
    {"reset_sets_mode3", sxrom, serial({{CTRL, 0x00}, {PRG, 6}}) + writes{{0x9234, 0x80}}, prg16(6, 15),
     chr8(0), 2},
    // MMC1A with PRG bit 4 keeps the fixed bank in the lower 128 KB.
    {"mmc1a_bypass_mode3", {.mapper = MMC1A, .prg = 256 * KB, .chr = 128 * KB}, serial({{PRG, 0x10}}),
     prg16(0, 7), chr8(0), 2},
    {"mmc1_prg_bit4_keeps_mode3", sxrom, serial({{PRG, 0x10}}), prg16(0, 15), chr8(0), 2},
    {"mmc1a_bypass_mode2", {.mapper = MMC1A, .prg = 256 * KB, .chr = 128 * KB},
     serial({{CTRL, 0x08}, {PRG, 0x1B}}), prg16(8, 11), chr8(0), 2},
    {"submapper5_fixed_32k", {.mapper = 1, .submapper = 5, .nes2 = true, .prg = 32 * KB, .chr = 8 * KB},
     serial({{CTRL, 0x0C}, {PRG, 1}}), prg32(0), chr8(0), 2},
    {"submapper7_header_mirroring",
     {.mapper = 1, .submapper = 7, .nes2 = true, .prg = 128 * KB, .chr = 8 * KB, .flags6 = 1},
     serial({{CTRL, 0x0C}}), prg16(0, 7), chr8(0), 1},
    // 512 KB: the outer bank is CHR0 bit 4 in 8 KB CHR mode.
    {"surom_outer_bank", {.mapper = 1, .prg = 512 * KB, .chr = 0}, serial({{CHR0, 0x10}, {PRG, 3}}),
     prg16(19, 31), chr8(0), 2},
};

class Mmc1 : public ::testing::TestWithParam<window_case> {};

TEST_P(Mmc1, WindowsAfterWrites) { expect_windows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Boards, Mmc1, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes at explicit CPU cycles, as the instructions that make them would.
void write_at(uint64_t cycle, uint16_t address, uint8_t value) {
    cyc_hw.cycles = cycle;
    cyc_cart_cpu_write(address, value);
}

TEST(Mmc1Serial, SecondWriteOfReadModifyWriteIsIgnored) {
    ASSERT_TRUE(boot_numbered(sxrom));
    // An INC's dummy write and real write land in consecutive cycles.
    write_at(100, PRG, 1);
    write_at(101, PRG, 0);
    EXPECT_EQ(1, cyc_cart.shift_count);
    EXPECT_EQ(0x10, cyc_cart.shift);
    for (uint64_t cycle = 110; cycle < 118; cycle += 2) write_at(cycle, PRG, 0);
    EXPECT_EQ(prg16(1, 15), prg_seen());
}

TEST(Mmc1Serial, ResetRightAfterAnAcceptedWriteIsIgnored) {
    ASSERT_TRUE(boot_numbered(sxrom));
    write_at(100, PRG, 1);
    write_at(101, PRG, 0x80);
    EXPECT_EQ(1, cyc_cart.shift_count);
    write_at(103, PRG, 0x80);
    EXPECT_EQ(0, cyc_cart.shift_count);
}

TEST(Mmc1Outer, FollowsPpuA12In4kChrMode) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .prg = 512 * KB, .chr = 0}));
    write_cpu(serial({{CTRL, 0x1C}, {CHR0, 0x00}, {CHR1, 0x10}, {PRG, 2}}));
    cyc_cart_ppu_addr(0x0FF0);
    EXPECT_EQ(prg16(2, 15), prg_seen());
    cyc_cart_ppu_addr(0x1000);
    EXPECT_EQ(prg16(18, 31), prg_seen());
    EXPECT_FALSE(cyc_cart_native_allowed());
    cyc_cart_ppu_addr(0x0000);
    EXPECT_EQ(prg16(2, 15), prg_seen());
    write_cpu(serial({{CHR0, 0x10}}));
    EXPECT_TRUE(cyc_cart_native_allowed());
}

TEST(Mmc1Outer, NativeCodeAllowedUnlessTheOuterBankFlips) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .prg = 512 * KB, .chr = 0}));
    write_cpu(serial({{CTRL, 0x1C}, {CHR0, 0x10}, {CHR1, 0x00}}));
    EXPECT_FALSE(cyc_cart_native_allowed());
    write_cpu(serial({{CTRL, 0x0C}}));  // 8 KB CHR mode: CHR0 alone decides
    EXPECT_TRUE(cyc_cart_native_allowed());
}

struct wram_case {
    const char* name;
    cart_layout layout;
    writes cpu;
    uint32_t offset;  // wram_offset
    bool enabled;
    friend void PrintTo(const wram_case& c, std::ostream* os) { *os << c.name; }
};

const wram_case wram_cases[] = {
    // SOROM-like: 16 KB of work RAM, bank from CHR bit 3.
    {"wram16_bank", {.mapper = 1, .prg = 256 * KB, .chr = 0, .byte8 = 2}, serial({{CHR0, 0x08}}), 8192, true},
    // SXROM: 32 KB, bank from CHR bits 2-3.
    {"wram32_bank", {.mapper = 1, .prg = 256 * KB, .chr = 0}, serial({{CHR0, 0x0C}}), 24576, true},
    // More than 8 KB of CHR ROM with 16 KB of work RAM: the bank is CHR bit 4.
    {"wram16_chr_rom_bank", {.mapper = 1, .prg = 256 * KB, .chr = 16 * KB, .byte8 = 2},
     serial({{CHR0, 0x10}}), 8192, true},
    // SNROM: CHR A16 disables the 8 KB of work RAM.
    {"snrom_chr_disable", {.mapper = 1, .prg = 256 * KB, .chr = 0, .byte8 = 1}, serial({{CHR0, 0x10}}), 0,
     false},
    {"prg_bit4_disables", {.mapper = 1, .prg = 256 * KB, .chr = 0, .byte8 = 1}, serial({{PRG, 0x10}}), 0,
     false},
    {"mmc1a_prg_bit4_keeps", {.mapper = 155, .prg = 256 * KB, .chr = 0, .byte8 = 1}, serial({{PRG, 0x10}}), 0,
     true},
};

class Mmc1Wram : public ::testing::TestWithParam<wram_case> {};

TEST_P(Mmc1Wram, BankAndEnable) {
    const wram_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.layout));
    write_cpu(c.cpu);
    EXPECT_EQ(c.offset, cyc_cart.wram_offset);
    EXPECT_EQ(c.enabled, cyc_cart.wram_readable != 0);
    EXPECT_EQ(c.enabled, cyc_cart.wram_writable != 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc1Wram, ::testing::ValuesIn(wram_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
