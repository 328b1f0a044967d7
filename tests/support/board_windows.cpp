/*
 * Runs each table row as one parameterized test: the numbered image is booted, the writes are
 * made, and both window sets are compared with the row.
 */
#include "support/board_windows.h"

#include "cyc/cart/cart.h"

namespace cyc_test {

TEST_P(BoardWindows, AfterWrites) {
    const window_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.spec));
    write_cpu(c.cpu);
    EXPECT_EQ(c.prg, prg_seen());
    EXPECT_EQ(c.chr, chr_seen());
    if (c.mirroring >= 0) {
        EXPECT_EQ(c.mirroring, cyc_cart.mirroring);
    }
}

std::string window_case_name(const ::testing::TestParamInfo<window_case>& info) { return info.param.name; }

}  // namespace cyc_test
