/*
 * Brings the mod and the picture double to a known state around each test, and fills, presents and
 * records a scene in between. SetUp empties the artwork set before the double goes in, and
 * TearDown undoes the steps in reverse. The helpers write into the global picture and artwork set,
 * so a test calls them after SetUp and before present_enhanced.
 */
#include "enhanced_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cyc/app/png.h"
#include "cyc/state/hash.h"
#include "mod/compose.h"
#include "mod/game_mod.h"
#include "mod_fixture.h"

namespace ombrel_test {

void Enhanced::SetUp() {
    reset_mod_state();
    ombrel_assets_release();
    ombrel_assets_loaded = 1;  // nothing from disk: each test gives its art
    picture_clear();
    picture_install();
}

void Enhanced::TearDown() {
    picture_uninstall();
    ombrel_assets_release();
    reset_mod_state();
}

void give_art(ombrel_image& image, int width, int height, uint32_t rgba) {
    // An image may be given twice in one test, so the earlier pixels are released first.
    std::free(image.rgba);
    size_t n = size_t(width) * size_t(height);
    image.rgba = static_cast<uint8_t*>(std::malloc(n * 4));  // freed with the set
    // Bytes are stored from the top of the word down: 0xFF000080 becomes FF, 00, 00, 80.
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 4; c++) image.rgba[4 * i + c] = uint8_t(rgba >> (24 - 8 * c));
    image.width = width;
    image.height = height;
}

void give_all_art() {
    const char* name;
    ombrel_image* image;
    for (int i = 0; ombrel_asset_entry(i, &name, &image); i++) give_art(*image);
}

// Tile 4 starts at byte 4 * 16 = 0x40.
void flight_stage() { std::memcpy(picture.chr.data() + 0x40, FLIGHT_TILE.data(), 16); }
void ground_stage() { std::memcpy(picture.chr.data() + 0x40, GROUND_TILE.data(), 16); }

const uint32_t* present_enhanced() {
    ombrel_enhanced_graphics = 1;
    int w = 0, h = 0;
    const uint32_t* p = ombrel_present(nullptr, &w, &h);
    EXPECT_EQ(512, w);
    EXPECT_EQ(480, h);
    return p;
}

uint32_t picture_hash(const uint32_t* pixels, int width, int height) {
    return cyc_fnv1a32(reinterpret_cast<const uint8_t*>(pixels), size_t(width) * size_t(height) * 4);
}

void keep_picture(const char* name, const uint32_t* pixels, int width, int height) {
    const char* dir = std::getenv("OMBREL_PICTURE_DIR");
    if (dir) cyc_png_write((std::string(dir) + "/" + name + ".png").c_str(), pixels, width, height);
}

}  // namespace ombrel_test
