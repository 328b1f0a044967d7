/*
 * Prepares what a running stage program needs for an enhanced picture: artwork files drawn by
 * small pixel functions, and tiles written straight into the machine's pattern memory. Some tiles
 * only need a shape, while others are built to hash to the fingerprint the mod looks for. The
 * common tiles go in first, then those of one stage, whose writes may replace or hash over them.
 */
#include "stage_scene.h"

#include <cstring>
#include <vector>

#include "cyc/app/png.h"
#include "cyc/machine/machine.h"
#include "cyc/state/hash.h"
#include "fingerprint.h"
#include "mod/assets.h"
#include "mod/flight_stage.h"
#include "mod_fixture.h"
#include "support/scratch.h"

namespace ombrel_test {
namespace {

namespace fs = std::filesystem;

using make_pixel = uint32_t (*)(int x, int y);

// An RGBA file from ARGB pixels.
void write_art(const fs::path& folder, const char* name, int width, int height, make_pixel pixel) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = pixel(x, y);
            // Reorders the packed colour into file order: 0xFFF0E040 is written as F0 E0 40 FF.
            rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    cyc_test::write_bytes(folder / name, cyc_png_encode(rgba.data(), width, height, 4));
}

// A glyph of the ui-font: a 10 x 12 frame, two pixels thick.
uint32_t font(int x, int y) {
    // The sheet has 16 cells of 16 x 16 in a row, starting at the space character. '1' is cell 17,
    // the second cell of the second row.
    int cell = (y / 16) * 16 + x / 16, gx = x % 16, gy = y % 16;
    bool used = cell == '1' - 32 || cell == '5' - 32 || cell == 'A' - 32;
    bool inside = gx >= 3 && gx < 13 && gy >= 2 && gy < 14, hole = gx >= 5 && gx < 11 && gy >= 4 && gy < 12;
    return used && inside && !hole ? 0xFFFFFFFFu : 0x00000000u;
}
uint32_t sandstone(int x, int y) { return 0xFF000000u | uint32_t(180 + (x * 7 + y * 3) % 60) << 16 | 150u << 8 | 90u; }
uint32_t water(int x, int y) { return 0xFF000000u | uint32_t(20 + y % 40) << 8 | uint32_t(120 + (x + y) % 100); }
uint32_t bolt(int x, int y) { return x > 0 && x < 7 && y > 0 && y < 15 ? 0xFFF0E040u : 0u; }
uint32_t bricks(int x, int y) { return (y % 16 == 0 || (x + 8 * (y / 16)) % 32 == 0) ? 0xFF505050u : 0xFFC0C0C0u; }
// Four treasure cells of 512 x 640, each a filled disc.
uint32_t treasures(int x, int y) {
    // The centre is (280, 400) within each cell, and the blue part grows by 0x10 per cell, so a
    // picture shows which treasure was taken.
    int dx = x % 512 - 280, dy = y - 400;
    return dx * dx + dy * dy < 200 * 200 ? 0xFFE0C020u + uint32_t(x / 512) * 0x10 : 0u;
}

void write_artwork(const fs::path& base) {
    fs::path folder = base / "assets";
    fs::create_directories(folder);
    write_art(folder, "ui-font-v1.png", 256, 96, font);
    write_art(folder, "flight-sandstone-v2.png", 32, 32, sandstone);
    write_art(folder, "flight-water-v2.png", 64, 64, water);
    write_art(folder, "bolt-v1.png", 8, 16, bolt);
    write_art(folder, "bonus-bricks-v1.png", 32, 64, bricks);
    write_art(folder, "bonus-treasures-v1.png", 2048, 640, treasures);
}

uint8_t* chr() {
    size_t size = 0;
    // Points into the running machine, so a program must have been started; the size is not used.
    return cyc_chr_ram_region(&size);
}

void put_tile(int tile, const tile_bytes& bytes) { std::memcpy(chr() + 16 * tile, bytes.data(), 16); }
void put_print(int tile, uint32_t print, const tile_bytes& pattern = {}) {
    put_tile(tile, tile_with_hash(print, pattern));
}

constexpr tile_bytes SOLID = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr tile_bytes CHECKER = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void stage_artwork(const fs::path& base) {
    ombrel_assets_release();
    write_artwork(base);
    ombrel_assets_load_from((base.string() + "/").c_str());
    // Set by hand, as the artwork was loaded from the test's own folder.
    ombrel_assets_loaded = 1;
}

void stage_common_tiles() {
    put_print(256 + 0x41, 0x3B29D2D7);  // "A"
    put_tile(256 + 5, CHECKER);
    put_tile(256 + 0x64, SOLID);
    put_tile(256 + 0x65, CHECKER);
    put_print(0x61, 0x0C9DF18D);  // status "1"
    put_print(0x65, 0x92C1A0EF);  // status "5"
    for (int t : {0x01, 0x80, 0x8A, 0x8B, 0x8C, 0x8D}) put_tile(t, SOLID);
}

void stage_flight_tiles() {
    put_tile(4, FLIGHT_TILE);
    // Colours 1 (the water's dark blue) and 3 above, 0 and 2 below.
    constexpr tile_bytes SEA = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xF0, 0xF0, 0xF0, 0xF0};
    for (int t = 4; t < 8; t++) put_print(256 + t, ombrel_flight_prints[t - 4], SEA);
}

// The bonus stage's 2048 pattern bytes at $1000: its last four bytes made
// to give its fingerprint.
void stage_ground_tiles() {
    put_tile(4, GROUND_TILE);
    // The common tiles lie inside the hashed 2044 bytes, so they must be in place before this; a
    // later write there would spoil the fingerprint. The seed at $1700 gives each try a new hash
    // state until four closing bytes exist.
    for (uint8_t seed = 0;; seed++) {
        chr()[0x1700] = seed;
        if (fnv_suffix(cyc_fnv1a32(chr() + 0x1000, 2044), 0x357A966F, chr() + 0x17FC)) return;
    }
}

}  // namespace ombrel_test
