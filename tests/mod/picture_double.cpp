/*
 * Keeps one global picture and serves it through the function table that the compositor reads. The
 * accessors look at the arrays on each call, so a change made after installing shows at the next
 * read. Clearing or copying replaces the whole picture, so sprites and tiles have to be set after
 * it. The table is global too and keeps the double until the live one is put back.
 */
#include "picture_double.h"

#include <algorithm>

#include "cyc/machine/machine.h"
#include "cyc/runtime/picture.h"
#include "mod/picture_source.h"

namespace ombrel_test {

picture_arrays picture;

namespace {

int clamp_line(int line) { return std::clamp(line, 0, 239); }

const uint32_t* frame() { return picture.frame.data(); }
const uint8_t* bg_opaque() { return picture.bg_opaque.data(); }
const uint8_t* oam() { return picture.oam.data(); }
uint8_t chr_byte(uint16_t a) { return picture.chr[a & 0x1FFF]; }
// The mask drops the $2000 base, so $2400 reads index 0x400.
uint8_t nametable_byte(uint16_t a) { return picture.nametables[a & 0xFFF]; }
uint32_t palette_argb(int i) { return picture.palette[i & 31]; }
int line_mask(int line) { return picture.mask[clamp_line(line)]; }
int line_bg_table(int line) { return picture.flags[clamp_line(line)] & 0x10 ? 0x1000 : 0; }
int line_scroll_x(int line) { return picture.scroll_x[clamp_line(line)]; }
int line_scroll_y(int line) { return picture.scroll_y[clamp_line(line)]; }
int line_sprite_16(int line) { return picture.flags[clamp_line(line)] & 0x20 ? 1 : 0; }
int line_sprite_table(int line) { return picture.flags[clamp_line(line)] & 0x08 ? 0x1000 : 0; }

void draw_sprites(uint32_t* pixels, int width, int height, int x_offset, const uint8_t* behind,
                  cyc_sprite_filter filter, void* user) {
    // From last to first, so that a lower index overwrites a higher one and ends up in front.
    for (int s = 63; s >= 0; s--) {
        const uint8_t* o = &picture.oam[4 * s];
        if (o[0] > 238) continue;
        int top = o[0] + 1;
        if (!(picture.mask[top] & 0x10)) continue;
        int draw_x = x_offset + o[3];
        // The filter may refuse the sprite or move it through draw_x; a moved sprite is exempt
        // from the left clip below.
        if (filter && !filter(s, draw_x, top, &draw_x, user)) continue;
        bool tall = picture.flags[top] & 0x20;
        int rows = tall ? 16 : 8;
        int attribute = o[2], tile = o[1];
        bool back = behind && (attribute & 0x20);
        for (int r = 0; r < rows; r++) {
            int line = top + r;
            if (line >= height || line >= 240) continue;
            int sr = attribute & 0x80 ? rows - 1 - r : r;
            // A tall sprite takes its table from bit 0 of the tile and its lower half from the
            // next tile: tile 0x03, row 9 gives 0x1000 + 0x20 + 16 + 1 = 0x1031. The flip above
            // ran over all the rows, so it swaps the halves as well.
            int address = tall ? ((tile & 1) << 12) | ((tile & 0xFE) << 4) | (sr >= 8 ? 16 : 0) | (sr & 7)
                               : (tile << 4) | (picture.flags[top] & 0x08 ? 0x1000 : 0) | (sr & 7);
            int low = chr_byte(uint16_t(address)), high = chr_byte(uint16_t(address + 8));
            for (int j = 0; j < 8; j++) {
                int x = draw_x + j;
                if (x < 0 || x >= width) continue;
                // With X 5 and the clip on, columns 0 to 2 are dropped.
                if (o[3] + j < 8 && !(picture.mask[line] & 0x04) && draw_x == x_offset + o[3]) continue;
                int bit = attribute & 0x40 ? j : 7 - j;
                int value = ((high >> bit) & 1) << 1 | ((low >> bit) & 1);
                if (value == 0) continue;
                if (back && behind[line * 256 + x]) continue;
                pixels[line * width + x] = picture.palette[16 + (attribute & 3) * 4 + value];
            }
        }
    }
}

}  // namespace

void picture_clear() {
    picture = {};
    picture.mask.fill(0x1E);
    picture.oam.fill(0xFF);
    for (int y = 0; y < 240; y++) picture.scroll_y[y] = y;  // unscrolled: each line shows its own
}

void picture_copy_live() {
    std::copy_n(cyc_frame_argb(), picture.frame.size(), picture.frame.begin());
    std::copy_n(cyc_ppu_bg_opaque(), picture.bg_opaque.size(), picture.bg_opaque.begin());
    std::copy_n(cyc_picture_oam(), picture.oam.size(), picture.oam.begin());
    for (int a = 0; a < 8192; a++) picture.chr[a] = cyc_picture_chr_byte(uint16_t(a));
    for (int a = 0; a < 4096; a++) picture.nametables[a] = cyc_picture_nametable_byte(uint16_t(0x2000 + a));
    for (int i = 0; i < 32; i++) picture.palette[i] = cyc_picture_palette_argb(i);
    for (int y = 0; y < 240; y++) {
        picture.mask[y] = uint8_t(cyc_line_mask(y));
        picture.flags[y] = uint8_t((cyc_line_sprite_16(y) ? 0x20 : 0) | (cyc_line_bg_table(y) ? 0x10 : 0) |
                                   (cyc_line_sprite_table(y) ? 0x08 : 0));
        picture.scroll_x[y] = cyc_line_scroll_x(y);
        picture.scroll_y[y] = cyc_line_scroll_y(y);
    }
}

void picture_install() {
    // Filled by position: the order here must follow the table's fields.
    ombrel_picture = {frame,         bg_opaque,     oam,           chr_byte,      nametable_byte, palette_argb,
                      line_mask,     line_bg_table, line_scroll_x, line_scroll_y, draw_sprites, line_sprite_16, line_sprite_table};
}

void picture_uninstall() { ombrel_picture = ombrel_picture_live; }

void picture_sprite(int index, int x, int y, int tile, int attribute) {
    uint8_t* o = &picture.oam[4 * index];
    o[0] = uint8_t(y);
    o[1] = uint8_t(tile);
    o[2] = uint8_t(attribute);
    o[3] = uint8_t(x);
}

}  // namespace ombrel_test
