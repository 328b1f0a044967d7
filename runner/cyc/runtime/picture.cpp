/*
 * Reads the PPU's state back for drawing and paints sprites and tiles into an ARGB buffer. line_at
 * supplies the registers recorded for one picture line, while pattern, palette and OAM bytes come
 * from the machine as it stands now. A sprite goes from its OAM entry through an optional filter,
 * which can drop or move it, to pattern rows and then pixels. Both drawers clip to the buffer and
 * leave pixels of value 0 alone.
 */
#include "picture.h"

#include <algorithm>

#include "../cart/cart.h"
#include "../ppu/palette.h"
#include "../ppu/ppu.h"

namespace {

// A visible line's register record (taken at dot 1): v, fine X, the table
// and sprite-size flags, the mask.
struct line_record {
    uint16_t v;
    uint8_t fine_x;
    uint8_t flags;  // bit 3 sprites at $1000, bit 4 background at $1000, bit 5 8x16 sprites
    uint8_t mask;
};

line_record line_at(int line) {
    cyc_ppu_check_in_step();
    const uint8_t* r = cyc_pic_lines[std::clamp(line, 0, CYC_PIC_H - 1)];
    return {uint16_t(r[0] | r[1] << 8), r[2], r[3], r[4]};
}

constexpr uint8_t MASK_SPRITES_LEFT = 0x04;
constexpr uint8_t MASK_SPRITES = 0x10;

// The CHR buffer's extent: CHR ROM, and the CHR RAM some boards carry
// after it.
uint32_t chr_extent() {
    const cyc_cart_t& c = cyc_cart;
    return c.chr_ram_offset ? c.chr_ram_offset + c.chr_ram_size : c.chr_size;
}

// The pattern row's two planes.
struct planes {
    uint8_t low, high;
};
// The high plane lies 8 bytes after the low one.
planes pattern_row(uint16_t address) { return {cyc_picture_chr_byte(address), cyc_picture_chr_byte(address + 8)}; }

int pixel_value(planes p, int bit) { return (p.high >> bit & 1) << 1 | (p.low >> bit & 1); }

struct sprite {
    int number, x, draw_x, top, rows;
    uint8_t tile, attributes;
    bool moved;  // the filter changed its column
};

uint16_t sprite_pattern(const sprite& s, int row, const line_record& top) {
    // An 8x16 sprite takes its table from tile bit 0 and its lower half from the next tile: tile
    // $43, row 9 gives $1000 | $420 | $10 | 1 = $1431.
    if (s.rows == 16) return uint16_t((s.tile & 1) << 12 | (s.tile & 0xFE) << 4 | (row >= 8 ? 16 : 0) | (row & 7));
    return uint16_t(s.tile << 4 | (top.flags & 0x08 ? 0x1000 : 0) | (row & 7));
}

void draw_sprite(uint32_t* pixels, int width, int height, const sprite& s, const uint8_t* behind) {
    const line_record top = line_at(s.top);
    const int base = 16 + (s.attributes & 3) * 4;
    const bool flip_v = s.attributes & 0x80, flip_h = s.attributes & 0x40;
    const bool back = (s.attributes & 0x20) && behind;
    for (int r = 0; r < s.rows; r++) {
        int line = s.top + r;
        if (line >= height || line >= CYC_PIC_H) continue;
        // Flipping over the full height also swaps the two tiles of an 8x16 sprite: row 0 reads
        // row 15.
        planes p = pattern_row(sprite_pattern(s, flip_v ? s.rows - 1 - r : r, top));
        bool clip_left = !(line_at(line).mask & MASK_SPRITES_LEFT) && !s.moved;
        for (int j = 0; j < 8; j++) {
            int x = s.draw_x + j;
            // The left clip goes by the OAM column, not the drawn one: with s.x = 5 the first 3
            // pixels are dropped wherever x_offset puts the sprite.
            if (x < 0 || x >= width || (clip_left && s.x + j < 8)) continue;
            int value = pixel_value(p, flip_h ? j : 7 - j);
            if (value == 0 || (back && behind[line * width + x])) continue;
            pixels[line * width + x] = cyc_picture_palette_argb(base + value);
        }
    }
}

}  // namespace

int cyc_line_scroll_x(int line) {
    line_record r = line_at(line);
    // v has already moved past the two tiles fetched at the end of the
    // line before: 16 pixels back, modulo 512.
    int coarse = (r.v & 0x1F) | ((r.v >> 5) & 0x20);
    // Adding 496 subtracts 16 modulo 512: coarse 2 with fine X 3 gives 3, and coarse 0 with fine X
    // 0 gives 496.
    return ((coarse * 8 + 496) & 0x1F8) | (r.fine_x & 7);
}

