// The Datach barcode reader: codes queued as module levels, and the bar
// under the reader as time passes.
#include <gtest/gtest.h>

#include <string>

#include "cyc/boards/datach.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

// The module levels queued for the reader, as '1' (space) and '0' (bar).
std::string modules() {
    const cyc_datach_reader& r = cyc_cart.datach;
    std::string s;
    for (uint32_t i = 0; i < r.bit_count; i++) s += char('0' + r.bits[i]);
    return s;
}

TEST(Barcode, Ean13Modules) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0}));
    cyc_hw.cycles = 777;
    ASSERT_TRUE(cyc_datach_set_barcode("4901234567894", 50));
    EXPECT_EQ(50u, cyc_cart.datach.cycles_per_bit);
    EXPECT_EQ(777u, cyc_cart.datach.start_cycle);
    std::string m = modules();
    ASSERT_EQ(160u, m.size());
    EXPECT_EQ(std::string(33, '1') + "010", m.substr(0, 36));
    // First digit 4: parity L G L L G G. Digit 9 in L (0001011) and digit 0
    // in G (0100111), both written complemented.
    EXPECT_EQ("1110100", m.substr(36, 7));
    EXPECT_EQ("1011000", m.substr(43, 7));
    EXPECT_EQ("10101", m.substr(78, 5));
    EXPECT_EQ("0110001", m.substr(83, 7));  // right half, digit 5 as its L pattern
    EXPECT_EQ("010" + std::string(32, '1'), m.substr(125));
}

TEST(Barcode, UpcAIsEan13WithALeadingZero) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0}));
    ASSERT_TRUE(cyc_datach_set_barcode("0012345678905", 10));
    std::string ean13 = modules();
    ASSERT_TRUE(cyc_datach_set_barcode("012345678905", 10));
    EXPECT_EQ(ean13, modules());
}

TEST(Barcode, Ean8) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0}));
    ASSERT_TRUE(cyc_datach_set_barcode("96385074", 10));
    std::string m = modules();
    ASSERT_EQ(132u, m.size());
    EXPECT_EQ("1110100", m.substr(36, 7));  // 9 in L, complemented
}

TEST(Barcode, Refusals) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0}));
    EXPECT_FALSE(cyc_datach_set_barcode("4901234567890", 10));  // check digit
    EXPECT_FALSE(cyc_datach_set_barcode("0123456789", 10));     // 10 digits
    EXPECT_FALSE(cyc_datach_set_barcode("49012345678a4", 10));
    EXPECT_FALSE(cyc_datach_set_barcode(nullptr, 10));
    EXPECT_FALSE(cyc_datach_set_barcode("4901234567894", 0));
    EXPECT_FALSE(cyc_datach_set_barcode("4901234567894", 1000001));
    ASSERT_TRUE(boot_numbered({}));
    EXPECT_FALSE(cyc_datach_set_barcode("4901234567894", 10));
}

TEST(Barcode, BarUnderTheReader) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0}));
    cyc_hw.cycles = 1000;
    ASSERT_TRUE(cyc_datach_set_barcode("96385074", 10));
    EXPECT_EQ(0, cyc_datach_bar_level(999));        // not started
    EXPECT_EQ(1, cyc_datach_bar_level(1000));       // the quiet zone
    EXPECT_EQ(0, cyc_datach_bar_level(1000 + 330)); // the first guard bar, module 33
    EXPECT_EQ(0, cyc_datach_bar_level(1000 + 339));
    EXPECT_EQ(1, cyc_datach_bar_level(1000 + 340));
    EXPECT_EQ(1, cyc_datach_bar_level(1000 + 1319)); // the last module
    EXPECT_EQ(0, cyc_datach_bar_level(1000 + 1320)); // past the end
}

}  // namespace
