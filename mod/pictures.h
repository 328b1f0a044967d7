// The pictures of one enhanced present: the repainted console frame, the
// unclaimed sprites alone, the 512 x 480 canvas handed back and the mask
// of pixels near a sprite. All static; each call writes them before it
// reads them, except the sprite layer when no redraw was needed (it then
// still holds the last redraw, zeros before the first).
#pragma once
#include <cstdint>

#include "snapshot.h"

constexpr int OMBREL_CANVAS_W = 512, OMBREL_CANVAS_H = 480;
constexpr int OMBREL_SPRITES = 64;

extern uint32_t ombrel_base_picture[OMBREL_PIC_W * OMBREL_PIC_H];
extern uint32_t ombrel_sprite_layer[OMBREL_PIC_W * OMBREL_PIC_H];  // 0: no sprite pixel
extern uint32_t ombrel_canvas[OMBREL_CANVAS_W * OMBREL_CANVAS_H];
extern uint8_t ombrel_sprite_proximity[OMBREL_PIC_W * OMBREL_PIC_H];  // 1: within a pixel of a sprite
extern uint8_t ombrel_scene_ground;  // the ground test at the start of the call
extern uint8_t ombrel_claimed[OMBREL_SPRITES];  // 1: the sprite is drawn by artwork
