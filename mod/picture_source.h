// Where the compositor reads the frame: the console picture, its
// background-opaque map and the picture API. Every read of the compositor
// goes through ombrel_picture, which holds the live machine's functions;
// the mod's tests put in a double backed by plain arrays, so that a scene
// can be built sprite by sprite without a cartridge that draws it.
#pragma once
#include <cstdint>

#include "cyc/runtime/picture.h"

struct ombrel_picture_source {
    const uint32_t* (*frame_argb)();     // 256 x 240 ARGB
    const uint8_t* (*bg_opaque)();       // 256 x 240, nonzero: opaque background
    const uint8_t* (*oam)();             // 256 bytes
    uint8_t (*chr_byte)(uint16_t address);
    uint8_t (*nametable_byte)(uint16_t address);
    uint32_t (*palette_argb)(int index);
    int (*line_mask)(int line);
    int (*line_bg_table)(int line);
    int (*line_scroll_x)(int line);
    int (*line_scroll_y)(int line);
    void (*draw_sprites)(uint32_t* pixels, int width, int height, int x_offset, const uint8_t* behind,
                         cyc_sprite_filter filter, void* user);
    int (*line_sprite_16)(int line);     // 1: 8x16 sprites on the line
    int (*line_sprite_table)(int line);  // $0000 or $1000 for 8x8 sprites
};

extern const ombrel_picture_source ombrel_picture_live;
extern ombrel_picture_source ombrel_picture;  // starts as ombrel_picture_live
