// Discrete-logic and simple latch boards: the windows and mirroring after
// representative register writes, with bus conflicts by submapper. Every
// page of the synthetic images holds its own number, so a window's byte
// names its page. Where a bus conflict applies the ROM byte under the write
// is the number of the page the written window shows (or a poke).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "../support/board_case.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

// Mirroring codes for the cases: H and V pair the nametables, LOW and HIGH show a single one in
// both directions. The numbers must match what expect_windows compares against. A row that passes
// -1 names none of the four and only fills the position so that the pokes can follow.
constexpr int H = 0, V = 1, LOW = 2, HIGH = 3;
// A 16 KB image has four 4 KB pages, so the eight CPU windows from $8000 show pages 0 to 3 twice,
// and $C000 reads the same page as $8000.
const pages nrom16 = {0, 1, 2, 3, 0, 1, 2, 3};
// Under every 16 KB window of the last 16 KB of a 1 MB image the ROM bytes
// are $FC-$FF: a write to $F000 there is not changed by a bus conflict.
constexpr uint32_t MB = 1024 * KB;

// A row holds a name, the image, the writes in order, the expected PRG page of each 4 KB window
// and CHR page of each 1 KB window, then mirroring and ROM pokes where given. With bus conflicts,
// a write meets the ROM the previous one switched in. In lrog017 the first $FF meets page 7 and
// selects PRG 7; the second meets page 63 ($3F), giving PRG 15 and CHR 3, hence CHR pages 6 and 7.
// sachen_sa008 pokes $0F at ROM offset $7000, under $F000 in bank 0, so $FF arrives as $0F: PRG 1,
// CHR 7.
const window_case cases[] = {
    {"nrom_16k_mirrors", {.prg = 16 * KB}, {}, nrom16, chr8(0), H},
    {"nrom_vertical", {.flags6 = 1}, {}, prg32(0), chr8(0), V},
    {"uxrom_power", {.mapper = 2, .prg = 128 * KB, .chr = 0}, {}, prg16(0, 7), chr8(0)},
    {"uxrom_bank", {.mapper = 2, .prg = 128 * KB, .chr = 0}, {{0x8000, 5}}, prg16(5, 7), chr8(0)},
    {"uxrom_no_conflict_wraps", {.mapper = 2, .prg = 128 * KB, .chr = 0}, {{0xB000, 0xFF}},
     prg16(7, 7), chr8(0)},
    {"uxrom_sub2_conflict", {.mapper = 2, .submapper = 2, .nes2 = true, .prg = 128 * KB, .chr = 0,
                             .byte11 = 7},
     {{0xB000, 0xFF}}, prg16(3, 7), chr8(0)},
    {"cnrom_bank", {.mapper = 3, .chr = 32 * KB}, {{0x9000, 3}}, prg32(0), chr8(3)},
    {"cnrom_sub2_conflict", {.mapper = 3, .submapper = 2, .nes2 = true, .prg = 32 * KB, .chr = 32 * KB},
     {{0x9000, 3}}, prg32(0), chr8(1)},
    {"axrom_power", {.mapper = 7, .prg = 256 * KB, .chr = 0}, {}, prg32(0), chr8(0), LOW},
    {"axrom_bank", {.mapper = 7, .prg = 256 * KB, .chr = 0}, {{0x8000, 0x13}}, prg32(3), chr8(0), HIGH},
    {"axrom_sub2_conflict", {.mapper = 7, .submapper = 2, .nes2 = true, .prg = 256 * KB, .chr = 0,
                             .byte11 = 7},
     {{0xD000, 0xFF}}, prg32(5), chr8(0), LOW},
    {"color_dreams", {.mapper = 11, .prg = 128 * KB, .chr = 128 * KB}, {{0xA000, 0xFF}, {0xF000, 0xFF}},
     prg32(3), chr8(1)},
    // Bit 0 comes from the ROM alone: $10 over $11 gives PRG 1 and CHR 1.
    {"death_race", {.mapper = 144, .prg = 128 * KB, .chr = 16 * KB}, {{0xA000, 0xFE}, {0x9000, 0x10}},
     prg32(1), chr8(1)},
    {"cprom_power", {.mapper = 13, .chr = 0}, {}, prg32(0), {0, 1, 2, 3, 0, 1, 2, 3}, V},
    {"cprom_bank", {.mapper = 13, .chr = 0}, {{0xB000, 0xFF}}, prg32(0), {0, 1, 2, 3, 12, 13, 14, 15}, V},
    {"bnrom_conflict", {.mapper = 34, .prg = 128 * KB, .chr = 0}, {{0xB000, 0xFF}}, prg32(3), chr8(0)},
    {"nina001", {.mapper = 34, .prg = 64 * KB, .chr = 64 * KB},
     {{0x7FFD, 1}, {0x7FFE, 5}, {0x7FFF, 9}, {0x8000, 0}}, prg32(1), chr4(5, 9)},
    {"gxrom", {.mapper = 66, .prg = 128 * KB, .chr = 32 * KB}, {{0x8000, 0x31}}, prg32(3), chr8(1)},
    {"bandai_74161", {.mapper = 70, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x5A}}, prg16(5, 63),
     chr8(10)},
    {"bandai_74161_one_screen_power", {.mapper = 152, .prg = 1 * MB, .chr = 128 * KB}, {}, prg16(0, 63),
     chr8(0), LOW},
    {"bandai_74161_one_screen", {.mapper = 152, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x9A}},
     prg16(1, 63), chr8(10), HIGH},
    {"camerica_bank", {.mapper = 71, .prg = 256 * KB, .chr = 0}, {{0xC000, 5}}, prg16(5, 15), chr8(0), H},
    {"camerica_mirror_ines", {.mapper = 71, .prg = 256 * KB, .chr = 0}, {{0x8000, 0x10}, {0x9000, 0x00}},
     prg16(0, 15), chr8(0), LOW},
    {"camerica_8000_ignored_ines", {.mapper = 71, .prg = 256 * KB, .chr = 0}, {{0x8000, 0x10}},
     prg16(0, 15), chr8(0), H},
    {"camerica_mirror_nes2_sub1", {.mapper = 71, .submapper = 1, .nes2 = true, .prg = 256 * KB, .chr = 0,
                                   .byte11 = 7},
     {{0x8000, 0x10}}, prg16(0, 15), chr8(0), HIGH},
    {"jf17_rising_edge_once", {.mapper = 72, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x81}, {0xF000, 0x82}},
     prg16(1, 63), chr8(0)},
    {"jf17_rising_edge_again", {.mapper = 72, .prg = 1 * MB, .chr = 128 * KB},
     {{0xF000, 0x81}, {0xF000, 0x02}, {0xF000, 0x82}}, prg16(2, 63), chr8(0)},
    {"jf17_chr", {.mapper = 72, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x45}}, prg16(0, 63), chr8(5)},
    {"jf19_prg_high", {.mapper = 92, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x83}}, prg16(0, 3), chr8(0)},
    {"lrog017", {.mapper = 77, .prg = 512 * KB, .chr = 32 * KB}, {{0xF000, 0xFF}, {0xF000, 0xFF}},
     prg32(15), {6, 7, 32, 33, 34, 35, 36, 37}},
    {"irem_74161_one_screen", {.mapper = 78, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0x5B}},
     prg16(3, 63), chr8(5), HIGH},
    // An iNES header with four-screen set means the Holy Diver board.
    {"irem_74161_sub3_vertical", {.mapper = 78, .prg = 1 * MB, .chr = 128 * KB, .flags6 = 8},
     {{0xF000, 0x08}}, prg16(0, 63), chr8(0), V},
    {"sunsoft2", {.mapper = 89, .prg = 1 * MB, .chr = 128 * KB}, {{0xF000, 0xBD}}, prg16(3, 63), chr8(13),
     HIGH},
    {"sunsoft2r_enabled", {.mapper = 93, .prg = 1 * MB, .chr = 0}, {{0xF000, 0x31}}, prg16(3, 63), chr8(0)},
    // Disabled CHR reads the low byte of the PPU address ($x155 here).
    {"sunsoft2r_disabled", {.mapper = 93, .prg = 1 * MB, .chr = 0}, {{0xF000, 0x30}}, prg16(3, 63),
     {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
    {"un1rom", {.mapper = 94, .prg = 1 * MB, .chr = 0}, {{0xF000, 0x1C}}, prg16(7, 63), chr8(0)},
    {"tam_s1_power", {.mapper = 97, .prg = 256 * KB}, {}, prg16(15, 0), chr8(0)},
    {"tam_s1_bank", {.mapper = 97, .prg = 256 * KB}, {{0x8000, 0x85}, {0xC000, 0x03}}, prg16(15, 5), chr8(0), V},
    {"sachen_sa008", {.mapper = 148, .prg = 64 * KB, .chr = 64 * KB}, {{0xF000, 0xFF}}, prg32(1), chr8(7), -1,
     {{0x7000, 0x0F}}},
    {"crazy_climber", {.mapper = 180, .prg = 128 * KB}, {{0xF000, 0xFF}}, prg16(0, 3), chr8(0)},
    {"nsf_power", {.mapper = 31, .prg = 64 * KB}, {}, {0, 0, 0, 0, 0, 0, 0, 15}, chr8(0)},
    {"nsf_windows", {.mapper = 31, .prg = 64 * KB}, {{0x5FF3, 9}, {0x5000, 0x25}, {0x6001, 7}},
     {5, 0, 0, 9, 0, 0, 0, 15}, chr8(0)},
    {"nina003", {.mapper = 79, .prg = 64 * KB, .chr = 64 * KB}, {{0x4100, 0x0D}, {0x4200, 0x00}}, prg32(1),
     chr8(5)},
    {"sachen_3015", {.mapper = 146, .prg = 64 * KB, .chr = 64 * KB}, {{0x5F00, 0x0E}}, prg32(1), chr8(6)},
    {"hes", {.mapper = 113, .prg = 256 * KB, .chr = 128 * KB}, {{0x4100, 0xDA}}, prg32(3), chr8(10), V},
    {"jf13", {.mapper = 86, .prg = 128 * KB, .chr = 64 * KB}, {{0x6000, 0x62}, {0x7000, 0x00}}, prg32(2),
     chr8(6)},
    {"j87_crossed_bits", {.mapper = 87, .chr = 32 * KB}, {{0x6000, 1}}, prg32(0), chr8(2)},
    {"j87_crossed_bits_high", {.mapper = 87, .chr = 32 * KB}, {{0x7FFF, 2}}, prg32(0), chr8(1)},
    {"jf10", {.mapper = 101, .chr = 64 * KB}, {{0x7000, 5}}, prg32(0), chr8(5)},
    {"jf11", {.mapper = 140, .prg = 128 * KB, .chr = 128 * KB}, {{0x6000, 0x3C}}, prg32(3), chr8(12)},
    {"sunsoft1_power", {.mapper = 184, .chr = 32 * KB}, {}, prg32(0), chr4(0, 4)},
    {"sunsoft1", {.mapper = 184, .chr = 32 * KB}, {{0x6000, 0x25}}, prg32(0), chr4(5, 6)},
    {"caltron_power", {.mapper = 41, .prg = 256 * KB, .chr = 128 * KB}, {}, prg32(0), chr8(0), V},
    {"caltron_outer_and_inner", {.mapper = 41, .prg = 256 * KB, .chr = 128 * KB},
     {{0x6034, 0}, {0xB000, 0xFF}}, prg32(4), chr8(11), H},
    {"caltron_inner_locked", {.mapper = 41, .prg = 256 * KB, .chr = 128 * KB},
     {{0x6003, 0}, {0xB000, 0xFF}, {0x6800, 0}}, prg32(3), chr8(0), V},
    {"active_16k_mode", {.mapper = 228, .prg = 1 * MB, .chr = 256 * KB}, {{0xA0E5, 2}}, prg16(3, 3),
     chr8(22), H},
    {"active_32k_mode", {.mapper = 228, .prg = 1 * MB, .chr = 256 * KB}, {{0x8880, 1}}, prg32(17), chr8(1), V},
    {"quattro_power", {.mapper = 232, .prg = 256 * KB}, {}, prg16(0, 3), chr8(0)},
    {"quattro_outer_inner", {.mapper = 232, .prg = 256 * KB}, {{0x8000, 0x18}, {0xC000, 2}}, prg16(14, 15),
     chr8(0)},
    {"quattro_sub1_outer", {.mapper = 232, .submapper = 1, .nes2 = true, .prg = 256 * KB},
     {{0x8000, 0x08}}, prg16(8, 11), chr8(0)},
};

// The fixture has no state of its own. The cartridge lives in the global cyc_cart, which outlasts
// a test, so a case must start from a fresh boot.
class Board : public ::testing::TestWithParam<window_case> {};

// One body serves the whole table, so a plain window check for another board needs just a new row.
// Checks on memory contents, write permission or read counts have their own tests below.
TEST_P(Board, WindowsAfterWrites) { expect_windows(GetParam()); }

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Discrete, Board, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The three bank registers at $7FFD-$7FFF overlap work RAM, and a write there must do both jobs.
// The nina001 row covers the bank switching; this test covers the stored byte.
TEST(Nina001, RegistersAreAlsoWorkRam) {
    ASSERT_TRUE(boot_numbered({.mapper = 34, .prg = 64 * KB, .chr = 64 * KB}));
    // $7FFE is a CHR bank register, while $6000 is ordinary RAM and shows that the rest of the
    // window still stores bytes.
    write_cpu({{0x7FFE, 5}, {0x6000, 0x42}});
    uint8_t v;
    // The assertion also guards v, which has no initial value: a failed peek ends the test before
    // v is compared.
    ASSERT_TRUE(cyc_peek(0x7FFE, &v));
    EXPECT_EQ(5, v);
    ASSERT_TRUE(cyc_peek(0x6000, &v));
    EXPECT_EQ(0x42, v);
}

// CHR windows 0 and 1 show the switchable 2 KB ROM bank and the other six show RAM, so write
// permission has to be kept per window and not for the whole cartridge.
TEST(Lrog017, OnlyTheChrRamWindowsAreWritable) {
    ASSERT_TRUE(boot_numbered({.mapper = 77, .prg = 64 * KB, .chr = 32 * KB}));
    // The layout sets no mirroring flags, so four-screen comes from the board itself.
    EXPECT_EQ(1, cyc_cart.four_screen);
    const uint8_t want[8] = {0, 0, 1, 1, 1, 1, 1, 1};
    for (int w = 0; w < 8; w++) EXPECT_EQ(want[w], cyc_cart.chr_writable[w]) << "window " << w;
}

// Mapper 185 keeps CHR off, returning the address's low byte with bit 0
// set, until its key opens it.
TEST(CnromProtect, Submapper0OpensAfterTheThirdPpudataRead) {
    ASSERT_TRUE(boot_numbered({.mapper = 185, .chr = 8 * KB}));
    // The check comes before the count, so it runs after 0, 1 and 2 PPUDATA reads. The last pass
    // then makes the third read, which opens CHR for the check after the loop.
    for (int reads = 0; reads < 3; reads++) {
        // Address $0554 has low byte $54, and setting bit 0 gives $55. That cannot be mistaken for
        // ROM data, as the address lies in 1 KB page 1 and an open CHR returns 1.
        EXPECT_EQ(0x55, cyc_cart_chr_read(0x0554)) << reads << " reads";
        cyc_cart_ppudata_read();
    }
    EXPECT_EQ(1, cyc_cart_chr_read(0x0554));
}

// Unlike submapper 0, no reads are counted here: the latched value alone decides, and it can close
// CHR again.
TEST(CnromProtect, KeyedSubmappersOpenWhileTheLatchHoldsTheirKey) {
    // The submapper number needs the NES 2.0 header. The 32 KB of PRG is not switched, so $A000
    // stays on page 2 and $B000 on page 3 for both writes.
    cart_layout layout = {.mapper = 185, .submapper = 6, .nes2 = true, .prg = 32 * KB, .chr = 8 * KB};
    ASSERT_TRUE(boot_numbered(layout));
    // Writing $FF lets the bus conflict choose the value: $FF AND 2 latches 2.
    write_cpu({{0xA000, 0xFF}});  // ROM byte 2: the key of submapper 6
    EXPECT_EQ(1, cyc_cart_chr_read(0x0554));
    // $FF AND 3 latches 3, and CHR must go back to $55, which proves that one correct key does not
    // open it for good.
    write_cpu({{0xB000, 0xFF}});  // ROM byte 3: the wrong key
    EXPECT_EQ(0x55, cyc_cart_chr_read(0x0554));
}

// A 1.5 MB image keeps chip 3 where chip 2 would be; chip 2 is open bus.
TEST(ActiveEnterprises, ThreeChipImage) {
    // 1536 KB is three chips of 512 KB. The chip number comes from address bits 11 and 12, so it
    // can still name four.
    ASSERT_TRUE(boot_numbered({.mapper = 228, .nes2 = true, .prg = 1536 * KB, .chr = 64 * KB}));
    // The address is $9140: chip 2, bank field 5, and bit 5 clear for a 32 KB bank, so all eight
    // windows must become unmapped.
    write_cpu({{0x9000 | (5 << 6), 0}});  // chip 2
    for (uint32_t off : cyc_cart.prg_off) EXPECT_TRUE(off & CYC_PRG_UNMAPPED);
    uint8_t v;
    // A failed peek is how open bus shows itself, and v is then not looked at.
    EXPECT_FALSE(cyc_peek(0x8000, &v));
    // The registers still take writes while no ROM is mapped, so the board can leave the empty
    // chip. Bit 5 now selects 16 KB mode.
    write_cpu({{0x9800 | (5 << 6) | 0x20, 0}});  // chip 3, 16 KB bank 5
    // Chip 3 starts after two chips, at 1 MB, which is 64 banks of 16 KB. Bank 5 of it is bank 69
    // overall, or page 276 at four pages a bank, giving byte offset $114000.
    EXPECT_EQ(((64 + 5) * 4) << 12, int(cyc_cart.prg_off[0]));
    // Window 4 is $C000. In 16 KB mode the same bank fills both halves, so its offset equals that
    // of window 0.
    EXPECT_EQ(((64 + 5) * 4) << 12, int(cyc_cart.prg_off[4]));
}

}  // namespace
