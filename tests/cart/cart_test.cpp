// The board framework: the table, power-on, the order in which a CPU write
// reaches work RAM or a board register, CHR RAM wrapping, the board's state
// hash and "cart." dump, and that no register value of any board makes a
// window reach outside its buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/state/hash.h"
#include "cyc/machine/machine.h"
#include "../support/cart_image.h"
#include "../support/disk_image.h"
#include "../support/text_file.h"

namespace {

using namespace cyc_test;

// The set drops repeats, so 80 distinct numbers from 80 rows show that no mapper has two rows. A
// board added to the table changes both counts here and the range that BoardBounds runs over.
TEST(BoardTable, EightyBoardsEachOnce) {
    ASSERT_EQ(80, cyc_board_count);
    std::set<uint32_t> mappers;
    for (int i = 0; i < cyc_board_count; i++) mappers.insert(cyc_board_table[i].mapper);
    EXPECT_EQ(80u, mappers.size());
    EXPECT_STREQ("MMC1A", cyc_cart_board_name(155));
    EXPECT_STREQ("unsupported", cyc_cart_board_name(6));
    EXPECT_FALSE(cyc_cart_board_supported(6));
}

TEST(CartPowerOn, BoardWithoutRowGetsTheNromLayout) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .prg = 128 * KB}));
    EXPECT_EQ(1, cyc_cart.watches_ppu_bus);
    // The number is changed in place because the loader refuses an image for a board without a
    // row. Mapper 1 left the watch flag at 1, so the 0 after power-on shows that it was cleared.
    cyc_cart.mapper = 6;
    cyc_cart_power_on();
    EXPECT_EQ(0, cyc_cart.watches_ppu_bus);
    EXPECT_EQ(prg32(0), prg_seen());
    EXPECT_EQ(chr8(0), chr_seen());
}

TEST(CartPowerOn, InternalRamSurvivesOnlyWithBattery) {
    ASSERT_TRUE(boot_numbered({.mapper = 5, .flags6 = 2}));
    cyc_cart.exram[100] = 0x77;
    cyc_cart_power_on();
    EXPECT_EQ(0x77, cyc_cart.exram[100]);
    ASSERT_TRUE(boot_numbered({.mapper = 5}));
    cyc_cart.exram[100] = 0x77;
    cyc_cart_power_on();
    EXPECT_EQ(0, cyc_cart.exram[100]);
}

TEST(CartPowerOn, KeepsNvramAfterTheVolatileRam) {
    // Each nibble of byte 10 is a shift of 64: 64 << 7 gives 8 KB of volatile RAM and 8 KB of
    // NVRAM. The volatile part comes first in prg_ram, so index 8192 is the first NVRAM byte.
    ASSERT_TRUE(boot_numbered({.mapper = 1, .nes2 = true, .chr = 0, .byte10 = 0x77, .byte11 = 7}));
    cyc_cart.prg_ram[0] = 1;
    cyc_cart.prg_ram[8192] = 2;
    cyc_cart_power_on();
    EXPECT_EQ(0, cyc_cart.prg_ram[0]);
    EXPECT_EQ(2, cyc_cart.prg_ram[8192]);
}

// --- Write dispatch -------------------------------------------------------

uint8_t peeked(uint16_t address) {
    // The preset is a value that no caller expects, so a peek that reports success without storing
    // a byte still fails the caller's comparison.
    uint8_t v = 0xEE;
    EXPECT_TRUE(cyc_peek(address, &v)) << std::hex << address;
    return v;
}

TEST(CartWrite, RegisterOverWorkRamKeepsTheWriteFromRam) {
    ASSERT_TRUE(boot_numbered({.mapper = 101, .nes2 = true, .chr = 64 * KB, .byte10 = 7}));
    write_cpu({{0x6000, 5}});
    EXPECT_EQ(chr8(5), chr_seen());
    EXPECT_EQ(0, peeked(0x6000));
}

TEST(CartWrite, LatchAt8000LeavesWorkRamToTheGenericPath) {
    ASSERT_TRUE(boot_numbered({.mapper = 2, .nes2 = true, .prg = 64 * KB, .chr = 0, .byte10 = 7, .byte11 = 7}));
    // Each address below $8000 gets 2, a valid bank among the four 16 KB banks of this image. If
    // one of these writes reached the latch, $8000 would show bank 2 instead of 0.
    write_cpu({{0x6000, 2}, {0x5000, 2}, {0x4020, 2}});
    EXPECT_EQ(2, peeked(0x6000));
    EXPECT_EQ(prg16(0, 3), prg_seen());
}

