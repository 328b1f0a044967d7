// The console picture with the claimed sprites taken out (phase 5 of the
// present) and the mask of pixels near the remaining sprites (phase 7).
//
// The base picture is the console frame; when a redraw is needed, each
// claimed sprite's 8x8 cell (also of a tall sprite) is repainted with the
// unclaimed sprites there, else with the background alone, and the sprite
// layer is redrawn with the unclaimed sprites only.
#pragma once
#include <cstdint>

// Draws a sprite where the console did when it is not claimed.
int ombrel_sprite_filter(int sprite, int x, int top_line, int* draw_x, void* user);
// frame: the console picture of this call.
void ombrel_build_stock_layer(const uint32_t* frame, bool redraw);
void ombrel_mark_sprite_proximity();
