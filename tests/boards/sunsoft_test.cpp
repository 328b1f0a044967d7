// Sunsoft-3 and Sunsoft-4: windows and mirroring after register writes,
// Sunsoft-3's byte-at-a-time IRQ counter, Sunsoft-4's nametables from CHR
// ROM and its work-RAM enable.
#include <gtest/gtest.h>

#include <string>

#include "cyc/cart/cart.h"
#include "../support/board_case.h"

namespace {

using namespace cyc_test;

// Boots images whose CHR pages hold their own numbers, sends register writes through write_cpu,
// then checks both what reads return and what the fields of cyc_cart hold. That record is global
// and outlives a test, so the tests that touch it directly boot first. The table rows go through
// expect_windows; the counter, nametable and work-RAM rules have tests of their own.
const cart_layout sunsoft3 = {.mapper = 67, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout sunsoft4 = {.mapper = 68, .prg = 128 * KB, .chr = 256 * KB};

// Bank numbers wrap at the image size. In s4_banks, 2 KB bank $84 of 128 becomes bank 4, which is
// 1 KB pages 8 and 9. PRG value $15 selects 16 KB bank 5, because bit 4 is the work-RAM enable and
// not part of the number.
const window_case cases[] = {
    {"s3_power", sunsoft3, {}, prg16(0, 7), chr8(0), HORIZONTAL},
    {"s3_banks", sunsoft3, {{0x8800, 5}, {0xBFFF, 9}, {0xF800, 3}, {0xE800, 2}}, prg16(3, 7),
     {10, 11, 2, 3, 4, 5, 18, 19}, ONE_LOW},
    // The even 2 KB ranges hold no bank registers.
    {"s3_even_ranges_ignored", sunsoft3, {{0x9000, 5}, {0xF000, 3}, {0xE000, 1}}, prg16(0, 7), chr8(0),
     HORIZONTAL},
    {"s3_vertical", sunsoft3, {{0xE800, 0}}, prg16(0, 7), chr8(0), VERTICAL},
    {"s3_one_high", sunsoft3, {{0xE800, 7}}, prg16(0, 7), chr8(0), ONE_HIGH},
    {"s4_power", sunsoft4, {}, prg16(0, 7), {0, 1, 0, 1, 0, 1, 0, 1}, VERTICAL},
    {"s4_banks", sunsoft4, {{0x8000, 1}, {0x9000, 2}, {0xA000, 3}, {0xBFFF, 0x84}, {0xF000, 0x15}, {0xE000, 1}},
     prg16(5, 7), {2, 3, 4, 5, 6, 7, 8, 9}, HORIZONTAL},
    {"s4_one_high", sunsoft4, {{0xE000, 0x13}}, prg16(0, 7), {0, 1, 0, 1, 0, 1, 0, 1}, ONE_HIGH},
};

class Sunsoft : public ::testing::TestWithParam<window_case> {};

TEST_P(Sunsoft, WindowsAfterWrites) { expect_windows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Boards, Sunsoft, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// $C800 takes the high byte first, then the low, alternating; a $D800
// write returns it to the high byte.
TEST(Sunsoft3, CounterIsWrittenHighByteFirst) {
    ASSERT_TRUE(boot_numbered(sunsoft3));
    write_cpu({{0xC800, 0x12}, {0xC800, 0x34}});
    EXPECT_EQ(0x1234, cyc_cart.irq_counter16);
    write_cpu({{0xCFFF, 0x56}});
    EXPECT_EQ(0x5634, cyc_cart.irq_counter16);
    // After three writes the low byte is next. Without the $D800 write, $78 would give $5678.
    write_cpu({{0xD800, 0}, {0xC800, 0x78}});
    EXPECT_EQ(0x7834, cyc_cart.irq_counter16);
}

TEST(Sunsoft3, IrqWhenTheCounterWrapsThenStops) {
    ASSERT_TRUE(boot_numbered(sunsoft3));
    write_cpu({{0xC800, 0x00}, {0xC800, 0x02}, {0xD800, 0x10}});
    // The counter goes 2, 1, 0 and wraps to $FFFF on the third cycle, which raises the IRQ. The
    // wrap also clears the enable, so the counter still reads $FFFF five cycles later.
    EXPECT_EQ(3, cycles_to_irq(10));
    EXPECT_EQ(0, cyc_cart.irq_enable);
    board_cycles(5);
    EXPECT_EQ(0xFFFF, cyc_cart.irq_counter16);
    write_cpu({{0x87FF, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());

    write_cpu({{0xC800, 0x00}, {0xC800, 0x02}, {0xD800, 0xEF}});  // bit 4 clear
    // 11 is one past the limit of 10, meaning that no IRQ came.
    EXPECT_EQ(11, cycles_to_irq(10));
    EXPECT_EQ(0x0002, cyc_cart.irq_counter16);
}

struct nametable_case {
    uint8_t ctrl;
    bool four_screen;
    uint16_t address;
    int page;  // -1: CIRAM
};

// Nametable banks $81 (register 4) and $82 (register 5) of 256 pages.
TEST(Sunsoft4, NametablesFromChrRom) {
    // Bit 4 of the control value switches from CIRAM to CHR ROM. The low two bits then choose the
    // register: 0 by A10, 1 by A11, 2 takes register 4 and 3 takes register 5. With the
    // four-screen flag, $2800 under control $10 moves from $81 to $82.
    const nametable_case cases[] = {
        {0x10, false, 0x2000, 0x81}, {0x10, false, 0x2400, 0x82}, {0x10, false, 0x2800, 0x81},
        {0x11, false, 0x2400, 0x81}, {0x11, false, 0x2800, 0x82}, {0x12, false, 0x2C00, 0x81},
        {0x13, false, 0x2000, 0x82}, {0x10, true, 0x2000, 0x81},  {0x10, true, 0x2800, 0x82},
        {0x00, false, 0x2000, -1},   {0xEF, false, 0x2400, -1},
    };
    for (const nametable_case& n : cases) {
        ASSERT_TRUE(boot_numbered(sunsoft4));
        cyc_cart.four_screen = n.four_screen;  // no Sunsoft-4 image has it; the rule still reads it
        write_cpu({{0xC000, 0x01}, {0xD000, 0x02}, {0xE000, n.ctrl}});
        // $77 is none of the expected pages, so finding it afterwards shows that the read left v
        // alone.
        uint8_t v = 0x77;
        uint16_t a = uint16_t(n.address + 0x155);
        EXPECT_EQ(n.page >= 0, cyc_cart_nt_read(a, 1, &v)) << std::hex << int(n.ctrl) << " " << a;
        EXPECT_EQ(n.page >= 0 ? n.page : 0x77, v) << std::hex << int(n.ctrl) << " " << a;
        EXPECT_EQ(n.page >= 0, cyc_cart_nt_write(a, 9));
    }
}

TEST(Sunsoft4, NametableReadWithoutStrobeIsSwallowed) {
    ASSERT_TRUE(boot_numbered(sunsoft4));
    write_cpu({{0xC000, 0x01}, {0xE000, 0x10}});
    uint8_t v = 0x77;
    // The board claims the access, which keeps CIRAM from answering, but it puts no byte in v.
    EXPECT_TRUE(cyc_cart_nt_read(0x2155, 0, &v));
    EXPECT_EQ(0x77, v);
    EXPECT_TRUE(cyc_cart_nt_write(0x2155, 9));
    EXPECT_EQ(0x81, cyc_cart.chr[0x81 * KB + 0x155]) << "CHR ROM takes no writes";
}

TEST(Sunsoft4, WorkRamFollowsPrgBit4) {
    ASSERT_TRUE(boot_numbered(sunsoft4));
    uint8_t v = 0x33;
    write_cpu({{0x6000, 5}});
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
    write_cpu({{0xF000, 0x10}, {0x6000, 5}});
    ASSERT_TRUE(cyc_cart_cpu_read(0x6000, &v));
    EXPECT_EQ(5, v);
    write_cpu({{0xF000, 0x00}});
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
}

}  // namespace
