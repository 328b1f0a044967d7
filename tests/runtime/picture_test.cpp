// The picture API over the mod_scene program: its answers against what the
// program wrote (nametables, attributes, palette, sprites, the split), and
// a whole frame rebuilt from those answers against the picture the PPU drew.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cyc/machine/machine.h"
#include "cyc/ppu/palette.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/picture.h"
#include "../support/program_run.h"
#include "../support/testroms.h"

namespace {

// What mod_scene writes.
constexpr uint8_t PALETTE[32] = {0x0F, 0x16, 0x27, 0x18, 0x0F, 0x1A, 0x2A, 0x3A, 0x0F, 0x12, 0x22,
                                 0x32, 0x0F, 0x04, 0x14, 0x24, 0x0F, 0x30, 0x21, 0x11, 0x0F, 0x28,
                                 0x17, 0x07, 0x0F, 0x2C, 0x1C, 0x0C, 0x0F, 0x25, 0x15, 0x05};
constexpr uint8_t SPRITES[9][4] = {{40, 3, 0x00, 200}, {40, 2, 0x01, 204}, {16, 1, 0x40, 20},
                                   {16, 1, 0x82, 40},  {16, 2, 0x23, 60},  {100, 1, 0x00, 4},
                                   {100, 3, 0x21, 100}, {239, 3, 0x00, 120}, {200, 2, 0xC3, 250}};
uint8_t tile0(int row, int col) { return uint8_t((row + col) & 7); }
uint8_t tile1(int row, int col) { return uint8_t((row * 3 + col) & 7); }
uint8_t attribute0(int i) { return uint8_t(i * 0x1B); }
uint8_t attribute1(int i) { return uint8_t(0x55 + i * 0x39); }

class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cyc_test::start_program("mod_scene"));
        cyc_test::run_frames(12);
    }
};

TEST_F(Picture, NametablesAreWhatTheProgramWrote) {
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 32; col++) {
            int i = row * 32 + col;
            ASSERT_EQ(tile0(row, col), cyc_picture_nametable_byte(uint16_t(0x2000 + i))) << row << "," << col;
            ASSERT_EQ(tile1(row, col), cyc_picture_nametable_byte(uint16_t(0x2400 + i))) << row << "," << col;
            // Vertical mirroring: $2800 shows $2000, $2C00 shows $2400.
            ASSERT_EQ(tile0(row, col), cyc_picture_nametable_byte(uint16_t(0x2800 + i)));
            ASSERT_EQ(tile1(row, col), cyc_picture_nametable_byte(uint16_t(0x2C00 + i)));
        }
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(attribute0(i), cyc_picture_nametable_byte(uint16_t(0x23C0 + i))) << i;
        EXPECT_EQ(attribute1(i), cyc_picture_nametable_byte(uint16_t(0x27C0 + i))) << i;
    }
}

// $3F10, $3F14, $3F18 and $3F1C are $3F00, $3F04, $3F08 and $3F0C.
TEST_F(Picture, PaletteIsWhatTheProgramWrote) {
    EXPECT_EQ(0x18, cyc_line_mask(239));
    for (int i = 0; i < 32; i++) {
        if (i >= 16 && i % 4 == 0) continue;
        EXPECT_EQ(PALETTE[i], cyc_picture_palette_index(i)) << i;
        EXPECT_EQ(cyc_palette[PALETTE[i]], cyc_picture_palette_argb(i + 32)) << i;
    }
    cyc_pic_lines[239][4] |= 0xA0;  // emphasis of the last line: red and blue
    EXPECT_EQ(cyc_palette[5 * 64 + PALETTE[3]], cyc_picture_palette_argb(3));
}

TEST_F(Picture, SpriteMemoryAndPatternsAreWhatTheProgramWrote) {
    const uint8_t* oam = cyc_picture_oam();
    EXPECT_EQ(0, std::memcmp(oam, SPRITES, sizeof SPRITES));
    for (int i = sizeof SPRITES; i < 256; i++)
        ASSERT_EQ(i % 4 == 2 ? 0xE3 : 0xFF, oam[i]) << i << ": attribute bits 2-4 do not exist";
    std::vector<uint8_t> image = cyc_test::read_file(cyc_test::program("mod_scene"));
    const uint8_t* chr = image.data() + 16 + 32768;
    for (int a = 0; a < 0x2000; a++) ASSERT_EQ(chr[a], cyc_picture_chr_byte(uint16_t(a))) << a;
    EXPECT_EQ(chr[5], cyc_picture_chr_byte(0xE005)) << "pattern addresses wrap at 8 KB";
}

