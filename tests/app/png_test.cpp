// The PNG writer: structure checked byte by byte, and the file decoded by an
// independent reader (python3's zlib).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/app/png.h"
#include "../support/testroms.h"

namespace {

std::filesystem::path temp_path(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("cyc_png_test_") + name);
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

}  // namespace

TEST(Png, DecodesToTheSamePixels) {
    std::vector<uint32_t> pixels(5 * 3);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | uint32_t(i * 0x0A0B0C);
    pixels[0] = 0xFF123456;
    auto path = temp_path("small.png");
    ASSERT_TRUE(cyc_png_write(path.c_str(), pixels.data(), 5, 3));
    std::string out = run("python3 " CYC_SOURCE_DIR "/tests/tools/png_decode.py " + path.string());
    std::string want = "5 3\n";
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06x", pixels[size_t(y * 5 + x)] & 0xFFFFFF);
            want += (x ? " " : "") + std::string(hex);
        }
        want += "\n";
    }
    EXPECT_EQ(want, out);
    std::filesystem::remove(path);
}

// Stored deflate blocks of at most 65535 bytes, only the last marked final,
// then the Adler-32, the IDAT CRC and the IEND chunk end the file. 28 pixels
// of 3 bytes and a filter byte on each of 771 rows make exactly one block.
TEST(Png, StoredBlocks) {
    struct block_case {
        int width, height;
        std::vector<size_t> blocks;
    };
    const block_case cases[] = {{256, 240, {65535, 65535, 53490}}, {28, 771, {65535}}, {1, 1, {4}}};
    for (const block_case& c : cases) {
        std::vector<uint32_t> pixels(size_t(c.width * c.height), 0x00808080);
        auto path = temp_path("blocks.png");
        ASSERT_TRUE(cyc_png_write(path.c_str(), pixels.data(), c.width, c.height));
        std::vector<uint8_t> file = cyc_test::read_file(path);
        // signature 8, IHDR 25, IDAT header 8 + zlib header 2: the first block header.
        size_t block = 8 + 25 + 8 + 2;
        for (size_t i = 0; i < c.blocks.size(); i++) {
            size_t len = c.blocks[i];
            ASSERT_LT(block + 5, file.size()) << c.width;
            EXPECT_EQ(i + 1 == c.blocks.size() ? 1 : 0, file[block]) << c.width;
            EXPECT_EQ(len, size_t(file[block + 1] | file[block + 2] << 8)) << c.width;
            EXPECT_EQ(len ^ 0xFFFF, size_t(file[block + 3] | file[block + 4] << 8)) << c.width;
            block += 5 + len;
        }
        EXPECT_EQ(block + 4 + 4 + 12, file.size()) << "Adler-32, IDAT CRC, IEND";
        std::vector<uint8_t> iend_crc(file.end() - 4, file.end());
        EXPECT_EQ((std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}), iend_crc);
        std::filesystem::remove(path);
    }
}

TEST(Png, UnwritablePathFails) {
    uint32_t pixel = 0;
    EXPECT_FALSE(cyc_png_write("/nonexistent-folder/x.png", &pixel, 1, 1));
    // A full device is a write error too, not a success.
    if (std::filesystem::exists("/dev/full")) {
        std::vector<uint32_t> pixels(256 * 240);
        EXPECT_FALSE(cyc_png_write("/dev/full", pixels.data(), 256, 240));
    }
}
