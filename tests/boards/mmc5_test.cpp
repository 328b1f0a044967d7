// MMC5: PRG modes with work RAM, its chip layouts and write protection, CHR
// modes and the two register sets, ExRAM by mode, the nametable map with
// fill mode, the multiplier and the CPU-cycle timer, line detection and the
// scanline IRQ from a driven PPU fetch pattern, the split screen and the
// extended attributes, the sound channels' levels, and the board's state
// hash, dump and trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "cyc/app/png.h"
#include "../support/cart_image.h"
#include "../support/testroms.h"
#include "../support/text_file.h"

namespace {

using namespace cyc_test;

// 256 KB PRG, 512 KB CHR ROM, iNES: 64 KB of work RAM.
const cart_layout big = {.mapper = 5, .prg = 256 * KB, .chr = 512 * KB};

uint8_t cpu_read(uint16_t address) { return cyc_bus_read(address); }

// One CPU cycle's M2 tick, counted as the clock counts it.
void m2_ticks(int n) {
    for (int i = 0; i < n; i++) {
        cyc_hw.cycles++;
        cyc_cart_m2_tick();
    }
}

// CPU writes as the board gets them (it sees every one, $2000 and $2001
// included), two cycles apart; the PPU is left out of it.
void write_board(const writes& list) {
    for (auto [address, value] : list) {
        cyc_hw.cycles += 2;
        cyc_cart_cpu_write(address, value);
    }
}

const writes unlock_ram = {{0x5102, 2}, {0x5103, 1}};

// --- PRG ------------------------------------------------------------------

using windows = std::array<uint32_t, 8>;
constexpr uint32_t rom(uint32_t page) { return page << 12; }
constexpr uint32_t ram(uint32_t offset) { return CYC_PRG_RAM | offset; }
constexpr uint32_t NONE = CYC_PRG_UNMAPPED;

struct prg_case {
    const char* name;
    cart_layout layout;
    writes cpu;
    windows prg;
    friend void PrintTo(const prg_case& c, std::ostream* os) { *os << c.name; }
};

const cart_layout ram8k = {.mapper = 5, .nes2 = true, .prg = 256 * KB, .byte10 = 0x07};

const prg_case prg_cases[] = {
    {"power_on_mode3", big, {}, {rom(0), rom(1), rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
    {"mode0_32k_ignores_low_bits",
     big,
     {{0x5100, 0}, {0x5117, 0x07}},
     {rom(8), rom(9), rom(10), rom(11), rom(12), rom(13), rom(14), rom(15)}},
    {"mode1_16k_rom",
     big,
     {{0x5100, 1}, {0x5115, 0x83}, {0x5117, 0x05}},
     {rom(4), rom(5), rom(6), rom(7), rom(8), rom(9), rom(10), rom(11)}},
    {"mode1_ram_low_half",
     big,
     {{0x5100, 1}, {0x5115, 0x02}, {0x5117, 0x45}},
     {ram(0x4000), ram(0x5000), ram(0x6000), ram(0x7000), rom(8), rom(9), rom(10), rom(11)}},
    {"mode2_8k_ram_at_c000",
     big,
     {{0x5100, 2}, {0x5115, 0x84}, {0x5116, 0x01}, {0x5117, 0x09}},
     {rom(8), rom(9), rom(10), rom(11), ram(0x2000), ram(0x3000), rom(18), rom(19)}},
    {"mode3_ram_at_8000_rom_wraps",
     big,
     {{0x5114, 0x03}, {0x5115, 0xA1}, {0x5116, 0x82}, {0x5117, 0x7F}},
     {ram(0x6000), ram(0x7000), rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
    {"e000_is_always_rom",
     big,
     {{0x5117, 0x02}},
     {rom(0), rom(1), rom(2), rom(3), rom(4), rom(5), rom(4), rom(5)}},
    {"ram_unit_on_a_missing_chip_is_unmapped",
     ram8k,
     {{0x5114, 0x04}},
     {NONE, NONE, rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
};

class Mmc5Prg : public ::testing::TestWithParam<prg_case> {};

TEST_P(Mmc5Prg, WindowsAfterWrites) {
    const prg_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.layout));
    write_board(c.cpu);
    windows seen;
    std::copy(std::begin(cyc_cart.prg_off), std::end(cyc_cart.prg_off), seen.begin());
    EXPECT_EQ(c.prg, seen);
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5Prg, ::testing::ValuesIn(prg_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which 8 KB of the work RAM $6000 reaches for a $5113 value, by the chips
// the image declares (NES 2.0 byte 10: NVRAM shift high, RAM shift low).
struct wram_case {
    const char* name;
    uint8_t byte10;
    uint8_t reg;
    int offset;  // -1: nothing there
};

const wram_case wram_cases[] = {
    {"none", 0x00, 0, -1},
    {"ram8k", 0x07, 0, 0},
    {"ram8k_chip_bit_unmapped", 0x07, 4, -1},
    {"ram16k_chip_bit_is_second_half", 0x08, 4, 8192},
    {"ram32k", 0x09, 3, 24576},
    {"ram32k_chip_bit_unmapped", 0x09, 7, -1},
    {"ram64k_wraps", 0x0A, 9, 8192},
    {"two_chips_select_ram", 0x77, 4, 0},
    {"two_chips_select_nvram", 0x77, 1, 8192},
    {"two_chips_32k_ram_select_ram", 0x79, 6, 16384},
    {"two_chips_8k_nvram_after_32k_ram", 0x79, 3, 32768},
};

TEST(Mmc5WorkRam, UnitsByChipLayout) {
    for (const wram_case& w : wram_cases) {
        ASSERT_TRUE(boot_numbered({.mapper = 5, .nes2 = true, .prg = 256 * KB, .byte10 = w.byte10})) << w.name;
        write_board(unlock_ram);
        write_board({{0x5113, w.reg}, {0x6123, 0xA5}});
        uint8_t v = 0x11;
        bool driven = cyc_cart_cpu_read(0x6123, &v);
        EXPECT_EQ(w.offset >= 0, driven) << w.name;
        if (w.offset < 0) continue;
        EXPECT_EQ(0xA5, v) << w.name;
        EXPECT_EQ(0xA5, cyc_cart.prg_ram[w.offset + 0x123]) << w.name;
        EXPECT_EQ(uint32_t(w.offset), cyc_cart.wram_offset) << w.name;
    }
}

TEST(Mmc5WorkRam, WritesNeedTheUnlockPair) {
    const std::pair<uint8_t, uint8_t> pairs[] = {{2, 1}, {1, 2}, {2, 2}, {1, 1}, {3, 1}, {2, 0}, {0, 0}};
    for (auto [a, b] : pairs) {
        ASSERT_TRUE(boot_numbered(big));
        // $8000 maps RAM unit 1: both the $6000 window and a PRG window obey.
        write_board({{0x5102, a}, {0x5103, b}, {0x5114, 0x01}, {0x6000, 0x5A}, {0x8001, 0x6B}, {0xC000, 0x7C}});
        bool lands = a == 2 && b == 1;
        EXPECT_EQ(lands ? 0x5A : 0, cyc_cart.prg_ram[0]) << int(a) << int(b);
        EXPECT_EQ(lands ? 0x6B : 0, cyc_cart.prg_ram[0x2001]) << int(a) << int(b);
        EXPECT_EQ(lands ? 0x6B : 0, cpu_read(0x8001));
        EXPECT_EQ(4, cpu_read(0xC000)) << "ROM writes are dropped";
    }
}

// --- CHR ------------------------------------------------------------------

// The 1 KB page each window fetches through the board, outside a frame.
pages chr_pages_seen() {
    pages p{};
    for (int w = 0; w < 8; w++) p[w] = int(cyc_cart_pattern_offset(uint16_t(w * 0x400 + 0x155)) >> 10);
    return p;
}

// The writes, then the values to consecutive registers from `first`.
writes with_regs(writes w, uint16_t first, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) w.push_back({first++, v});
    return w;
}

struct chr_case {
    const char* name;
    writes cpu;
    pages chr;
    friend void PrintTo(const chr_case& c, std::ostream* os) { *os << c.name; }
};

const chr_case chr_cases[] = {
    {"power_on", {}, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"mode0_8k", {{0x5101, 0}, {0x5127, 3}}, {24, 25, 26, 27, 28, 29, 30, 31}},
    {"mode1_4k", {{0x5101, 1}, {0x5123, 2}, {0x5127, 5}}, {8, 9, 10, 11, 20, 21, 22, 23}},
    {"mode2_2k", with_regs({{0x5101, 2}}, 0x5121, {1, 0, 2, 0, 3, 0, 4}), {2, 3, 4, 5, 6, 7, 8, 9}},
    {"mode3_1k", with_regs({{0x5101, 3}}, 0x5120, {10, 11, 12, 13, 14, 15, 16, 17}),
     {10, 11, 12, 13, 14, 15, 16, 17}},
    {"upper_bits", {{0x5101, 3}, {0x5130, 1}, {0x5120, 5}, {0x5130, 0}}, {261, 0, 0, 0, 0, 0, 0, 0}},
    {"wraps_by_chr_size", {{0x5101, 3}, {0x5130, 3}, {0x5120, 0xFF}}, {511, 0, 0, 0, 0, 0, 0, 0}},
    // 8x16 sprites outside a frame: the set written last serves every fetch.
    {"sprites_8x16_last_written_b",
     with_regs(with_regs({{0x5101, 3}, {0x2000, 0x20}}, 0x5120, {0, 1, 2, 3, 4, 5, 6, 7}), 0x5128,
               {20, 21, 22, 23}),
     {20, 21, 22, 23, 20, 21, 22, 23}},
    {"sprites_8x16_last_written_a",
     with_regs(with_regs({{0x5101, 3}, {0x2000, 0x20}}, 0x5128, {20, 21, 22, 23}), 0x5120,
               {0, 1, 2, 3, 4, 5, 6, 7}),
     {0, 1, 2, 3, 4, 5, 6, 7}},
    {"sprites_8x8_ignore_b", with_regs({{0x5101, 0}}, 0x5128, {0, 0, 0, 3}), {0, 1, 2, 3, 4, 5, 6, 7}},
    {"mode1_set_b", writes{{0x5101, 1}, {0x2000, 0x20}, {0x512B, 3}}, {12, 13, 14, 15, 12, 13, 14, 15}},
};

class Mmc5Chr : public ::testing::TestWithParam<chr_case> {};

TEST_P(Mmc5Chr, PagesAfterWrites) {
    const chr_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(big));
    write_board(c.cpu);
    EXPECT_EQ(c.chr, chr_pages_seen());
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5Chr, ::testing::ValuesIn(chr_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A driven PPU fetch pattern --------------------------------------------

struct served {
    uint8_t tile = 0, attr = 0;
    uint32_t pattern = 0;  // CHR offset of the low plane
};

// Replays the reads the PPU makes on render lines through the board's hooks,
// each read its own strobe: per line 32 tiles (nametable, attribute, two
// pattern planes) from column 2 on, the sprite phase (two nametable reads
// and two pattern reads for each of eight sprites), the first two tiles of
// the next line, and the two extra reads of the next tile's nametable byte.
// The main scroll is 0; what the board served is kept per visible pixel row.
struct ppu_reads {
    served screen[240][32];
    uint16_t sprite_pattern = 0x0FF0;

    static uint8_t nt(uint16_t address) {
        uint8_t v = uint8_t(address);
        cyc_cart_nt_read(address, 1, &v);
        cyc_cart_ppu_fetch_done(0);
        return v;
    }
    static uint8_t pattern(uint16_t address) {
        uint8_t v = cyc_cart_chr_read(address);
        cyc_cart_ppu_fetch_done(0);
        return v;
    }
    static uint16_t nt_address(int row, int column) {
        return uint16_t(0x2000 | (column & 32 ? 0x400 : 0) | (row >> 3) << 5 | (column & 31));
    }

    served tile(int row, int column) {
        served s;
        uint16_t a = nt_address(row, column);
        s.tile = nt(a);
        s.attr = nt(uint16_t(0x23C0 | (a & 0x0C00) | (row >> 5) << 3 | (column & 31) >> 2));
        uint16_t p = uint16_t(s.tile << 4 | (row & 7));
        s.pattern = cyc_cart_pattern_offset(p);
        pattern(p);
        pattern(p | 8);
        return s;
    }
    void keep(int row, int column, const served& s) {
        if (row < 240 && column < 32) screen[row][column] = s;
    }

    // Line 261 is the pre-render line; it fetches the first tiles of line 0.
    void line(int y) {
        int row = y == 261 ? 0 : y, next = y == 261 ? 0 : y + 1;
        for (int column = 2; column < 34; column++) {
            served s = tile(row, column);
            if (y != 261) keep(row, column, s);
        }
        for (int sprite = 0; sprite < 8; sprite++) {
            nt(0x2000 | sprite);
            nt(0x2000 | sprite);
            pattern(sprite_pattern);
            pattern(sprite_pattern | 8);
        }
        for (int column = 0; column < 2; column++) keep(next, column, tile(next, column));
        nt(nt_address(next, 2));
        nt(nt_address(next, 2));
    }
    void frame() {
        line(261);
        for (int y = 0; y < 240; y++) line(y);
    }
};

void rendering_on() { write_board({{0x2001, 0x18}}); }

// Powers on, turns rendering on and runs the pre-render line plus the first
// two reads of line 0, after which the board is in its frame.
void start_frame(ppu_reads& reads) {
    rendering_on();
    reads.line(261);
    reads.tile(0, 2);
}

// --- ExRAM and nametables --------------------------------------------------

struct exram_case {
    uint8_t mode;
    bool in_frame;
    uint8_t after_cpu_write;  // ExRAM byte after $5C00 <- $5A
    bool cpu_reads;           // a $5C00 read is driven
    uint8_t after_ppu_write;  // ExRAM byte after a nametable write of $33
    uint8_t ppu_reads;        // what a nametable read of it returns
};

TEST(Mmc5Exram, ReadsAndWritesByMode) {
    const exram_case cases[] = {
        {0, false, 0x00, false, 0x33, 0x33}, {0, true, 0x5A, false, 0x33, 0x33},
        {1, false, 0x00, false, 0x33, 0x33}, {1, true, 0x5A, false, 0x33, 0x33},
        {2, false, 0x5A, true, 0x5A, 0x00},  {2, true, 0x5A, true, 0x5A, 0x00},
        {3, false, 0x77, true, 0x77, 0x00},  {3, true, 0x77, true, 0x77, 0x00},
    };
    for (const exram_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " in frame " << c.in_frame);
        ASSERT_TRUE(boot_numbered(big));
        cyc_cart.exram[0x10] = 0x77;
        write_board({{0x5104, c.mode}, {0x5105, 0xAA}});  // every nametable is ExRAM
        ppu_reads reads;
        if (c.in_frame) start_frame(reads);
        ASSERT_EQ(c.in_frame, cyc_cart.mmc5.in_frame != 0);
        write_board({{0x5C10, 0x5A}});
        EXPECT_EQ(c.after_cpu_write, cyc_cart.exram[0x10]);
        uint8_t v = 0xEE;
        EXPECT_EQ(c.cpu_reads, cyc_cart_cpu_read(0x5C10, &v));
        if (c.cpu_reads) {
            EXPECT_EQ(c.after_cpu_write, v);
        }
        write_board({{0x2001, 0}});  // a CPU-side nametable access, not a fetch
        EXPECT_TRUE(cyc_cart_nt_write(0x2810, 0x33));
        EXPECT_EQ(c.after_ppu_write, cyc_cart.exram[0x10]);
        v = 0xEE;
        EXPECT_TRUE(cyc_cart_nt_read(0x2C10, 1, &v));
        EXPECT_EQ(c.ppu_reads, v);
    }
}

TEST(Mmc5Nametables, MapAndFillMode) {
    ASSERT_TRUE(boot_numbered(big));
    // $2000 CIRAM 0, $2400 CIRAM 1, $2800 ExRAM, $2C00 fill.
    write_board({{0x5104, 1}, {0x5105, 0xE4}, {0x5106, 0x42}, {0x5107, 0x06}});
    const struct {
        uint16_t address;
        uint8_t write, read;
    } cases[] = {
        {0x2005, 0x11, 0x11}, {0x2405, 0x22, 0x22}, {0x2805, 0x33, 0x33}, {0x2C05, 0x44, 0x42},
        {0x2FC5, 0x55, 0xAA},  // fill attribute 2 in every quadrant
        {0x3405, 0x66, 0x66},  // $3000-$3EFF mirror $2000-$2EFF
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(cyc_cart_nt_write(c.address, c.write));
        uint8_t v = 0;
        EXPECT_TRUE(cyc_cart_nt_read(c.address, 1, &v));
        EXPECT_EQ(c.read, v) << std::hex << c.address;
    }
    EXPECT_EQ(0x11, cyc_ppu.ciram[0x005]);
    EXPECT_EQ(0x66, cyc_ppu.ciram[0x405]);
    EXPECT_EQ(0x33, cyc_cart.exram[0x005]);
    uint8_t v = 0x99;
    EXPECT_TRUE(cyc_cart_nt_read(0x2005, 0, &v)) << "without the read strobe the access is swallowed";
    EXPECT_EQ(0x99, v);
}

// --- Multiplier and timer --------------------------------------------------

TEST(Mmc5Multiplier, ProductOfTheFactors) {
    ASSERT_TRUE(boot_numbered(big));
    const uint8_t cases[][2] = {{0, 0}, {1, 0xFF}, {0xFF, 0xFF}, {12, 34}, {0x80, 2}};
    for (auto [a, b] : cases) {
        write_board({{0x5205, a}, {0x5206, b}});
        EXPECT_EQ((a * b) & 0xFF, cpu_read(0x5205)) << int(a) << "*" << int(b);
        EXPECT_EQ((a * b) >> 8, cpu_read(0x5206)) << int(a) << "*" << int(b);
    }
}

// Writes at the current cycle, as the clock sees them: the access, then the
// cycle count steps and tick 0 runs the M2 work.
void write_now(uint16_t address, uint8_t value) {
    cyc_bus_write(address, value);
    m2_ticks(1);
}

TEST(Mmc5Timer, CountsCpuCyclesAfterTheWrite) {
    ASSERT_TRUE(boot_numbered(big));
    write_now(0x520A, 0x00);
    write_now(0x5209, 0x03);
    m2_ticks(2);
    EXPECT_FALSE(cyc_cart_irq_out());
    m2_ticks(1);
    EXPECT_TRUE(cyc_cart_irq_out());
    EXPECT_EQ(0, cyc_cart.mmc5.timer_active);
    EXPECT_EQ(0x80, cpu_read(0x5209));
    EXPECT_FALSE(cyc_cart_irq_out());
    EXPECT_EQ(0x00, cpu_read(0x5209));
    m2_ticks(100000);
    EXPECT_FALSE(cyc_cart_irq_out()) << "a one-shot timer";
}

TEST(Mmc5Timer, HighByteFirstAndZeroDoesNotStart) {
    ASSERT_TRUE(boot_numbered(big));
    write_now(0x5209, 0x00);
    m2_ticks(70000);
    EXPECT_FALSE(cyc_cart_irq_out());
    write_now(0x520A, 0x01);
    EXPECT_EQ(0, cyc_cart.mmc5.timer_active) << "the high byte alone does not start it";
    write_now(0x5209, 0x00);
    m2_ticks(255);
    EXPECT_FALSE(cyc_cart_irq_out());
    m2_ticks(1);
    EXPECT_TRUE(cyc_cart_irq_out());
}

// --- Line detection and the scanline IRQ -----------------------------------

TEST(Mmc5Scanline, IrqAtTheStartOfTheComparedLine) {
    for (int n : {1, 2, 100, 239}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(boot_numbered(big));
        write_board({{0x5203, uint8_t(n)}, {0x5204, 0x80}});
        rendering_on();
        ppu_reads reads;
        reads.line(261);
        for (int y = 0; y < n; y++) reads.line(y);
        ppu_reads::nt(ppu_reads::nt_address(n, 2));  // the third read of one address
        EXPECT_FALSE(cyc_cart_irq_out());
        ppu_reads::nt(0x23C0);  // the fetch after it starts line n
        EXPECT_TRUE(cyc_cart_irq_out());
        EXPECT_EQ(n, cyc_cart.mmc5.scanline);
        EXPECT_EQ(0xC0, cpu_read(0x5204));
        EXPECT_FALSE(cyc_cart_irq_out()) << "the read acknowledges";
        EXPECT_EQ(0x40, cpu_read(0x5204));
    }
}

TEST(Mmc5Scanline, CompareZeroNeverFiresAndDisabledIrqOnlyFlags) {
    ASSERT_TRUE(boot_numbered(big));
    write_board({{0x5204, 0x80}});
    rendering_on();
    ppu_reads reads;
    reads.frame();
    EXPECT_EQ(0, cyc_cart.mmc5.irq_pending);
    EXPECT_EQ(239, cyc_cart.mmc5.scanline);
    write_board({{0x5203, 10}, {0x5204, 0x00}});
    write_board({{0x2001, 0x00}, {0x2001, 0x18}});
    reads.frame();
    EXPECT_EQ(1, cyc_cart.mmc5.irq_pending);
    EXPECT_FALSE(cyc_cart_irq_out());
}

TEST(Mmc5Scanline, ThreeSilentCpuCyclesEndTheFrame) {
    ASSERT_TRUE(boot_numbered(big));
    rendering_on();
    ppu_reads reads;
    reads.frame();
    cyc_ppu.rd = 0;
    m2_ticks(2);
    EXPECT_EQ(1, cyc_cart.mmc5.in_frame);
    m2_ticks(1);
    EXPECT_EQ(0, cyc_cart.mmc5.in_frame);
    EXPECT_EQ(0, cpu_read(0x5204) & 0x40);
    // A strobe in between restarts the count.
    start_frame(reads);
    m2_ticks(2);
    cyc_ppu.rd = 1;
    m2_ticks(1);
    cyc_ppu.rd = 0;
    m2_ticks(2);
    EXPECT_EQ(1, cyc_cart.mmc5.in_frame);
}

TEST(Mmc5Scanline, RenderingTurnedOnAndTheNmiVectorRestartDetection) {
    ASSERT_TRUE(boot_numbered(big));
    write_board({{0x5203, 50}});
    ppu_reads reads;
    start_frame(reads);
    for (int y = 0; y < 40; y++) reads.line(y);
    EXPECT_EQ(39, cyc_cart.mmc5.scanline);
    write_board({{0x2001, 0x10}});  // still on: nothing restarts
    EXPECT_EQ(1, cyc_cart.mmc5.in_frame);
    write_board({{0x2001, 0x00}, {0x2001, 0x08}});
    EXPECT_EQ(0, cyc_cart.mmc5.in_frame);
    EXPECT_EQ(0, cyc_cart.mmc5.scanline);

    reads.line(261);
    for (int y = 0; y < 60; y++) reads.line(y);
    EXPECT_EQ(1, cyc_cart.mmc5.irq_pending);
    cpu_read(0xFFFA);
    EXPECT_EQ(0, cyc_cart.mmc5.in_frame);
    EXPECT_EQ(0, cyc_cart.mmc5.irq_pending);
    EXPECT_EQ(0, cyc_cart.mmc5.scanline);
}

TEST(Mmc5Scanline, EachStrobeCountsOnce) {
    ASSERT_TRUE(boot_numbered(big));
    ppu_reads reads;
    start_frame(reads);
    uint8_t fetches = cyc_cart.mmc5.line_fetches;
    cyc_cart_chr_read(0x0123);  // the same strobe: two reads, one fetch
    cyc_cart_chr_read(0x0123);
    EXPECT_EQ(fetches + 1, cyc_cart.mmc5.line_fetches);
    cyc_cart_ppu_fetch_done(1);
    cyc_cart_chr_read(0x0123);
    EXPECT_EQ(fetches + 1, cyc_cart.mmc5.line_fetches);
    cyc_cart_ppu_fetch_done(0);
    cyc_cart_chr_read(0x0123);
    EXPECT_EQ(fetches + 2, cyc_cart.mmc5.line_fetches);
}

// 8x16 sprites in a frame: the background through set B, sprites through A.
TEST(Mmc5Chr, BackgroundAndSpritesUseTheirSetsInAFrame) {
    ASSERT_TRUE(boot_numbered(big));
    std::fill(std::begin(cyc_ppu.ciram), std::end(cyc_ppu.ciram), 0);  // tile 0 everywhere
    write_board(with_regs(with_regs({{0x5101, 3}, {0x2000, 0x20}}, 0x5120, {40, 41, 42, 43, 44, 45, 46, 47}),
                        0x5128, {60, 61, 62, 63}));
    ppu_reads reads;
    rendering_on();
    reads.line(261);
    for (int y = 0; y < 100; y++) reads.line(y);
    for (int column = 2; column < 34; column++) reads.tile(100, column);
    EXPECT_EQ(60u, reads.screen[50][5].pattern >> 10);
    ppu_reads::nt(0x2000);  // the first read of the sprite phase
    EXPECT_EQ(47u * 1024 + 0x3F0, cyc_cart_pattern_offset(0x1FF0));
}

// --- Split screen and extended attributes ----------------------------------

// ExRAM filled as plain RAM: tile byte = index, attribute area by quadrant.
void fill_exram() {
    write_board({{0x5104, 2}});
    for (int i = 0; i < 0x3C0; i++) write_board({{uint16_t(0x5C00 + i), uint8_t(i * 7 + 1)}});
    for (int i = 0x3C0; i < 0x400; i++) write_board({{uint16_t(0x5C00 + i), uint8_t(0xE4 ^ i)}});
}

uint8_t split_row_y(int scroll, int line) {
    int y = scroll;
    for (int i = 0; i < line; i++) y = y == 239 ? 0 : (y + 1) & 0xFF;
    return uint8_t(y);
}

struct split_case {
    const char* name;
    uint8_t ctrl, scroll;
};

TEST(Mmc5Split, TilesAttributesAndPatternsInsideTheSplit) {
    const split_case cases[] = {
        {"left_of_column_10", 0x80 | 10, 19},
        {"right_from_column_20", 0xC0 | 20, 0},
        {"scroll_wraps_at_239", 0x80 | 31, 236},
    };
    for (const split_case& s : cases) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(boot_numbered(big));
        fill_exram();
        for (int i = 0; i < 0x400; i++) cyc_ppu.ciram[i] = 0xF0;  // outside the split
        write_board({{0x5104, 1}, {0x5200, s.ctrl}, {0x5201, s.scroll}, {0x5202, 3}});
        ppu_reads reads;
        rendering_on();
        reads.frame();
        bool right = s.ctrl & 0x40;
        int edge = s.ctrl & 31;
        for (int line = 1; line < 240; line++) {
            uint8_t y = split_row_y(s.scroll, line);
            for (int column = 0; column < 32; column++) {
                const served& got = reads.screen[line][column];
                bool inside = right ? column >= edge : column < edge;
                SCOPED_TRACE(testing::Message() << "line " << line << " column " << column);
                if (!inside) {
                    ASSERT_EQ(0xF0, got.tile);
                    continue;
                }
                int index = column | (y >> 3) << 5;
                ASSERT_EQ(cyc_cart.exram[index], got.tile);
                int row = y >> 3;
                uint8_t attr = cyc_cart.exram[0x3C0 + (row >> 2) * 8 + (column >> 2)];
                int quadrant = ((attr >> ((column & 2) | (row & 2) << 1)) & 3);
                ASSERT_EQ(quadrant * 0x55, got.attr);
                // 4 KB bank 3; the split's own fine Y picks the row.
                uint32_t expect = 12 * 1024 + ((got.tile << 4) & 0xFF0) + (y & 7);
                ASSERT_EQ(expect, got.pattern);
            }
        }
    }
}

TEST(Mmc5Split, OffInExramModesTwoAndThree) {
    ASSERT_TRUE(boot_numbered(big));
    fill_exram();
    write_board({{0x5200, 0x80 | 31}, {0x5104, 2}});
    ppu_reads reads;
    rendering_on();
    reads.frame();
    EXPECT_EQ(0, cyc_cart.mmc5.split_active);
    EXPECT_EQ(cyc_ppu.ciram[0x20 * 10 + 5], reads.screen[80][5].tile);
}

TEST(Mmc5ExtendedAttributes, PaletteAndBankPerTile) {
    ASSERT_TRUE(boot_numbered(big));
    fill_exram();
    std::fill(std::begin(cyc_ppu.ciram), std::end(cyc_ppu.ciram), 0);  // tile 0 everywhere
    write_board({{0x5104, 1}, {0x5130, 1}});
    ppu_reads reads;
    rendering_on();
    reads.frame();
    for (int line : {1, 77, 239}) {
        for (int column : {0, 1, 2, 17, 31}) {
            uint8_t ex = cyc_cart.exram[(line >> 3) * 32 + column];
            const served& got = reads.screen[line][column];
            EXPECT_EQ((ex >> 6) * 0x55, got.attr) << line << "," << column;
            uint32_t page = 256 + (ex & 0x3F) * 4;  // $5130 supplies the top bits
            EXPECT_EQ(page, got.pattern >> 10) << line << "," << column;
        }
    }
}

// Random register values while frames render (the shared bounds test never
// turns rendering on): every pattern fetch stays inside the CHR buffer, with
// CHR ROM and with CHR RAM smaller than the windows' span.
TEST(Mmc5Bounds, AnyRegisterValueWhileRendering) {
    const cart_layout layouts[] = {{.mapper = 5, .prg = 16 * KB, .chr = 8 * KB},
                               {.mapper = 5, .nes2 = true, .prg = 16 * KB, .chr = 0, .byte11 = 0x06}};
    for (const cart_layout& layout : layouts) {
        ASSERT_TRUE(boot_numbered(layout));
        std::mt19937 random(5);
        ppu_reads reads;
        uint32_t limit = cyc_cart.chr_is_ram ? cyc_cart.chr_size : cyc_cart.chr_pages * KB;
        for (int frame = 0; frame < 40; frame++) {
            for (int i = 0; i < 64; i++) {
                const uint16_t bases[] = {0x5100, 0x5200, 0x5C00, 0x5000};  // banks, split, ExRAM
                uint16_t address = uint16_t(bases[random() & 3] + random() % 0x40);
                write_board({{address, uint8_t(random())}});
            }
            write_board({{0x2000, uint8_t(random() & 0x20)}, {0x2001, 0x18}, {0x5104, uint8_t(random() & 1)}});
            reads.frame();
            for (const auto& row : reads.screen)
                for (const served& s : row) ASSERT_LT(s.pattern, limit) << "frame " << frame;
            m2_ticks(3);
        }
    }
}

// --- Sound -----------------------------------------------------------------

constexpr double PULSE_STEP = 0.00992;
constexpr double PCM_STEP = 0.004420049150665695;

double level() { return cyc_cart_audio_level(); }

TEST(Mmc5Audio, PcmLevelAndItsIrq) {
    ASSERT_TRUE(boot_numbered(big));
    EXPECT_DOUBLE_EQ(-PCM_STEP * 255, level());
    write_board({{0x5011, 0x40}});
    EXPECT_DOUBLE_EQ(-PCM_STEP * 64, level());
    write_board({{0x5010, 0x80}, {0x5011, 0x00}});  // 0 keeps the level and raises the IRQ
    EXPECT_DOUBLE_EQ(-PCM_STEP * 64, level());
    EXPECT_TRUE(cyc_cart_irq_out());
    EXPECT_EQ(0x81, cpu_read(0x5010));
    EXPECT_FALSE(cyc_cart_irq_out());
    EXPECT_EQ(0x01, cpu_read(0x5010));

    // Read mode: $5011 is ignored and $8000-$BFFF reads set the level.
    write_board({{0x5010, 0x81}, {0x5011, 0x22}});
    EXPECT_DOUBLE_EQ(-PCM_STEP * 64, level());
    cpu_read(0x9000);  // PRG page 1 reads 1
    EXPECT_DOUBLE_EQ(-PCM_STEP * 1, level());
    cpu_read(0xC000);  // outside the PCM window
    EXPECT_DOUBLE_EQ(-PCM_STEP * 1, level());
    cpu_read(0x8000);  // page 0: a zero byte raises the IRQ
    EXPECT_DOUBLE_EQ(-PCM_STEP * 1, level());
    EXPECT_TRUE(cyc_cart_irq_out());
}

// Fraction of CPU cycles in which pulse 1 sounds, over whole duty periods.
double duty_seen(uint8_t duty) {
    EXPECT_TRUE(boot_numbered(big));
    write_board({{0x5011, 0x01}, {0x5015, 0x01}, {0x5000, uint8_t(duty << 6 | 0x3F)}, {0x5002, 0x10},
               {0x5003, 0x08}});
    int high = 0, total = 34 * 8 * 4;
    for (int i = 0; i < total; i++) {
        m2_ticks(1);
        double l = level() + PCM_STEP;
        if (l < -PULSE_STEP * 14.5) high++;
        else EXPECT_NEAR(0.0, l, 1e-12);
    }
    return double(high) / total;
}

TEST(Mmc5Audio, PulseDutyAndConstantVolume) {
    const double expect[4] = {1.0 / 8, 2.0 / 8, 4.0 / 8, 6.0 / 8};
    for (uint8_t duty = 0; duty < 4; duty++) EXPECT_DOUBLE_EQ(expect[duty], duty_seen(duty)) << int(duty);
}

TEST(Mmc5Audio, LengthCounterAndEnable) {
    ASSERT_TRUE(boot_numbered(big));
    write_board({{0x5003, 0x18}});
    EXPECT_EQ(0, cpu_read(0x5015)) << "a disabled channel loads no length";
    write_board({{0x5015, 0x03}, {0x5003, 0x18}, {0x5007, 0x08}});  // lengths 2 and 254
    EXPECT_EQ(0x03, cpu_read(0x5015));
    m2_ticks(7457 * 2 - 1);
    EXPECT_EQ(0x03, cpu_read(0x5015));
    m2_ticks(1);
    EXPECT_EQ(0x02, cpu_read(0x5015));
    write_board({{0x5004, 0x20}});  // halt
    m2_ticks(7457 * 300);
    EXPECT_EQ(0x02, cpu_read(0x5015));
    write_board({{0x5015, 0x01}});
    EXPECT_EQ(0x00, cpu_read(0x5015));
}

TEST(Mmc5Audio, EnvelopeDecaysAndLoops) {
    ASSERT_TRUE(boot_numbered(big));
    write_board({{0x5015, 0x01}, {0x5000, 0xC1}, {0x5003, 0x08}});  // divider period 2
    const cyc_mmc5_pulse& p = cyc_cart.mmc5.pulse[0];
    m2_ticks(7457);
    EXPECT_EQ(15, p.env_volume);
    m2_ticks(7457);
    EXPECT_EQ(15, p.env_volume);
    m2_ticks(7457);
    EXPECT_EQ(14, p.env_volume);
    m2_ticks(7457 * 2 * 14);
    EXPECT_EQ(0, p.env_volume);
    m2_ticks(7457 * 6);
    EXPECT_EQ(0, p.env_volume);
    write_board({{0x5000, 0xE1}});  // loop
    m2_ticks(7457 * 2);
    EXPECT_EQ(15, p.env_volume);
    // The channel sounds at the envelope's volume.
    double loudest = 0;
    for (int i = 0; i < 2000; i++) {
        m2_ticks(1);
        loudest = std::min(loudest, level() + PCM_STEP * 255);
    }
    EXPECT_NEAR(-PULSE_STEP * p.env_volume, loudest, 1e-12);
}

// --- The picture -----------------------------------------------------------

// The project's split-screen program (tests/asm/mmc5_split.s) through the
// PPU: the main area, the split with its own scroll and patterns, and the
// CHR bank the scanline IRQ switches at line 160. The last frame is left in
// mmc5_split.png beside the test run.
TEST(Mmc5Picture, SplitScreenAndScanlineIrq) {
    std::vector<uint8_t> bytes = read_file(program("mmc5_split"));
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    cyc_power_on(0);
    cyc_runner_reset();
    for (int frame = 0; frame < 5; frame++) cyc_run_frame();
    cyc_png_write("mmc5_split.png", cyc_frame_argb(), CYC_PIC_W, CYC_PIC_H);
    const uint16_t* pixels = cyc_frame_pixels();
    int wrong = 0;
    for (int y = 0; y < CYC_PIC_H; y++) {
        if (y >= 159 && y <= 161) continue;  // the line the IRQ handler's write lands in
        for (int x = 0; x < CYC_PIC_W; x++) {
            int expect;
            if (x >= 160) expect = y % 8 == 4 ? 0x27 : 0x0F;
            else if (y < 160) expect = y % 8 == 0 ? 0x30 : 0x0F;
            else expect = x % 8 == 0 ? 0x30 : 0x0F;
            if (pixels[y * CYC_PIC_W + x] != expect && wrong++ < 10)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * CYC_PIC_W + x]
                              << " for " << expect;
        }
    }
    EXPECT_EQ(0, wrong);
}

// --- State hash, dump and trace --------------------------------------------

TEST(Mmc5State, HashFoldsEveryByteOfTheBlock) {
    ASSERT_TRUE(boot_numbered(big));
    uint8_t* block = reinterpret_cast<uint8_t*>(&cyc_cart.mmc5.prg_regs);
    size_t size = offsetof(cyc_mmc5_block, pcm_value) + 1 - offsetof(cyc_mmc5_block, prg_regs);
    uint64_t base = cyc_cart_hash(0);
    std::set<uint64_t> seen = {base};
    for (size_t i = 0; i < size; i++) {
        block[i] ^= 0x01;
        seen.insert(cyc_cart_hash(0));
        block[i] ^= 0x01;
    }
    EXPECT_EQ(size + 1, seen.size());
    EXPECT_EQ(base, cyc_cart_hash(0));
}

TEST(Mmc5State, DumpLinesComeBeforeTheCommonOnes) {
    ASSERT_TRUE(boot_numbered(big));
    write_board({{0x5015, 1}, {0x5000, 0xBF}, {0x5002, 0x34}, {0x5003, 0x12}, {0x5101, 3}, {0x5123, 0x45}});
    std::string text = capture_text(cyc_cart_dump);
    const char* lines[] = {
        "cart.mmc5.prg_regs 00808182FF\n", "cart.mmc5.prg_mode 03\n",
        "cart.mmc5.ram_protect 0102\n",    "cart.mmc5.pcm_value FF\n",
        "cart.mmc5.chr_regs[3] 045\n",     "cart.mmc5.last_addr FFFF\n",
        "cart.mmc5.pulse1 BF 00 34 12 length=20 step=0 env=0/0/1 timer=0\n",
    };
    for (const char* line : lines) EXPECT_NE(std::string::npos, text.find(line)) << line;
    EXPECT_LT(text.find("cart.mmc5.pulse2"), text.find("cart.prg_off[0] 000000\n"));
}

TEST(Mmc5State, TraceLinePerFetch) {
    setenv("CYC_MMC5_TRACE", "", 1);
    bool booted = boot_numbered(big);
    unsetenv("CYC_MMC5_TRACE");
    ASSERT_TRUE(booted);
    ppu_reads reads;
    rendering_on();
    testing::internal::CaptureStderr();
    reads.line(261);
    reads.tile(0, 2);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, text.find("M5 2002 fetch=0 line=0 frame=0 repeats=0 split=0 y=0 nt=0\n"));
    EXPECT_NE(std::string::npos, text.find("M5 2002 fetch=0 line=0 frame=0 repeats=2 split=0 y=0 nt=0\n"));
    EXPECT_NE(std::string::npos, text.find("M5 23c0 fetch=0 line=0 frame=0 repeats=3 split=0 y=0 nt=2\n"));
    ASSERT_TRUE(boot_numbered(big));
    testing::internal::CaptureStderr();
    reads.tile(0, 2);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
