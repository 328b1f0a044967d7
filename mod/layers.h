// Phase 9 of the present: the sprite priority map and the artwork layers
// that draw the recognised heroes and objects over the canvas.
#pragma once

void ombrel_draw_layers();
