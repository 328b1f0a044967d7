/*
 * Produces the console picture without the claimed sprites, and a mask of the pixels around those
 * that remain. ombrel_build_stock_layer redraws the sprite layer through the filter, then patches
 * each claimed cell from that layer or from the snapshot's background. The snapshot and
 * ombrel_claimed must therefore be current before it runs, and the proximity mask is made from the
 * layer it leaves.
 */
#include "stock_layer.h"

#include <algorithm>
#include <cstring>

#include "picture_source.h"
#include "pictures.h"

int ombrel_sprite_filter(int sprite, int x, int, int* draw_x, void*) {
    *draw_x = x;
    return ombrel_claimed[sprite] == 0;
}

namespace {

constexpr int MAX_Y = 238;  // a sprite with Y above is off screen

void repaint_cell(int x, int y) {
    for (int k = 0; k < 8 && y + k <= MAX_Y; k++) {
        int line = y + 1 + k;
        for (int j = 0; j < 8 && x + j <= 255; j++) {
            int i = line * OMBREL_PIC_W + x + j;
            uint32_t sprite = ombrel_sprite_layer[i];
            ombrel_base_picture[i] = sprite != 0 ? sprite : ombrel_sample_background(x + j, line);
        }
    }
}

}  // namespace

void ombrel_build_stock_layer(const uint32_t* frame, bool redraw) {
    std::memcpy(ombrel_base_picture, frame, sizeof ombrel_base_picture);
    if (!redraw) return;
    // Zero means "no sprite pixel" to repaint_cell and to the proximity mask, so old pixels must
    // go first.
    std::memset(ombrel_sprite_layer, 0, sizeof ombrel_sprite_layer);
    ombrel_picture.draw_sprites(ombrel_sprite_layer, OMBREL_PIC_W, OMBREL_PIC_H, 0, ombrel_picture.bg_opaque(),
                                ombrel_sprite_filter, nullptr);
    const uint8_t* oam = ombrel_picture.oam();
    for (int s = 0; s < OMBREL_SPRITES; s++)
        if (ombrel_claimed[s]) repaint_cell(oam[4 * s + 3], oam[4 * s]);
}

void ombrel_mark_sprite_proximity() {
    std::memset(ombrel_sprite_proximity, 0, sizeof ombrel_sprite_proximity);
    for (int y = 0; y < OMBREL_PIC_H; y++)
        for (int x = 0; x < OMBREL_PIC_W; x++) {
            if (ombrel_sprite_layer[y * OMBREL_PIC_W + x] == 0) continue;
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, OMBREL_PIC_H - 1); yy++)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, OMBREL_PIC_W - 1); xx++)
                    ombrel_sprite_proximity[yy * OMBREL_PIC_W + xx] = 1;
        }
}