TEST(CartWrite, DisabledWorkRamDropsWritesAndIsNotDriven) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .chr = 0, .byte8 = 1}));
    write_cpu({{0x6000, 9}});
    cyc_cart.wram_writable = 0;
    write_cpu({{0x6000, 3}});
    EXPECT_EQ(9, peeked(0x6000));
    cyc_cart.wram_readable = 0;
    uint8_t v = 0x40;
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
    EXPECT_EQ(0x40, v);
}

// CHR RAM smaller than the windows' span wraps: 12 KB of RAM and NVRAM, bank 1.
TEST(CartChr, RamWrapsBySize) {
    ASSERT_TRUE(boot_numbered({.mapper = 3, .nes2 = true, .chr = 0, .byte11 = 0x67}));
    write_cpu({{0x8000, 1}});
    // Bank 1 starts at 1 KB page 8. Pages 8 to 11 exist, and 12 to 15 wrap modulo 12 to 0 to 3.
    // Wrapping at a 16 KB power of two would leave 12 to 15, past the end of the RAM.
    EXPECT_EQ((pages{8, 9, 10, 11, 0, 1, 2, 3}), chr_seen());
}

// --- State hash and dump --------------------------------------------------

// Zeroes every field the board value folds, so single fields can be set.
void zero_board_fields() {
    std::memset(cyc_cart.prg_off, 0, sizeof cyc_cart.prg_off);
    std::memset(cyc_cart.chr_off, 0, sizeof cyc_cart.chr_off);
    cyc_cart.mirroring = cyc_cart.wram_readable = cyc_cart.wram_writable = 0;
    // This clears from shift to the end of the record, so it depends on the order of the members:
    // a folded field declared before shift has to be zeroed by name, as the windows and flags
    // above are.
    std::memset(&cyc_cart.shift, 0, sizeof cyc_cart - offsetof(cyc_cart_t, shift));
}

TEST(CartHash, FoldOrderEndsWithTheLatch) {
    ASSERT_TRUE(boot_numbered({}));
    zero_board_fields();
    // The fold multiplies by 131 before it adds the next field. With the rest at zero, a 1 in the
    // last field gives 1, and a 1 in a12, one place earlier, gives 131.
    cyc_cart.latch = 1;
    EXPECT_EQ(cyc_hash_mix(5, 1), cyc_cart_hash(5));
    cyc_cart.latch = 0;
    cyc_cart.a12 = 1;
    EXPECT_EQ(cyc_hash_mix(5, 131), cyc_cart_hash(5));
    cyc_cart.a12 = 0;
    cyc_cart.prg_off[0] = 1;  // 42 fields follow it
    // The 42 are 7 PRG and 8 CHR windows, mirroring and the two RAM flags, and 24 fields from
    // shift to latch. The product overflows 64 bits and wraps modulo 2^64, which the hash's own
    // arithmetic has to match.
    uint64_t power = 1;
    for (int i = 0; i < 42; i++) power *= 131;
    EXPECT_EQ(cyc_hash_mix(5, power), cyc_cart_hash(5));
}

struct group_case {
    uint16_t mapper;
    cart_layout layout;
    bool hashes_wide, prints_wide;
};

TEST(CartHash, ExtraGroupsByBoard) {
    const group_case cases[] = {
        {1, {.mapper = 1}, false, false},
        {16, {.mapper = 16}, true, true},
        {80, {.mapper = 80}, true, false},
    };
    for (const group_case& c : cases) {
        ASSERT_TRUE(boot_numbered(c.layout)) << c.mapper;
        uint64_t before = cyc_cart_hash(0);
        cyc_cart.irq_latch16 = 0x1234;
        EXPECT_EQ(c.hashes_wide, cyc_cart_hash(0) != before) << c.mapper;
        std::string text = capture_text(cyc_cart_dump);
        EXPECT_EQ(c.prints_wide, text.find("cart.irq_latch16 1234\n") != std::string::npos) << c.mapper;
    }
}

TEST(CartHash, PatternGroupIsFoldedForOekaKidsButNotPrinted) {
    ASSERT_TRUE(boot_numbered({.mapper = 96, .chr = 0}));
    uint64_t before = cyc_cart_hash(0);
    cyc_cart.pattern_addr = 0x2345;
    EXPECT_NE(before, cyc_cart_hash(0));
    EXPECT_EQ(std::string::npos, capture_text(cyc_cart_dump).find("pattern"));
    ASSERT_TRUE(boot_numbered({.mapper = 9, .prg = 128 * KB, .chr = 128 * KB}));
    cyc_cart.pattern_addr = 0x2345;
    EXPECT_NE(std::string::npos, capture_text(cyc_cart_dump).find("cart.pattern_addr 2345\n"));
}