// The split: nametable 0 at (0, 8) above the sprite-0 line, nametable 1 at
// X 64 below it with the left columns hidden; the tables never change. The
// writes land late on the hit's line, so the line after it may show some of
// them (the scroll X but not yet the nametable).
TEST_F(Picture, PerLineSettingsFollowTheSplit) {
    int first_below = 0;
    while (first_below < 240 && cyc_line_scroll_x(first_below) != 320) first_below++;
    EXPECT_GE(first_below, 42) << "the hit is on line 41";
    EXPECT_LE(first_below, 44);
    for (int line = 0; line < 240; line++) {
        bool above = line < first_below - 1, below = line >= first_below;
        if (above) {
            EXPECT_EQ(0, cyc_line_scroll_x(line)) << line;
            EXPECT_EQ(0x1E, cyc_line_mask(line)) << line;
        }
        if (below) {
            EXPECT_EQ(320, cyc_line_scroll_x(line)) << line;
            EXPECT_EQ(0x18, cyc_line_mask(line)) << line;
        }
        EXPECT_EQ(line + 8, cyc_line_scroll_y(line)) << line;
        EXPECT_EQ(0, cyc_line_bg_table(line));
        EXPECT_EQ(0x1000, cyc_line_sprite_table(line));
        EXPECT_EQ(0, cyc_line_sprite_16(line));
    }
    EXPECT_EQ(cyc_line_scroll_x(0), cyc_line_scroll_x(-5)) << "lines are clamped";
    EXPECT_EQ(cyc_line_scroll_y(239), cyc_line_scroll_y(900));
}

// The background of a line as the API tells it: palette index per column
// (0 where transparent).
int background_value(int line, int x, int* palette) {
    int mask = cyc_line_mask(line);
    int px = (cyc_line_scroll_x(line) + x) & 511;
    int py = cyc_line_scroll_y(line);
    int base = 0x2000 + (py >= 240 ? 0x800 : 0) + (px >= 256 ? 0x400 : 0);
    int y = py % 240, row = y / 8, col = (px & 255) / 8;
    int tile = cyc_picture_nametable_byte(uint16_t(base + row * 32 + col));
    int attribute = cyc_picture_nametable_byte(uint16_t(base + 0x3C0 + (row / 4) * 8 + col / 4));
    *palette = (attribute >> (((row & 2) << 1) | (col & 2))) & 3;
    uint16_t pattern = uint16_t(cyc_line_bg_table(line) + tile * 16 + (y & 7));
    int bit = 7 - (px & 7);
    int value = (cyc_picture_chr_byte(pattern) >> bit & 1) | (cyc_picture_chr_byte(uint16_t(pattern + 8)) >> bit & 1) << 1;
    if (!(mask & 0x08) || (x < 8 && !(mask & 0x02))) return 0;
    return value;
}

// The frame rebuilt from the API's answers alone is the PPU's picture.
TEST_F(Picture, FrameRebuiltFromTheAnswersIsThePicture) {
    std::vector<uint32_t> pixels(256 * 240);
    std::vector<uint8_t> opaque(256 * 240);
    for (int line = 0; line < 240; line++)
        for (int x = 0; x < 256; x++) {
            int palette = 0;
            int value = background_value(line, x, &palette);
            opaque[line * 256 + x] = value != 0;
            pixels[line * 256 + x] = cyc_picture_palette_argb(value ? palette * 4 + value : 0);
        }
    cyc_picture_draw_sprites(pixels.data(), 256, 240, 0, opaque.data(), nullptr, nullptr);
    const uint32_t* picture = cyc_frame_argb();
    int mismatches = 0;
    for (int i = 0; i < 256 * 240; i++)
        if (pixels[size_t(i)] != picture[i] && mismatches++ < 5)
            ADD_FAILURE() << "x " << i % 256 << " line " << i / 256;
    EXPECT_EQ(0, mismatches);
    EXPECT_EQ(cyc_picture_palette_argb(19), pixels[41 * 256 + 204]) << "sprite 0 over sprite 1";
}

struct offered {
    std::vector<int> sprites;
    int move;  // added to sprite 5's column
};

