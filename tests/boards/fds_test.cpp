// The disk system's RAM adapter, as far as it is built: where its RAM lies.
// Disk images do not load yet, so the board is put in by hand over a
// loaded cartridge.
#include <gtest/gtest.h>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

void power_on_as_disk_system() {
    ASSERT_TRUE(boot_numbered({}));
    cyc_cart.mapper = 20;
    cyc_cart.wram_size = 32 * KB;
    cyc_cart_power_on();
    ASSERT_TRUE(cyc_cart.is_fds);
}

TEST(DiskSystem, PeekSeesTheStartOfItsRamUnbanked) {
    power_on_as_disk_system();
    cyc_cart.wram_offset = 8192;  // no bank on this board
    cyc_cart.prg_ram[0x0000] = 0x60;
    cyc_cart.prg_ram[0x1FFF] = 0x7F;
    uint8_t v = 0;
    ASSERT_TRUE(cyc_peek(0x6000, &v));
    EXPECT_EQ(0x60, v);
    ASSERT_TRUE(cyc_peek(0x7FFF, &v));
    EXPECT_EQ(0x7F, v);
}

// An isolated call counts the writes that reach devices: the adapter's RAM
// runs to $DFFF, so only $E000 up (and the registers below $6000) count.
TEST(DiskSystem, RamWritesAreNotDeviceWrites) {
    power_on_as_disk_system();
    struct write_case {
        uint16_t address;
        uint64_t counted;
    };
    const write_case cases[] = {{0x0200, 0}, {0x4020, 1}, {0x6000, 0}, {0x9000, 0}, {0xDFFF, 0}, {0xE000, 1}};
    cyc_isolated = 1;
    for (const write_case& c : cases) {
        cyc_device_writes = 0;
        cyc_bus_write(c.address, 0);
        EXPECT_EQ(c.counted, cyc_device_writes) << std::hex << c.address;
    }
    cyc_isolated = 0;
    ASSERT_TRUE(boot_numbered({}));
    cyc_isolated = 1;
    cyc_device_writes = 0;
    cyc_bus_write(0x9000, 0);
    cyc_isolated = 0;
    EXPECT_EQ(1u, cyc_device_writes) << "a cartridge's $8000-$FFFF is a device";
}

}  // namespace
