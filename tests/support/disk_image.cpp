/*
 * Assembles disk sides from file descriptions, writes the test BIOS with its sidecar, and boots
 * the two together. Data passes from side_blocks through side_bytes, which adds the CRCs and
 * padding, to disk_image, which joins the sides. boot_disk loads the result into the global
 * cartridge, and fds_put and fds_get then reach the disk registers directly.
 */
#include "support/disk_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cyc/cart/cart.h"
#include "cyc/disk/drive.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/hash.h"
#include "support/testroms.h"

namespace cyc_test {

namespace {

std::vector<uint8_t> header_block(const disk_side& side) {
    std::vector<uint8_t> b(56, 0);
    b[0] = 0x01;
    std::memcpy(&b[1], "*NINTENDO-HVC*", 14);
    b[15] = 0xA5;  // maker
    std::memcpy(&b[16], "CYC ", 4);
    b[21] = side.side_number;
    b[22] = side.disk_number;
    return b;
}

}  // namespace

uint16_t disk_block_crc(const std::vector<uint8_t>& block) {
    // The mark is part of the CRC although it is not in the block's bytes, so it is fed in first.
    uint16_t crc = cyc_fds_crc16_byte(0, CYC_FDS_MARK);
    for (uint8_t b : block) crc = cyc_fds_crc16_byte(crc, b);
    return crc;
}

std::vector<std::vector<uint8_t>> side_blocks(const disk_side& side) {
    std::vector<std::vector<uint8_t>> blocks = {header_block(side), {0x02, uint8_t(side.files.size())}};
    uint8_t number = 0;
    for (const disk_file& f : side.files) {
        std::vector<uint8_t> h(16, 0);
        h[0] = 0x03;
        // The running number fills both bytes, so files are numbered from 0 in list order.
        h[1] = h[2] = number;
        // Copies exactly eight bytes, so the name must be eight characters long.
        std::memcpy(&h[3], f.name.data(), 8);
        uint16_t size = uint16_t(f.data.size());
        // Address and size are stored low byte first: 0x6000 becomes 00 60.
        h[11] = uint8_t(f.address);
        h[12] = uint8_t(f.address >> 8);
        h[13] = uint8_t(size);
        h[14] = uint8_t(size >> 8);
        blocks.push_back(h);
        std::vector<uint8_t> d = {0x04};
        d.insert(d.end(), f.data.begin(), f.data.end());
        blocks.push_back(d);
        number++;
    }
    return blocks;
}

std::vector<uint8_t> side_bytes(const disk_side& side, bool with_crc, uint32_t side_size) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& b : side_blocks(side)) {
        out.insert(out.end(), b.begin(), b.end());
        if (!with_crc) continue;
        uint16_t crc = disk_block_crc(b);
        out.insert(out.end(), {uint8_t(crc), uint8_t(crc >> 8)});
    }
    // Pads with zeros, but would also cut off blocks that exceed side_size, so the files have to
    // fit.
    out.resize(side_size, 0);
    return out;
}

std::vector<uint8_t> disk_image(const std::vector<disk_side>& sides, disk_layout layout) {
    bool crc = layout == disk_layout::crc_bearing;
    std::vector<uint8_t> out;
    if (layout == disk_layout::fwnes) {
        // The header is 16 bytes, with the side count in byte 4 and zeros after it. The other
        // layouts start directly with the first side.
        out = {'F', 'D', 'S', 0x1A, uint8_t(sides.size())};
        out.resize(16, 0);
    }
    for (const disk_side& s : sides) {
        std::vector<uint8_t> bytes = side_bytes(s, crc, crc ? CYC_FDS_QD_SIDE : CYC_FDS_RAW_SIDE);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

disk_side one_file_side(uint16_t bytes, uint8_t side_number) {
    disk_file f;
    // The values wrap at a byte: index 254 holds 255 and index 255 holds 0.
    for (uint16_t i = 0; i < bytes; i++) f.data.push_back(uint8_t(i + 1));
    disk_side s;
    s.side_number = side_number;
    s.files = {f};
    return s;
}

std::vector<uint8_t> test_bios() { return read_file(program("fds_bios").replace_extension(".rom")); }

std::filesystem::path install_test_bios(const std::filesystem::path& folder) {
    std::vector<uint8_t> bios = test_bios();
    std::filesystem::path path = folder / "fds_bios.rom";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bios.data()), std::streamsize(bios.size()));
    char line[64];
    std::snprintf(line, sizeof line, "crc32 = \"0x%08X\"\n", unsigned(cyc_crc32(bios.data(), bios.size())));
    std::ofstream(folder / "fds_bios.toml") << "# the project's test BIOS\n" << line;
    return path;
}

bool boot_disk(const std::vector<uint8_t>& image, const cyc_fds_options& options, int align) {
    std::vector<uint8_t> bios = test_bios();
    if (!cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &options)) return false;
    // Power-on and the runner reset come after a successful load, so a refused image returns
    // before either runs.
    cyc_power_on(align);
    cyc_runner_reset();
    return true;
}

cyc_fds_options disk_options(int32_t profile, int32_t write_at) {
    cyc_fds_options o;
    // Initializes the whole struct first, so that the fields not set below hold the library's
    // defaults.
    cyc_fds_options_init(&o);
    o.profile = profile;
    o.write_at = write_at;
    return o;
}

void fds_put(uint16_t address, uint8_t value) { cyc_fds_cpu_write(address, value); }

uint8_t fds_get(uint16_t address, uint8_t open_bus) {
    uint8_t v = open_bus;
    // The hook must report that it drove the bus, otherwise the test fails here, with the address
    // printed in hex.
    EXPECT_TRUE(cyc_fds_cpu_read(address, &v)) << std::hex << address;
    return v;
}

}  // namespace cyc_test
