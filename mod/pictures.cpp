/*
 * Defines the static buffers and flags through which recognition, the priority map and scaling
 * hand each other their results.
 */
#include "pictures.h"

uint32_t ombrel_base_picture[OMBREL_PIC_W * OMBREL_PIC_H];
uint32_t ombrel_sprite_layer[OMBREL_PIC_W * OMBREL_PIC_H];
uint32_t ombrel_canvas[OMBREL_CANVAS_W * OMBREL_CANVAS_H];
uint8_t ombrel_sprite_proximity[OMBREL_PIC_W * OMBREL_PIC_H];
uint8_t ombrel_scene_ground;
uint8_t ombrel_claimed[OMBREL_SPRITES];
