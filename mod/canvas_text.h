// A line of text centred on the 512 x 480 canvas in the glyphs of the ui
// font: 16 x 16 cells, 16 to a row, character 32 at the top left; only a
// glyph's alpha is used, blended in a warm off-white scaled by brightness.
// Characters outside 32-126 draw nothing but still advance; pixels outside
// the canvas (or outside the font sheet) are left out.
#pragma once
#include <cstdint>

void ombrel_draw_text(const char* text, int line, int advance, int brightness);
// One text pixel: the warm off-white at the brightness blended over dst
// with the glyph's alpha a (also the background and status glyphs).
uint32_t ombrel_text_blend(uint32_t dst, int a, int brightness);