int record_filter(int sprite, int x, int top, int* draw_x, void* user) {
    auto* o = static_cast<offered*>(user);
    o->sprites.push_back(sprite);
    EXPECT_EQ(SPRITES[sprite][0] + 1, top);
    EXPECT_EQ(SPRITES[sprite][3] + 100, *draw_x) << "the x offset is in the draw column";
    EXPECT_EQ(SPRITES[sprite][3], x);
    if (sprite == 5) *draw_x += o->move;
    return sprite != 1;
}

std::vector<uint32_t> drawn_sprites(offered* o) {
    std::vector<uint32_t> pixels(456 * 240, 0);
    cyc_picture_draw_sprites(pixels.data(), 456, 240, 100, nullptr, record_filter, o);
    return pixels;
}

// Sprite 5 is an arrow at X 4 on lines 101-108, where the left columns are
// hidden; the filter skips sprite 1.
TEST_F(Picture, SpriteFilterSeesEachDrawableSpriteAndMayMoveIt) {
    cyc_pic_lines[17][4] &= ~0x10;  // sprites off on the top line of sprites 2-4
    offered o{{}, 0};
    std::vector<uint32_t> pixels = drawn_sprites(&o);
    EXPECT_EQ((std::vector<int>{8, 6, 5, 1, 0}), o.sprites) << "63 down to 0; not Y 239, not sprites off";
    EXPECT_EQ(0u, pixels[101 * 456 + 104]) << "sprite 5's left columns are hidden on its lines";
    EXPECT_EQ(cyc_picture_palette_argb(19), pixels[105 * 456 + 108]) << "its columns from 8 on are drawn";
    EXPECT_EQ(0u, pixels[42 * 456 + 310]) << "the filter skipped sprite 1";

    o = {{}, 1};
    pixels = drawn_sprites(&o);
    EXPECT_EQ(cyc_picture_palette_argb(17), pixels[101 * 456 + 105]) << "a moved sprite is not clipped";

    std::vector<uint32_t> short_picture(456 * 60, 0);
    cyc_picture_draw_sprites(short_picture.data(), 456, 45, 100, nullptr, nullptr, nullptr);
    EXPECT_EQ(cyc_picture_palette_argb(19), short_picture[44 * 456 + 300]);
    EXPECT_EQ(0u, short_picture[45 * 456 + 300]) << "rows at or past the height are left out";
}

// Tile 7: rows 0-3 colour 1 on the left half, rows 4-7 colour 2 on the left
// and 3 on the right.
TEST_F(Picture, TileDrawsWithFlipsAndMask) {
    std::vector<uint32_t> pixels(16 * 16, 0);
    std::vector<uint8_t> mask(16 * 16, 0), drawn(16 * 16, 0);
    mask[4 * 16 + 6] = 1;
    cyc_picture_draw_tile(pixels.data(), 16, 16, 3, 4, 0x0070, 2, 0, nullptr, drawn.data());
    EXPECT_EQ(cyc_picture_palette_argb(9), pixels[4 * 16 + 3]);
    EXPECT_EQ(0u, pixels[4 * 16 + 7]) << "colour 0 is transparent";
    EXPECT_EQ(cyc_picture_palette_argb(11), pixels[11 * 16 + 10]);
    EXPECT_EQ(1, drawn[11 * 16 + 10]);
    EXPECT_EQ(0, drawn[4 * 16 + 7]);

    std::fill(pixels.begin(), pixels.end(), 0);
    cyc_picture_draw_tile(pixels.data(), 16, 16, 3, 4, 0x0070, 2, 1 | 2 | 4, mask.data(), nullptr);
    EXPECT_EQ(cyc_picture_palette_argb(11), pixels[4 * 16 + 3]) << "flipped both ways";
    EXPECT_EQ(0u, pixels[4 * 16 + 6]) << "masked";
    EXPECT_EQ(cyc_picture_palette_argb(9), pixels[11 * 16 + 10]);

    std::fill(pixels.begin(), pixels.end(), 0);
    cyc_picture_draw_tile(pixels.data(), 16, 16, 12, 12, 0x0070, 2, 0, nullptr, nullptr);
    EXPECT_EQ(cyc_picture_palette_argb(9), pixels[15 * 16 + 15]) << "clipped to the buffer";
}

}  // namespace