int cyc_line_scroll_y(int line) {
    line_record r = line_at(line);
    // For example, v = $3862 has bit 11 set, coarse Y 3 and fine Y 3, so the result is 240 + 24 +
    // 3 = 267.
    return (r.v & 0x800 ? 240 : 0) + ((r.v >> 5) & 0x1F) * 8 + ((r.v >> 12) & 7);
}

int cyc_line_bg_table(int line) { return line_at(line).flags & 0x10 ? 0x1000 : 0; }
int cyc_line_sprite_table(int line) { return line_at(line).flags & 0x08 ? 0x1000 : 0; }
int cyc_line_sprite_16(int line) { return line_at(line).flags & 0x20 ? 1 : 0; }
int cyc_line_mask(int line) { return line_at(line).mask; }

const uint8_t* cyc_picture_oam() {
    cyc_ppu_check_in_step();
    return cyc_ppu.oam;
}

uint8_t cyc_picture_chr_byte(uint16_t address) {
    const cyc_cart_t& c = cyc_cart;
    if (!c.chr) return 0;
    address &= 0x1FFF;
    uint32_t offset = cyc_cart_pattern_offset(address);
    return c.chr_is_ram || offset < chr_extent() ? c.chr[offset] : 0;
}

uint8_t cyc_picture_nametable_byte(uint16_t address) {
    cyc_ppu_check_in_step();
    unsigned page = cyc_ppu_nametable_page(uint16_t((address & 0xFFF) | 0x2000));
    return cyc_ppu.ciram[(page + (address & 0x3FF)) & 0xFFF];
}

uint8_t cyc_picture_palette_index(int index) {
    cyc_ppu_check_in_step();
    return cyc_ppu.palette_ram[index & 31] & 63;
}

uint32_t cyc_picture_palette_argb(int index) {
    // One emphasis, from the last line's mask, serves the whole picture: mask $40 gives 2, so
    // colour $10 is entry 2 * 64 + 16 = 144.
    int emphasis = line_at(CYC_PIC_H - 1).mask >> 5;
    return cyc_palette[emphasis * 64 + cyc_picture_palette_index(index)];
}

void cyc_picture_draw_sprites(uint32_t* pixels, int width, int height, int x_offset, const uint8_t* behind,
                              cyc_sprite_filter filter, void* user) {
    const uint8_t* oam = cyc_picture_oam();
    // Runs backwards, so that lower-numbered sprites overwrite higher ones and end up in front.
    for (int n = 63; n >= 0; n--) {
        const uint8_t* e = oam + n * 4;
        if (e[0] > 238) continue;
        int top = e[0] + 1;
        line_record t = line_at(top);
        if (!(t.mask & MASK_SPRITES)) continue;
        sprite s{n, e[3], x_offset + e[3], top, t.flags & 0x20 ? 16 : 8, e[1], e[2], false};
        if (filter) {
            int draw_x = s.draw_x;
            if (!filter(n, s.x, top, &draw_x, user)) continue;
            s.moved = draw_x != s.draw_x;
            s.draw_x = draw_x;
        }
        draw_sprite(pixels, width, height, s, behind);
    }
}

// Flag bit 0 flips horizontally, bit 1 vertically, and bit 2 hides pixels where mask is set. Rows
// are added to pattern, so it must address the tile's first row.
void cyc_picture_draw_tile(uint32_t* pixels, int width, int height, int x, int y, uint16_t pattern, int palette,
                           int flags, const uint8_t* mask, uint8_t* drawn) {
    for (int row = 0; row < 8; row++) {
        int py = y + row;
        if (py < 0 || py >= height) continue;
        planes p = pattern_row(uint16_t(pattern + (flags & 2 ? 7 - row : row)));
        for (int col = 0; col < 8; col++) {
            int px = x + col;
            if (px < 0 || px >= width) continue;
            int value = pixel_value(p, flags & 1 ? col : 7 - col);
            size_t at = size_t(py) * size_t(width) + size_t(px);
            if (value == 0 || ((flags & 4) && mask && mask[at])) continue;
            // Palettes 4 to 7 are the sprites': palette 5 with value 2 is entry 22.
            pixels[at] = cyc_picture_palette_argb((palette & 7) * 4 + value);
            // Set but never cleared here, so marks add up over several tiles.
            if (drawn) drawn[at] = 1;
        }
    }
}
