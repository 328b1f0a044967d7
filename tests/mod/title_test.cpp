// The enhanced title screen, its backdrop and the canvas text over the
// picture double: the gates, the scaled image at the palette's brightness,
// the centred text and the menu cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "enhanced_fixture.h"
#include "fingerprint.h"
#include "mod/canvas_text.h"
#include "mod/game_mod.h"
#include "mod/pictures.h"
#include "mod/title.h"

namespace {

using namespace ombrel_test;

// The channels are 245, 218 and 158; BlendsByAlphaAndBrightness spells out the same three factors
// in decimal.
constexpr uint32_t WARM = 0xFFF5DA9E;  // full-alpha glyph at brightness 255 over black

// Reads the canvas as rows of 512 pixels without a bounds check, so callers keep x within 0-511
// and y within 0-479.
uint32_t at(int x, int y) { return ombrel_canvas[y * 512 + x]; }

class Text : public Enhanced {
protected:
    void SetUp() override {
        Enhanced::SetUp();
        // 256 x 96 opaque white pixels turn each 16 x 16 glyph into a solid block, so the tests
        // can probe exact glyph edges whatever the letter.
        give_art(ombrel_art_ui_font, 256, 96, 0xFFFFFFFF);
        std::memset(ombrel_canvas, 0, sizeof ombrel_canvas);
    }
};

TEST_F(Text, CentredAndClippedToTheCanvas) {
    // The third argument is the advance per character: 9 * 16 = 144 columns, and (512 - 144) / 2 =
    // 184. The last lit column is 184 + 143 and the last lit row 115.
    ombrel_draw_text("2 PLAYERS", 100, 16, 255);  // 9 characters: from column 184
    EXPECT_EQ(0u, at(183, 100));
    EXPECT_EQ(WARM, at(184, 100));
    EXPECT_EQ(WARM, at(184 + 143, 115));
    EXPECT_EQ(0u, at(184 + 144, 100));
    EXPECT_EQ(0u, at(184, 116));
    std::memset(ombrel_canvas, 0, sizeof ombrel_canvas);
    // 50 * 12 = 600 columns is wider than the canvas, so (512 - 600) / 2 = -44. Glyphs cut by the
    // left and right edges must still draw their visible part.
    ombrel_draw_text(std::string(50, 'A').c_str(), 0, 12, 255);  // starts at -44
    EXPECT_EQ(WARM, at(0, 0));
    EXPECT_EQ(WARM, at(511, 15));
    std::memset(ombrel_canvas, 0, sizeof ombrel_canvas);
    ombrel_draw_text("A\x7F", 470, 16, 255);  // outside 32-126: nothing, still advancing; rows past 479 dropped
    EXPECT_EQ(WARM, at(240, 479));
    EXPECT_EQ(0u, at(256, 470));
}

TEST_F(Text, BlendsByAlphaAndBrightness) {
    for (int i = 0; i < 256 * 96; i++) ombrel_art_ui_font.rgba[4 * i + 3] = 128;
    for (uint32_t& p : ombrel_canvas) p = 0xFF204060;
    ombrel_draw_text("A", 10, 16, 100);
    // Integer model of the blend at alpha 128 and brightness 100. For red, 245 * 100 * 128 / 255 =
    // 12298, plus 32 * 127 = 4064, gives 16362, and / 255 gives 64.
    auto channel = [](int dst, int k) { return uint32_t((dst * 127 + k * 100 * 128 / 255) / 255); };
    EXPECT_EQ(0xFF000000u | channel(0x20, 245) << 16 | channel(0x40, 218) << 8 | channel(0x60, 158), at(248, 10));
    std::free(ombrel_art_ui_font.rgba);
    // Cleared after the free so that no dangling pointer stays behind in the global image.
    ombrel_art_ui_font = {};
    ombrel_draw_text("A", 30, 16, 100);  // no font: nothing
    EXPECT_EQ(0xFF204060u, at(248, 30));
}

class Title : public Enhanced {
protected:
    void SetUp() override {
        Enhanced::SetUp();
        give_art(ombrel_art_title, 8, 8, 0xFFFFFFFF);
        give_art(ombrel_art_ui_font, 256, 96, 0xFFFFFF00);  // transparent: the text leaves the image alone
        // Together with the tail below this fills 23 consecutive name bytes, $125-$13B. The gate
        // test changes the last of them.
        for (int i = 0; i < 16; i++) picture.nametables[0x125 + i] = uint8_t(i);
        const uint8_t tail[] = {0x40, 0x41, 0x42, 0x0F, 0x43, 0x44, 0x45};
        std::memcpy(picture.nametables.data() + 0x135, tail, sizeof tail);
        set_tile_hash(256, 0xAEC4EF8D);
        set_tile_hash(385, 0x95284931);
        set_tile_hash(409, 0xD5446F62);
        picture.palette[9] = 0xFF408080;  // t = 128
    }
};

TEST_F(Title, ImageAtThePalettesBrightnessWithTheCursor) {
    picture_sprite(5, 80, 136, 42, 0);
    const uint32_t* c = present_enhanced();
    EXPECT_EQ(0xFF808080u, c[0]);
    EXPECT_EQ(0xFF808080u, c[479 * 512 + 511]);
    // 16843010 >> 32 stands in for a division by 255: green is 128 * 204 / 255 = 102 and blue 128
    // * 64 / 255 = 32. The product needs 64 bits.
    uint32_t cursor = 0xFF800000u | uint32_t((uint64_t(128) * 204 * 16843010) >> 32) << 8 |
                      uint32_t((uint64_t(128) * 64 * 16843010) >> 32);
    EXPECT_EQ(cursor, c[293 * 512 + 166 + 5]);  // the arrow's widest row: six pixels
    EXPECT_EQ(0xFF808080u, c[293 * 512 + 166 + 6]);
    EXPECT_EQ(cursor, c[288 * 512 + 166]);
    EXPECT_EQ(0xFF808080u, c[288 * 512 + 167]);
    EXPECT_EQ(0xFF808080u, c[259 * 512 + 166]);
    // Reusing sprite 5 moves the cursor instead of adding one, so the old arrow's row must show
    // the plain image again.
    picture_sprite(5, 80, 120, 42, 0);
    c = present_enhanced();
    EXPECT_EQ(cursor, c[259 * 512 + 166]);
    EXPECT_EQ(0xFF808080u, c[293 * 512 + 166]);
}

TEST_F(Title, GatesLeaveTheScaledPicture) {
    picture.frame.fill(0xFF102030);
    struct {
        const char* name;
        void (*change)();
    } gates[] = {
        {"background artwork off", [] { ombrel_background_artwork = 0; }},
        {"line 120 without background", [] { picture.mask[120] = 0x10; }},
        {"a logo byte", [] { picture.nametables[0x13B] = 0; }},
        {"a tile", [] { picture.chr[385 * 16] ^= 1; }},
        {"no title image", [] {
             std::free(ombrel_art_title.rgba);
             ombrel_art_title = {};
         }},
    };
    // With nothing changed the title is shown, which proves that each failure below comes from its
    // own gate.
    EXPECT_EQ(0xFF808080u, present_enhanced()[0]);
    for (const auto& g : gates) {
        // The changes are destructive, so the artwork, names and tiles are set up again before
        // each gate; otherwise an earlier change could hide a later one.
        SetUp();
        picture.frame.fill(0xFF102030);
        g.change();
        EXPECT_EQ(0xFF102030u, present_enhanced()[0]) << g.name;
    }
}

class Backdrop : public Enhanced {
protected:
    void SetUp() override {
        Enhanced::SetUp();
        give_art(ombrel_art_title, 8, 8, 0xFFFFFFFF);
        const uint8_t names[] = {0x8D, 0x8A, 0x97, 0x90, 0x8E, 0x9B, 0xA9};
        std::memcpy(picture.nametables.data() + 0x1AD, names, sizeof names);
        // A tile number is 256 plus its name byte, because the background table starts at $1000:
        // $8A is 138, hence 394. The list is sorted, and hashes runs parallel to it.
        const int tiles[] = {394, 397, 398, 400, 407, 411, 425};
        const uint32_t hashes[] = {0x3B29D2D7, 0xBA7E7A1D, 0x909ED2BA, 0xC5B5E0A4, 0x5BD5C322, 0x271992EC, 0xB56682E1};
        for (int i = 0; i < 7; i++) set_tile_hash(tiles[i], hashes[i]);
        picture.flags[120] = 0x10;  // background table $1000
        picture.palette[2] = 0xFF0000FF;  // t = 255
    }
};

TEST_F(Backdrop, DarkImageWithAHalfBrightBandAndItsEdges) {
    const uint32_t* c = present_enhanced();
    EXPECT_EQ(0xFF3F3F3Fu, c[100 * 512]);        // 255 * 255 / 1020
    EXPECT_EQ(0xFF1F1F1Fu, c[200 * 512]);        // / 2040 in the band
    // The shifts scale by fractions of 2^23 and give 160, 118 and 54. The two edge probes below
    // are opposite corners, columns 170 and 342 on rows 190 and 244.
    uint32_t edge = 0xFF000000u | uint32_t((255 * 5263520) >> 23) << 16 | uint32_t((255 * 3881846) >> 23) << 8 |
                    uint32_t((255 * 1776438) >> 23);
    EXPECT_EQ(edge, c[190 * 512 + 170]);
    EXPECT_EQ(edge, c[244 * 512 + 342]);
    EXPECT_EQ(0xFF1F1F1Fu, c[190 * 512 + 169]);
    picture_sprite(63, 10, 238, 1, 0);  // one sprite on screen: no backdrop
    picture.frame.fill(0xFF102030);
    EXPECT_EQ(0xFF102030u, present_enhanced()[100 * 512]);
}

}  // namespace
