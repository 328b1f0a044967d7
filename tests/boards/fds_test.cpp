// The disk system's RAM adapter as a board: where its RAM and BIOS lie,
// which of its writes an isolated call counts, and the store watch on its
// RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "../support/cart_image.h"
#include "../support/disk_image.h"

namespace {

using namespace cyc_test;

void power_on_as_disk_system() {
    ASSERT_TRUE(boot_disk(disk_image({disk_side{}}), disk_options()));
    ASSERT_TRUE(cyc_cart.is_fds);
}

TEST(DiskSystem, LoaderRefusesABiosOfAnotherSize) {
    std::vector<uint8_t> image = disk_image({disk_side{}});
    for (size_t size : {8191u, 8193u}) {
        std::vector<uint8_t> bios(size, 0xEA);
        EXPECT_FALSE(cyc_cart_load_fds(bios.data(), size, image.data(), image.size(), nullptr)) << size;
    }
    std::vector<uint8_t> bios(8192, 0xEA);
    EXPECT_FALSE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), 10, nullptr)) << "not a disk";
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
    EXPECT_EQ(20, cyc_cart.mapper);
    const uint32_t sizes[6] = {8192, 0, 32768, 0, 8192, 0};  // PRG ROM (the BIOS), PRG RAM, CHR RAM
    EXPECT_TRUE(std::equal(sizes, sizes + 6, cyc_cart.sizes));
    EXPECT_EQ(32768u, cyc_cart.wram_size);
    EXPECT_EQ(1, cyc_cart.mirroring);
}

TEST(DiskSystem, RamAtSixToDfffAndTheBiosAbove) {
    power_on_as_disk_system();
    EXPECT_EQ(0x80002000u, cyc_cart.prg_off[0]);
    for (uint16_t a : {0x6000, 0x7FFF, 0x8000, 0xDFFF}) {
        cyc_bus_write(a, uint8_t(a >> 8));
        EXPECT_EQ(uint8_t(a >> 8), cyc_bus_read(a)) << std::hex << a;
        EXPECT_EQ(uint8_t(a >> 8), cyc_cart.prg_ram[a - 0x6000]) << std::hex << a;
    }
    std::vector<uint8_t> bios = test_bios();
    uint8_t before = cyc_bus_read(0xE000);
    EXPECT_EQ(bios[0], before);
    cyc_bus_write(0xE000, uint8_t(~before));
    EXPECT_EQ(before, cyc_bus_read(0xE000)) << "the BIOS is ROM";
    EXPECT_EQ(bios[0x1FFC], cyc_bus_read(0xFFFC));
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

std::vector<std::pair<uint32_t, uint8_t>> watched;
void note_store(uint32_t index, uint8_t value) { watched.emplace_back(index, value); }

// The RAM's watch indexes follow CPU RAM's: $800 + the offset from $6000,
// called before the store and only when the byte changes.
TEST(DiskSystem, StoreWatchOnItsRam) {
    power_on_as_disk_system();
    watched.clear();
    cyc_store_watch = note_store;
    cyc_watch_flags[0x800 + 0x3000] = 1;
    cyc_bus_write(0x9000, 0x44);
    cyc_bus_write(0x9000, 0x44);
    cyc_bus_write(0x9001, 0x45);
    cyc_watch_flags[0x800 + 0x3000] = 0;
    cyc_store_watch = cyc_store_watch_none;
    ASSERT_EQ(1u, watched.size());
    EXPECT_EQ(0x3800u, watched[0].first);
    EXPECT_EQ(0x44, watched[0].second);
}

}  // namespace
