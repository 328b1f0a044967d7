// MMC2 and MMC4: windows after register writes, and the CHR latches that
// the PPU's own fetches of tiles $FD and $FE flip one fetch late.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cyc/cart/cart.h"
#include "../support/board_case.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

const cart_layout mmc2 = {.mapper = 9, .prg = 128 * KB, .chr = 128 * KB};
const cart_layout mmc4 = {.mapper = 10, .prg = 128 * KB, .chr = 128 * KB};
// The four CHR banks: low half FD 2, FE 3; high half FD 4, FE 5.
const writes chr_banks = {{0xB000, 2}, {0xC000, 3}, {0xD000, 4}, {0xE000, 5}};
// MMC2 with bank 0 at $8000: the last three 8 KB banks follow.
const pages mmc2_prg0 = {0, 1, 26, 27, 28, 29, 30, 31};

const window_case cases[] = {
    {"mmc2_power", mmc2, {}, mmc2_prg0, chr4(0, 0), 0},
    {"mmc2_prg_8k", mmc2, {{0xA000, 0xF5}}, {10, 11, 26, 27, 28, 29, 30, 31}, chr4(0, 0), 0},
    {"mmc2_latches_start_on_fe", mmc2, chr_banks, mmc2_prg0, chr4(3, 5), 0},
    {"mmc2_chr_bank_five_bits", mmc2, {{0xC000, 0xFF}, {0xE000, 0xE1}}, mmc2_prg0, chr4(31, 1), 0},
    {"mmc2_mirroring", mmc2, {{0xF000, 0}, {0xFFFF, 0}}, mmc2_prg0, chr4(0, 0), 1},
    {"mmc2_8000_not_decoded", mmc2, {{0x8000, 3}, {0x9FFF, 3}}, mmc2_prg0, chr4(0, 0), 0},
    {"mmc4_power", mmc4, {}, prg16(0, 7), chr4(0, 0), 0},
    {"mmc4_prg_16k", mmc4, {{0xAFFF, 0x13}}, prg16(3, 7), chr4(0, 0), 0},
    {"mmc4_chr_and_mirroring", mmc4, {{0xB000, 2}, {0xC000, 3}, {0xD000, 4}, {0xE000, 5}, {0xF000, 1}},
     prg16(0, 7), chr4(3, 5), 0},
};

class Mmc2 : public ::testing::TestWithParam<window_case> {};

TEST_P(Mmc2, WindowsAfterWrites) { expect_windows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Boards, Mmc2, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One PPU pattern fetch as the PPU makes it: the read, then the read strobe
// falling. Returns the byte, which names the CHR page that served it.
int fetch(uint16_t address) {
    int byte = cyc_cart_chr_read(address);
    cyc_cart_ppu_fetch_done(1);
    cyc_cart_ppu_fetch_done(0);
    return byte;
}

struct trigger_case {
    const char* name;
    uint16_t mapper;
    uint16_t address;
    int low, high;  // latches after the fetch (0 FD, 1 FE)
    friend void PrintTo(const trigger_case& c, std::ostream* os) { *os << c.name; }
};

// Both latches start on FE.
const trigger_case triggers[] = {
    {"mmc2_low_fd", 9, 0x0FD8, 0, 1},
    {"mmc2_low_fd_other_row", 9, 0x0FD9, 1, 1},
    {"mmc2_low_fd_lower_plane", 9, 0x0FD0, 1, 1},
    {"mmc2_high_fd_any_row", 9, 0x1FD9, 1, 0},
    {"mmc2_high_fd_last_row", 9, 0x1FDF, 1, 0},
    {"mmc2_other_tile", 9, 0x1FC8, 1, 1},
    {"mmc4_low_fd_any_row", 10, 0x0FD9, 0, 1},
    {"mmc4_high_fd", 10, 0x1FD8, 1, 0},
};

class LatchTrigger : public ::testing::TestWithParam<trigger_case> {};

TEST_P(LatchTrigger, SwitchesAfterTheFetch) {
    const trigger_case& c = GetParam();
    ASSERT_TRUE(boot_numbered({.mapper = c.mapper, .prg = 128 * KB, .chr = 128 * KB}));
    write_cpu(chr_banks);
    fetch(c.address);
    EXPECT_EQ(c.low, cyc_cart.chr0);
    EXPECT_EQ(c.high, cyc_cart.chr1);
    EXPECT_EQ(chr4(c.low ? 3 : 2, c.high ? 5 : 4), chr_seen());
}

INSTANTIATE_TEST_SUITE_P(Boards, LatchTrigger, ::testing::ValuesIn(triggers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LatchTiming, TheTriggeringFetchStillReadsTheOldBank) {
    ASSERT_TRUE(boot_numbered(mmc2));
    write_cpu(chr_banks);
    // $0FD8 lies in the fourth 1 KB window of the low half: page 4 x bank + 3.
    EXPECT_EQ(15, fetch(0x0FD8));
    EXPECT_EQ(11, fetch(0x0FD8));
    EXPECT_EQ(11, fetch(0x0FE8));
    EXPECT_EQ(15, fetch(0x0FE8));
    EXPECT_EQ(23, fetch(0x1FD8));
    EXPECT_EQ(19, fetch(0x1FD8));
}

// Only the first read after a completed check is remembered, and only a
// falling strobe completes it.
TEST(LatchTiming, FirstReadIsCheckedWhenTheStrobeFalls) {
    ASSERT_TRUE(boot_numbered(mmc4));
    write_cpu(chr_banks);
    cyc_cart_chr_read(0x0FD8);
    cyc_cart_chr_read(0x1FD8);
    cyc_cart_ppu_fetch_done(1);
    EXPECT_EQ(1, cyc_cart.chr0);
    EXPECT_EQ(1, cyc_cart.pattern_pending);
    EXPECT_EQ(0x0FD8, cyc_cart.pattern_addr);
    cyc_cart_ppu_fetch_done(0);
    EXPECT_EQ(0, cyc_cart.chr0);
    EXPECT_EQ(1, cyc_cart.chr1);
    EXPECT_EQ(0, cyc_cart.pattern_pending);
}

}  // namespace
