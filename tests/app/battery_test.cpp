// Battery saves against a loaded cartridge with 8 KB of PRG NVRAM: what is
// imported, what is refused, and the messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/app/battery.h"
#include "../support/scratch.h"
#include "../support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Checks battery import and export through cyc_battery_load and cyc_battery_save, by the NVRAM
// bytes and the text on the error stream. SetUp loads a fresh cartridge into the global cyc_cart
// and plants 0x11 in the first NVRAM byte, so a load that imported nothing leaves 0x11, while one
// that worked leaves the file's fill, 0x42. The tests write the save with put, then call load,
// which captures stderr around the call.
class Battery : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_test::nrom_image image;
        image.byte8 = 1;
        std::vector<uint8_t> bytes = image.bytes();
        // Bit 1 of iNES header byte 6 marks the cartridge's memory as battery-backed.
        bytes[6] |= 2;
        ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
        nvram()[0] = 0x11;
    }
    uint8_t* nvram() const { return cyc_cart.prg_ram + cyc_cart.sizes[2]; }
    void put(size_t size, uint8_t fill) const { cyc_test::write_bytes(save, std::string(size, char(fill))); }
    bool load(std::string* err) const {
        ::testing::internal::CaptureStderr();
        bool ok = cyc_battery_load(save.c_str(), 0);
        *err = ::testing::internal::GetCapturedStderr();
        return ok;
    }

    // The order matters: dir is initialized from scratch, and save from dir.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
    std::string save = (dir / "game.sav").string();
};

TEST_F(Battery, ExactSizeIsImported) {
    put(8192, 0x42);
    std::string err;
    ASSERT_TRUE(load(&err)) << err;
    EXPECT_EQ(0x42, nvram()[0]);
    EXPECT_EQ(0x42, nvram()[8191]);
}

TEST_F(Battery, WrongSizeImportsNothing) {
    // Empty, one byte short and one byte long.
    for (size_t size : {size_t(0), size_t(8191), size_t(8193)}) {
        put(size, 0x42);
        std::string err;
        EXPECT_FALSE(load(&err));
        EXPECT_EQ("invalid save " + save + ": expected exactly 8192 bytes\n", err);
        EXPECT_EQ(0x11, nvram()[0]);
    }
}

TEST_F(Battery, MissingFileKeepsPowerOnContent) {
    std::string err;
    EXPECT_TRUE(load(&err));
    EXPECT_EQ("", err);
    EXPECT_EQ(0x11, nvram()[0]);
    EXPECT_TRUE(cyc_battery_load(nullptr, 0));
    EXPECT_TRUE(cyc_battery_save(nullptr, 0));
}

TEST_F(Battery, UnreadableFileIsAnError) {
    put(8192, 0x42);
    // The path now runs through a regular file, so it fails with "Not a directory" and not as a
    // missing file, which load accepts.
    save += "/inside.sav";
    std::string err;
    EXPECT_FALSE(load(&err));
    EXPECT_EQ("cannot read save " + save + ": Not a directory\n", err);
}

TEST_F(Battery, RegionWithoutStorage) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_battery_load(save.c_str(), 1));
    EXPECT_EQ("save region 1 has no nonvolatile storage\n", ::testing::internal::GetCapturedStderr());
}

TEST_F(Battery, SaveWritesTheRegion) {
    // The old file is shorter, so 8192 bytes read back show a whole new save.
    put(100, 0x42);
    ASSERT_TRUE(cyc_battery_save(save.c_str(), 0));
    std::string bytes = cyc_test::read_text(save);
    ASSERT_EQ(8192u, bytes.size());
    EXPECT_EQ(0x11, bytes[0]);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_battery_save((dir / "none" / "x.sav").c_str(), 0));
    EXPECT_EQ("cannot write save " + (dir / "none" / "x.sav").string() + "; previous file retained\n",
              ::testing::internal::GetCapturedStderr());
}

}  // namespace
