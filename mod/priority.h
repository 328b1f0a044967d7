// The sprite priority map and the pixel claim that keep artwork behind the
// console sprites in front of it: the map holds, per canvas pixel, the OAM
// index of the front-most stock sprite there or the priority of the
// artwork that claimed it last (64: no owner). A claim succeeds when the
// artwork's priority is not greater than the owner's, where the line shows
// sprites; equal priorities claim again, so a later layer overwrites an
// earlier one of the same priority.
//
// Also the colour rules the artwork layers share: palette tint, palette
// scaling and alpha blending.
#pragma once
#include <cstdint>

#include "background.h"

constexpr uint8_t OMBREL_NO_OWNER = 64;

extern uint8_t ombrel_priority_map[OMBREL_CANVAS_W * OMBREL_CANVAS_H];

// From the frame's OAM: every unclaimed sprite pixel that the console drew
// (behind-background pixels only over transparent background) owns its
// four canvas pixels, the lowest index winning.
void ombrel_build_sprite_priority(uint8_t* map, const uint8_t* claimed);
bool ombrel_claim_pixel(uint8_t* map, unsigned priority, int x, int y);

// The lowest index set in a record's sprite flags; 64 when none.
int ombrel_lowest_claimed(const uint8_t* claimed);

// An artwork pixel about to be drawn: colour with alpha and the priority
// it claims with; skip when the source has none there.
struct ombrel_art_pixel {
    bool skip;
    int priority;
    uint8_t r, g, b, a;
};
constexpr ombrel_art_pixel OMBREL_ART_SKIP = {true, OMBREL_NO_OWNER, 0, 0, 0, 0};
inline ombrel_art_pixel ombrel_art_from(const uint8_t* texel, int priority) {
    if (!texel) return OMBREL_ART_SKIP;
    return {false, priority, texel[0], texel[1], texel[2], texel[3]};
}

// Colours (ARGB, opaque) written over dst.
uint32_t ombrel_copy(const ombrel_art_pixel& p);
uint32_t ombrel_blend(ombrel_rgb src, int alpha, uint32_t dst);
// Sprite palette p (0-3): a coloured pixel takes colour 2 of the palette
// scaled by its brightest component; grey pixels stay; a palette whose
// colours 2 and 3 are black paints black.
ombrel_rgb ombrel_palette_tint(ombrel_rgb src, int p);
// Each component scaled by the brightest component of entry n, over 255.
ombrel_rgb ombrel_palette_scale(ombrel_rgb src, int n);

// Draws a w x h artwork rectangle whose pixel (c, r) lands on canvas
// (x0 + c, y0 + r), row by row: clip (x 0-511, y 0-max_y), sample, alpha
// test (alpha >= min_alpha), claim, then write colour(pixel, dst).
template <class Sample, class Colour>
void ombrel_draw_art(int x0, int y0, int w, int h, int max_y, int min_alpha, Sample&& sample, Colour&& colour) {
    for (int r = 0; r < h; r++) {
        int cy = y0 + r;
        if (cy < 0 || cy > max_y) continue;
        for (int c = 0; c < w; c++) {
            int cx = x0 + c;
            if (cx < 0 || cx >= OMBREL_CANVAS_W) continue;
            ombrel_art_pixel p = sample(c, r, cx, cy);
            if (p.skip || p.a < min_alpha) continue;
            if (!ombrel_claim_pixel(ombrel_priority_map, unsigned(p.priority), cx, cy)) continue;
            uint32_t& out = ombrel_canvas_at(cx, cy);
            out = colour(p, out);
        }
    }
}
