// Jaleco SS88006, Irem G-101 and H3001, Taito X1-005 and X1-017, NTDEC
// 2722 (boards/jaleco.cpp, irem.cpp, taito_x1.cpp, ntdec.cpp): windows and
// mirroring after register writes, the IRQ counters against a counted
// number of cycles, work-RAM control and the Taito RAM unlock codes, the
// ROM at $6000 of the NTDEC board, and the Jaleco block in the state hash.
#include <gtest/gtest.h>

#include <string>

#include "cyc/cart/cart.h"
#include "../support/board_case.h"

namespace {

using namespace cyc_test;

// Checks bank windows, IRQ counters, work RAM and nametable selection of several cartridge boards
// through their register writes. One table of window cases drives a parameterised test; the other
// tests boot a numbered image, write registers, then compare bus reads, IRQ timing or fields of
// the global `cyc_cart`. That global is shared by them, so each of those tests boots first, and
// loops over cases boot again for every row. Within a test the order of writes matters, because
// loading a counter, enabling it and acknowledging its IRQ are separate register effects.
const cart_layout ss88006 = {.mapper = 18, .prg = 128 * KB, .chr = 128 * KB, .byte8 = 1};
const cart_layout g101 = {.mapper = 32, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout h3001 = {.mapper = 65, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout x1_005 = {.mapper = 80, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout x1_017 = {.mapper = 82, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout ntdec = {.mapper = 40, .prg = 64 * KB, .chr = 8 * KB};
constexpr uint32_t MB = 1024 * KB;
// Eight 4 KB pages cover $8000-$FFFF, so 8 KB bank n shows up as pages 2n and 2n+1. In 128 KB the
// last bank is 15, hence 30 and 31.
const pages fixed_last = {0, 1, 0, 1, 0, 1, 30, 31};
const pages all_page_0 = {0, 0, 0, 0, 0, 0, 0, 0};

// A row holds the name, layout, writes in order, expected PRG pages, expected CHR pages and
// mirroring. In ss88006_nibbles, 5 and then $F1 form bank $15: the upper half of $F1 is dropped,
// and 21 wraps modulo the 16 banks to 5, giving pages 10 and 11. In x1_017_prg, $0C shifted right
// by two is bank 3, pages 6 and 7. CHR entries count 1 KB pages, so a 2 KB bank fills two
// neighbouring entries.
const window_case cases[] = {
    {"ss88006_power", ss88006, {}, fixed_last, all_page_0, HORIZONTAL},
    // Low nibble at even addresses, high nibble at odd ones.
    {"ss88006_nibbles", ss88006,
     {{0x8000, 5}, {0x8001, 0xF1}, {0x8002, 3}, {0x9000, 2}, {0xA000, 4}, {0xA002, 1}, {0xA003, 1},
      {0xD003, 2}, {0xF002, 1}},
     {10, 11, 6, 7, 4, 5, 30, 31}, {4, 17, 0, 0, 0, 0, 0, 32}, VERTICAL},
    {"ss88006_one_high", ss88006, {{0xF002, 3}}, fixed_last, all_page_0, ONE_HIGH},
    {"ss88006_one_low", ss88006, {{0xF002, 6}}, fixed_last, all_page_0, ONE_LOW},

    {"g101_power", g101, {}, {0, 1, 0, 1, 28, 29, 30, 31}, chr8(0), VERTICAL},
    {"g101_banks", g101, {{0x8000, 3}, {0xA000, 0x25}, {0xB000, 9}, {0xB007, 4}, {0x9000, 1}},
     {6, 7, 10, 11, 28, 29, 30, 31}, {9, 1, 2, 3, 4, 5, 6, 4}, HORIZONTAL},
    {"g101_swap", g101, {{0x8000, 3}, {0x9000, 2}}, {28, 29, 0, 1, 6, 7, 30, 31}, chr8(0), VERTICAL},
    {"g101_ignores_c000", g101, {{0xC000, 3}, {0xF000, 2}}, {0, 1, 0, 1, 28, 29, 30, 31}, chr8(0), VERTICAL},
    {"g101_sub1_one_screen_no_swap", {.mapper = 32, .submapper = 1, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB},
     {{0x8000, 3}, {0x9000, 3}}, {6, 7, 0, 1, 28, 29, 30, 31}, chr8(0), ONE_HIGH},

    {"h3001_power", h3001, {}, {0, 1, 2, 3, 28, 29, 30, 31}, chr8(0), VERTICAL},
    {"h3001_swap", h3001, {{0x9000, 0x80}, {0x8000, 4}, {0xB003, 7}}, {28, 29, 2, 3, 8, 9, 30, 31},
     {0, 1, 2, 7, 4, 5, 6, 7}, VERTICAL},
    {"h3001_horizontal", h3001, {{0x9001, 0x80}}, {0, 1, 2, 3, 28, 29, 30, 31}, chr8(0), HORIZONTAL},
    {"h3001_one_screen", h3001, {{0x9001, 0x40}}, {0, 1, 2, 3, 28, 29, 30, 31}, chr8(0), ONE_LOW},
    {"h3001_one_screen_too", h3001, {{0x9001, 0xC0}}, {0, 1, 2, 3, 28, 29, 30, 31}, chr8(0), ONE_LOW},
    // The fixed banks come from the first 512 KB of a larger image.
    {"h3001_fixed_in_512k", {.mapper = 65, .prg = 1 * MB, .chr = 128 * KB}, {{0xA000, 0x50}},
     {0, 1, 160, 161, 124, 125, 126, 127}, chr8(0), VERTICAL},

    {"x1_005_power", x1_005, {}, fixed_last, {0, 1, 0, 1, 0, 0, 0, 0}, HORIZONTAL},
    {"x1_005_banks", x1_005,
     {{0x7EF0, 4}, {0x7EF1, 7}, {0x7EF2, 9}, {0x7EF5, 3}, {0x7EFB, 2}, {0x7EFC, 3}, {0x7EFF, 5}, {0x7EF6, 1}},
     {4, 5, 6, 7, 10, 11, 30, 31}, {4, 5, 6, 7, 9, 0, 0, 3}, VERTICAL},
    {"x1_005_no_registers_above_8000", x1_005, {{0x8000, 3}, {0xFEFA, 3}}, fixed_last, {0, 1, 0, 1, 0, 0, 0, 0}},
    {"x1_005_no_chr_swap", x1_005, {{0x7EF0, 4}, {0x7EF2, 9}, {0x7EF6, 2}}, fixed_last, {4, 5, 0, 1, 9, 0, 0, 0},
     HORIZONTAL},
    {"x1_017_chr_swap", x1_017, {{0x7EF0, 4}, {0x7EF2, 9}, {0x7EF6, 3}}, fixed_last, {9, 0, 0, 0, 4, 5, 0, 1},
     VERTICAL},
    // Mapper 82 takes its PRG bank from bits 2-5.
    {"x1_017_prg", x1_017, {{0x7EFA, 0x0C}, {0x7EFB, 0x10}, {0x7EFC, 0x14}, {0x7EFD, 0x04}},
     {6, 7, 8, 9, 10, 11, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}},
    // Mapper 552 has the six bank bits in reverse order.
    {"x1_017_reversed_prg", {.mapper = 552, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB},
     {{0x7EFA, 0x20}, {0x7EFB, 0x10}, {0x7EFC, 0x08}}, {2, 3, 4, 5, 8, 9, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}},

    {"ntdec_power", ntdec, {}, {8, 9, 10, 11, 0, 1, 14, 15}, chr8(0)},
    {"ntdec_bank", ntdec, {{0xE000, 0x0B}, {0xC000, 1}}, {8, 9, 10, 11, 6, 7, 14, 15}, chr8(0)},
};

class Asic : public ::testing::TestWithParam<window_case> {};

TEST_P(Asic, WindowsAfterWrites) { expect_windows(GetParam()); }

// The row name becomes the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Boards, Asic, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// True when the cartridge drives the bus. Callers preload `value` to tell a real read from an
// untouched byte.
bool driven(uint16_t address, uint8_t* value) { return cyc_cart_cpu_read(address, value); }

// --- Jaleco SS88006 ---------------------------------------------------------------

TEST(Ss88006, WorkRamEnableAndWriteEnable) {
    ASSERT_TRUE(boot_numbered(ss88006));
    uint8_t v = 0x33;
    EXPECT_FALSE(driven(0x6000, &v));
    // Bit 0 alone opens reads, so the 5 is dropped and the RAM still reads 0.
    write_cpu({{0x9002, 1}, {0x6000, 5}});  // readable only
    ASSERT_TRUE(driven(0x6000, &v));
    EXPECT_EQ(0, v);
    write_cpu({{0x9002, 3}, {0x6000, 5}, {0x9003, 0}});  // $9003 is not decoded
    ASSERT_TRUE(driven(0x6000, &v));
    EXPECT_EQ(5, v);
}

// The counter loads from the four reload nibbles at $F000 and counts over
// the width that $F001 picks; the IRQ rises when the counting bits are all
// zero as a cycle begins.
struct ss_irq_case {
    // Bit 0 lets the counter run; bits 3, 2 and 1 pick 4, 8 and 12 bits, and with none of them set
    // all 16 count.
    uint8_t ctrl;
    uint16_t start;
    int irq_after;  // cycles; 11: none within 10
    // The counter once ten cycles have run in total, which shows both the wrap and the bits left
    // alone. From $1230 at 4 bits, the low digit goes 0, F, E and so on down to 6, giving $1236.
    uint16_t after_ten;
};

TEST(Ss88006, IrqCounterWidths) {
    const ss_irq_case cases[] = {
        {0x09, 0x1230, 1, 0x1236},  // 4 bits: the upper bits stay
        {0x05, 0x1200, 1, 0x12F6},  // 8 bits
        {0x03, 0x5000, 1, 0x5FF6},  // 12 bits
        {0x01, 0x0002, 3, 0xFFF8},  // 16 bits
        {0x0F, 0x0021, 2, 0x0027},  // the narrowest width wins
        {0x08, 0x1230, 11, 0x1230}, // not counting
    };
    for (const ss_irq_case& s : cases) {
        ASSERT_TRUE(boot_numbered(ss88006));
        // The shifted values carry extra upper bits: for $1230, $E001 receives $23 and must keep
        // only the 3. The write to $F000 copies the nibbles into the counter, so it has to follow
        // all four of them.
        write_cpu({{0xE000, uint8_t(s.start & 15)}, {0xE001, uint8_t(s.start >> 4)},
                   {0xE002, uint8_t(s.start >> 8)}, {0xE003, uint8_t(s.start >> 12)}, {0xF000, 0},
                   {0xF001, s.ctrl}});
        EXPECT_EQ(s.start, cyc_cart.ss.counter);
        EXPECT_EQ(s.irq_after, cycles_to_irq(10)) << std::hex << int(s.ctrl);
        // `cycles_to_irq` has already used up `irq_after` cycles, so only the rest of the ten are
        // run. The value 11 means all ten have passed, leaving none.
        board_cycles(10 - (s.irq_after > 10 ? 10 : s.irq_after));
        EXPECT_EQ(s.after_ten, cyc_cart.ss.counter) << std::hex << int(s.ctrl);
    }
}

TEST(Ss88006, ReloadAndControlWritesAcknowledge) {
    ASSERT_TRUE(boot_numbered(ss88006));
    write_cpu({{0xF001, 0x01}});
    // The counter is zero after boot, so the very first counted cycle raises the IRQ and wraps it
    // to $FFFF.
    ASSERT_EQ(1, cycles_to_irq(1));
    write_cpu({{0xF001, 0x00}});
    EXPECT_FALSE(cyc_cart_irq_out());
    write_cpu({{0xF001, 0x01}});
    // Counting resumes at $FFFF: 65535 cycles bring it to zero and one more raises the IRQ.
    ASSERT_EQ(0x10000, cycles_to_irq(0x10000));  // all 16 bits come round again
    write_cpu({{0xF000, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
}

TEST(Ss88006, HashFoldsTheBlockAfterTheCommonFields) {
    ASSERT_TRUE(boot_numbered(ss88006));
    // Everything else must be zero, so that the single field set below is all that tells one hash
    // from another.
    clear_board_fields();
    // The argument is the number of bytes folded after the one that is set. $0100 sets the
    // counter's high byte, which comes last, so nothing follows it; 3 bytes follow `irq_ctrl` and
    // 19 follow `prg[0]`. Reordering or resizing a field in the block breaks these equalities.
    EXPECT_EQ(hash_of_one_followed_by(0), hash_with(cyc_cart.ss.counter, 0x0100));
    EXPECT_EQ(hash_of_one_followed_by(3), hash_with(cyc_cart.ss.irq_ctrl, 1));
    EXPECT_EQ(hash_of_one_followed_by(2 + 8 + 1 + 4 + 1 + 1 + 2), hash_with(cyc_cart.ss.prg[0], 1));
}

// --- Irem H3001 ---------------------------------------------------------------------

TEST(H3001, IrqCountsTheReloadDownToZero) {
    ASSERT_TRUE(boot_numbered(h3001));
    // $9005 is the high byte and $9006 the low byte of the reload value. $9004 copies it to the
    // counter, so it comes after both, and bit 7 of $9003 enables counting.
    write_cpu({{0x9005, 0x00}, {0x9006, 0x03}, {0x9004, 0}, {0x9003, 0x80}});
    // The IRQ rises on reaching zero, at the third cycle from 3, whereas the SS88006 needs one
    // more cycle to pass through zero.
    EXPECT_EQ(3, cycles_to_irq(10));
    board_cycles(5);
    EXPECT_EQ(0, cyc_cart.irq_counter16) << "stops at zero";
    // This acknowledges but does not reload, so a counter resting at zero raises nothing more; 11
    // means no IRQ within ten cycles.
    write_cpu({{0x9003, 0x80}});
    EXPECT_FALSE(cyc_cart_irq_out());
    EXPECT_EQ(11, cycles_to_irq(10));

    // Counting is still enabled by the earlier write to $9003, so the reload alone starts a new
    // count.
    write_cpu({{0x9005, 0x01}, {0x9006, 0x00}, {0x9004, 0}});  // $0100 cycles
    EXPECT_EQ(0x100, cycles_to_irq(0x200));
    write_cpu({{0x9004, 0}, {0x9003, 0x00}});  // reloaded but disabled
    EXPECT_EQ(11, cycles_to_irq(10));
    EXPECT_EQ(0x100, cyc_cart.irq_counter16);
}

// --- Taito X1 -------------------------------------------------------------------

struct unlock_case {
    cart_layout layout;
    uint16_t code_register;
    uint8_t code;
    uint16_t address;
    bool answers;
};

// The rows probe both sides of each range's edges: on the X1-017, $CA at $7EF7 opens $6000-$67FF
// but not $6800, which needs $69 at $7EF8. On the X1-005 either $7EF8 or $7EF9 takes the code.
TEST(TaitoX1, RamAnswersOnlyWhileItsCodeIsSet) {
    const unlock_case cases[] = {
        {x1_005, 0x7EF8, 0xA3, 0x7F00, true},  {x1_005, 0x7EF9, 0xA3, 0x7FFF, true},
        {x1_005, 0x7EF8, 0xA2, 0x7F00, false}, {x1_005, 0x7EF8, 0xA3, 0x7EFF, false},
        {x1_005, 0x7EF8, 0xA3, 0x6000, false}, {x1_017, 0x7EF7, 0xCA, 0x6000, true},
        {x1_017, 0x7EF7, 0xCA, 0x67FF, true},  {x1_017, 0x7EF7, 0xCA, 0x6800, false},
        {x1_017, 0x7EF8, 0x69, 0x6800, true},  {x1_017, 0x7EF8, 0x69, 0x7000, false},
        {x1_017, 0x7EF9, 0x84, 0x73FF, true},  {x1_017, 0x7EF9, 0x84, 0x7400, false},
        {x1_017, 0x7EF9, 0x85, 0x7000, false},
    };
    for (const unlock_case& u : cases) {
        // A fresh boot per row keeps a code set by the previous row from opening the RAM.
        ASSERT_TRUE(boot_numbered(u.layout));
        write_cpu({{u.code_register, u.code}, {u.address, 0x5A}});
        // Differs from the stored $5A, so a locked read must leave $33 in place.
        uint8_t v = 0x33;
        EXPECT_EQ(u.answers, driven(u.address, &v)) << std::hex << u.address << " " << int(u.code);
        EXPECT_EQ(u.answers ? 0x5A : 0x33, v) << std::hex << u.address << " " << int(u.code);
        write_cpu({{u.code_register, 0}});
        EXPECT_FALSE(driven(u.address, &v)) << "locked again";
    }
}

// 128 bytes, mirrored over $7F00-$7FFF.
TEST(TaitoX1, X1005RamIsMirroredEvery128Bytes) {
    ASSERT_TRUE(boot_numbered(x1_005));
    // Only the low seven address bits select a byte: $7F05 and $7F85 share offset 5, $7FFF and
    // $7F7F share offset $7F.
    write_cpu({{0x7EF8, 0xA3}, {0x7F05, 0x11}, {0x7FFF, 0x22}});
    uint8_t v = 0;
    ASSERT_TRUE(driven(0x7F85, &v));
    EXPECT_EQ(0x11, v);
    ASSERT_TRUE(driven(0x7F7F, &v));
    EXPECT_EQ(0x22, v);
}

TEST(TaitoX1, Mapper207NametablesFollowBit7OfTheWideChrBanks) {
    ASSERT_TRUE(boot_numbered({.mapper = 207, .prg = 128 * KB, .chr = 128 * KB}));
    // $7EF0 governs $2000-$27FF and $7EF1 governs $2800-$2FFF. Only the first has bit 7 set here,
    // so the lower pair maps to $400 and the upper pair to 0.
    write_cpu({{0x7EF0, 0x80}, {0x7EF1, 0x02}});
    EXPECT_EQ(0x400, cyc_cart_ciram_a10(0x2000));
    EXPECT_EQ(0x400, cyc_cart_ciram_a10(0x27FF));
    EXPECT_EQ(0x000, cyc_cart_ciram_a10(0x2800));
    // $3EFF mirrors $2EFF, so it follows the second register.
    EXPECT_EQ(0x000, cyc_cart_ciram_a10(0x3EFF));
    write_cpu({{0x7EF0, 0x00}, {0x7EF1, 0x82}});
    EXPECT_EQ(0x000, cyc_cart_ciram_a10(0x2400));
    EXPECT_EQ(0x400, cyc_cart_ciram_a10(0x2C00));
    ASSERT_TRUE(boot_numbered(x1_005));
    EXPECT_EQ(nullptr, cyc_board_active.ciram_a10) << "mapper 80 leaves the nametables to the mirroring";
}

// --- NTDEC 2722 ------------------------------------------------------------------

TEST(Ntdec2722, Rom6000IsBank6) {
    ASSERT_TRUE(boot_numbered(ntdec));
    uint8_t v = 0;
    ASSERT_TRUE(driven(0x6800, &v));
    // 8 KB bank 6 consists of 4 KB pages 12 and 13, seen at $6000 and $7000.
    EXPECT_EQ(12, v);
    ASSERT_TRUE(driven(0x7800, &v));
    EXPECT_EQ(13, v);
    // ROM sits here, so the write must leave the page number readable.
    write_cpu({{0x6000, 0x77}});
    ASSERT_TRUE(driven(0x6000, &v));
    EXPECT_EQ(12, v);
    EXPECT_FALSE(driven(0x5FFF, &v));
}

TEST(Ntdec2722, IrqComes4096CyclesAfterEnabling) {
    ASSERT_TRUE(boot_numbered(ntdec));
    board_write_cycle(0xA000, 0);
    EXPECT_EQ(4096, cycles_to_irq(5000));
    board_cycles(100);
    // The count stops at 4096 once the IRQ is up, even though 100 more cycles ran.
    EXPECT_EQ(4096, cyc_cart.irq_counter16);
    // Writing here disables the counter, acknowledges the IRQ and clears the count, all in one
    // step.
    board_write_cycle(0x8000, 0);
    EXPECT_FALSE(cyc_cart_irq_out());
    EXPECT_EQ(0, cyc_cart.irq_counter16);
    EXPECT_EQ(5001, cycles_to_irq(5000)) << "stopped until enabled again";
}

TEST(Ntdec2722, EnablingAgainDoesNotRestartTheCount) {
    ASSERT_TRUE(boot_numbered(ntdec));
    board_write_cycle(0xA000, 0);
    board_cycles(1000);
    board_write_cycle(0xBFFF, 0);
    // The second enabling write takes a cycle that counts as well, so 1000 + 1 cycles are gone and
    // 3095 remain. A restart would give 4096 again.
    EXPECT_EQ(4096 - 1001, cycles_to_irq(5000));
}

}  // namespace