TEST(CartDump, MmcOneGolden) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .prg = 256 * KB, .chr = 128 * KB}));
    // Each write shifts its bit 0 in at bit 4, so the shift register goes from 0 to $10 to $18
    // with a count of 2. MMC1 loads a register on the fifth write, so prg is still 0.
    write_cpu({{0xE000, 1}, {0xE000, 1}});
    cyc_cart.prg_off[0] = 0x80002000;  // a RAM window prints its flag bits
    // Control $0C fixes the last 16 KB at $C000, which in 256 KB starts at $3C000: hence entries 4
    // to 7. The lines stand in the order that FoldOrderEndsWithTheLatch counts, 42 of them after
    // prg_off[0].
    const char* golden =
        "cart.prg_off[0] 80002000\n"
        "cart.prg_off[1] 001000\n"
        "cart.prg_off[2] 002000\n"
        "cart.prg_off[3] 003000\n"
        "cart.prg_off[4] 03C000\n"
        "cart.prg_off[5] 03D000\n"
        "cart.prg_off[6] 03E000\n"
        "cart.prg_off[7] 03F000\n"
        "cart.chr_off[0] 000000\n"
        "cart.chr_off[1] 000400\n"
        "cart.chr_off[2] 000800\n"
        "cart.chr_off[3] 000C00\n"
        "cart.chr_off[4] 001000\n"
        "cart.chr_off[5] 001400\n"
        "cart.chr_off[6] 001800\n"
        "cart.chr_off[7] 001C00\n"
        "cart.mirroring 02\n"
        "cart.wram_readable 01\n"
        "cart.wram_writable 01\n"
        "cart.shift 18\n"
        "cart.shift_count 02\n"
        "cart.ctrl 0C\n"
        "cart.chr0 00\n"
        "cart.chr1 00\n"
        "cart.prg 00\n"
        "cart.bank_select 00\n"
        "cart.reg[0] 00\n"
        "cart.reg[1] 00\n"
        "cart.reg[2] 00\n"
        "cart.reg[3] 00\n"
        "cart.reg[4] 00\n"
        "cart.reg[5] 00\n"
        "cart.reg[6] 00\n"
        "cart.reg[7] 00\n"
        "cart.mirror_reg 00\n"
        "cart.ram_protect 00\n"
        "cart.irq_latch 00\n"
        "cart.irq_counter 00\n"
        "cart.irq_reload 00\n"
        "cart.irq_enable 00\n"
        "cart.irq_out 00\n"
        "cart.a12 00\n"
        "cart.latch 00\n";
    EXPECT_EQ(golden, capture_text(cyc_cart_dump));
}

// --- Bounds under any register value --------------------------------------

// The CHR buffer: its main part and the CHR RAM appended to it.
uint32_t chr_buffer_size() {
    return cyc_cart.chr_pages * 1024 + (cyc_cart.chr_ram_offset ? cyc_cart.chr_ram_size : 0);
}

// The first window (PRG 0-7, CHR 8-15) that reaches outside its buffer, or -1.
int window_outside() {
    const auto& c = cyc_cart;
    for (int w = 0; w < 8; w++) {
        uint32_t off = c.prg_off[w];
        bool rom = !(off & (CYC_PRG_UNMAPPED | CYC_PRG_RAM));
        // The OR gives the window's last byte. With 8 pages the limit is 32768: offset $7000 ends
        // at $7FFF and passes, while $8000 ends at $8FFF and is reported.
        if (rom && (off | 0xFFF) >= c.prg_pages * 4096u) return w;
        bool ciram = (c.ciram_windows >> w) & 1;
        if (ciram && c.chr_off[w] > 0xC00) return 8 + w;  // CIRAM is at most 4 KB
        if (!ciram && cyc_cart_pattern_offset(uint16_t(w * 0x400 + 0x3FF)) >= chr_buffer_size()) return 8 + w;
    }
    return -1;
}

// The bytes are discarded; what counts is that the first and last byte of each PRG window, and the
// last of each CHR window outside CIRAM, are really accessed, so that a memory checker can see a
// stray one.
void read_every_window() {
    uint8_t v;
    for (int w = 0; w < 8; w++) {
        cyc_peek(uint16_t(0x8000 + w * 0x1000), &v);
        cyc_peek(uint16_t(0x8FFF + w * 0x1000), &v);
        if (!((cyc_cart.ciram_windows >> w) & 1)) cyc_cart_chr_read(uint16_t(w * 0x400 + 0x3FF));
    }
    for (uint16_t a = 0x6000; a < 0x8000; a += 0x7FF) cyc_cart_cpu_read(a, &v);
    for (uint16_t a = 0x2000; a < 0x3000; a += 0x3FF) {  // boards that place nametables
        if (cyc_cart_nt_read(a, 1, &v)) cyc_cart_nt_write(a, v);
        cyc_cart_ciram_a10(a);
    }
}

// The board's nametable, clock and sound hooks with any state: nametable
// bytes from CHR stay inside it, CIRAM A10 is a page bit.
void run_board_hooks(std::mt19937& random) {
    uint16_t a = uint16_t(0x2000 | (random() & 0x1FFF));
    uint8_t v = 0;
    cyc_cart_nt_read(a, 1, &v);
    cyc_cart_nt_write(a, v);
    uint16_t a10 = cyc_cart_ciram_a10(a);
    EXPECT_TRUE(a10 == 0 || a10 == 0x400) << std::hex << a10;
    cyc_cart_ppu_fetch_done(uint8_t(random() & 1));
    for (int i = 0; i < 16; i++) {
        cyc_cart_m2_tick();
        cyc_cart_disk_clock();
    }
    EXPECT_TRUE(std::isfinite(cyc_cart_audio_level()));
}

// The smallest image the loader takes for the board.
bool boot_smallest(uint16_t mapper) {
    // PRG grows slowest and CHR ROM is tried before CHR RAM; the first accepted pair wins. Mappers
    // above 255 need an NES 2.0 header, and there RAM must be declared: byte 11 = 7 gives 8 KB,
    // without which the image has no CHR and is refused.
    const uint32_t candidates[][2] = {{16, 8}, {16, 0}, {32, 8}, {32, 0}, {64, 8}, {64, 0}};
    for (auto [prg, chr] : candidates)
        if (boot_numbered({.mapper = mapper, .nes2 = mapper > 255, .prg = prg * KB, .chr = chr * KB,
                           .byte11 = uint8_t(mapper > 255 && chr == 0 ? 7 : 0)}))
            return true;
    return false;
}

// The board's smallest image; the disk system with a one-sided disk.
bool boot_board(const cyc_board& row) {
    // The iNES loader refuses mapper 20, so this board can only be started from a disk image.
    if (row.mapper == 20) return boot_disk(disk_image({one_file_side(16)}), disk_options());
    return boot_smallest(uint16_t(row.mapper));
}

class BoardBounds : public ::testing::TestWithParam<int> {};

TEST_P(BoardBounds, AnyRegisterValueStaysInsideTheBuffers) {
    const cyc_board& row = cyc_board_table[GetParam()];
    ASSERT_TRUE(boot_board(row)) << row.name;
    std::mt19937 random(row.mapper);
    auto write = [&](uint32_t address, uint32_t value) {
        // Two cycles per write keep writes off consecutive cycles, where MMC1 would ignore the
        // second one.
        cyc_hw.cycles += 2;
        cyc_bus_write(uint16_t(address), uint8_t(value));
        int w = window_outside();
        EXPECT_EQ(-1, w) << "after $" << std::hex << value << " to $" << address;
        // The callers stop on false, before read_every_window could read through a window that
        // points outside its buffer.
        return w < 0;
    };
    // The counter is 32 bits wide so that it can pass $FFFF and end the loop; a 16-bit one would
    // wrap to 0 and run on.
    for (uint32_t a = 0x4020; a <= 0xFFFF; a++)
        if (!write(a, 0xFF)) return;
    read_every_window();
    for (uint32_t a = 0x4020; a <= 0xFFFF; a++) {
        if (!write(a, random() & 0xFF)) return;
        if ((a & 0x3F) == 0) read_every_window();
    }
    for (int i = 0; i < 20000; i++) {
        // The write comes first in each round, so its window check also covers bank changes that
        // the PPU calls and hooks of the round before have made.
        if (!write(0x4020 + random() % (0x10000 - 0x4020), random() & 0xFF)) return;
        cyc_cart_ppu_addr(uint16_t(random() & 0x3FFF));
        cyc_cart_ppu_fetch_done(random() & 1);
        cyc_cart_ppudata_read();
        run_board_hooks(random);
        if ((i & 0x3F) == 0) read_every_window();
    }
    read_every_window();
}

// The range is half-open, giving table indexes 0 to 79, not mapper numbers. The test names use the
// mapper number and must differ, which holds as long as no mapper has two rows.
INSTANTIATE_TEST_SUITE_P(EveryBoard, BoardBounds, ::testing::Range(0, 80), [](const auto& info) {
    return "mapper_" + std::to_string(cyc_board_table[info.param].mapper);
});

}  // namespace
