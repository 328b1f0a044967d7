/*
 * Doubles the base picture by Scale2x and recolours the result for the scene. Edges are compared
 * on the untreated colours, because the dither would make equal neighbours differ. The ground
 * treatment looks at the sprite layer, so that layer must be up to date before scaling starts. The
 * waves and dither take the snapshot's line scroll into account.
 */
#include "scale.h"

#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace {

struct rgb {
    int r, g, b;
};

rgb channels(uint32_t c) { return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }

uint32_t argb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

// Dark blue becomes a gently waving sky, bright sand a warmer tone with a
// positional dither; everything else stays.
uint32_t flight_color(uint32_t c, int x, int y) {
    rgb v = channels(c);
    int sy = ombrel_ppu_snapshot.line_scroll_y[y];
    if (v.b >= 101 && v.r < 25 && v.g < 40) {
        // The wave stays within -5 to 5, so no channel leaves its byte: over the 240 lines green
        // runs at most from 20 to 59 and blue from 60 to 117.
        int w = int(3 * std::sin(0.045 * (x + 0.2 * sy)) + 2 * std::sin(0.07 * (sy + 0.3 * x)));
        return argb(y / 24 + 8, w + y / 8 + 25, w + y / 5 + 65);
    }
    if (v.r >= 96 && v.g >= 51 && v.b < 65) {
        int q = (x - sy) & 3;
        // Fixed-point factors of about 0.9 and 0.8: red 200 becomes 180, then q adds -1 to 2.
        int r = ((58986 * v.r) >> 16) + q - 1;
        int g = ((52432 * v.g) >> 16) + q - 1;
        return argb(r, g, (r & 0xFF) / 7 + 20);
    }
    return c;
}

uint32_t treat(uint32_t c, bool flight, int x, int y) {
    if (flight) return flight_color(c, x, y);
    if (ombrel_scene_ground == 1 && ombrel_sprite_layer[y * OMBREL_PIC_W + x] == 0)
        return ombrel_grade_ground_color(c, x, y);
    return c;
}

}  // namespace

uint32_t ombrel_grade_ground_color(uint32_t c, int x, int line) {
    // The first matching range wins and the ranges overlap, so their order matters. (200, 140,
    // 110) fits both the second and the third; the second makes it (200, 153, 117) before the
    // dither. A colour outside the ranges keeps its value but is still dithered.
    rgb v = channels(c), o = v;
    if (v.r >= 81 && v.b >= 21 && v.g < 80)
        o = {((57 * v.r) >> 9) + 25, (v.g >> 2) + 26, ((205 * v.b) >> 10) + 45};
    else if (v.r >= 181 && v.g >= 131 && v.b >= 101)
        o = {(v.r >> 2) + 150, ((205 * v.g) >> 10) + 125, ((205 * v.b) >> 10) + 95};
    else if (v.r >= 121 && v.g >= 61 && v.b < 130)
        o = {(v.r >> 2) + 120, ((205 * v.g) >> 10) + 85, ((205 * v.b) >> 10) + 58};
    else if (v.b >= 121 && v.r < 130)
        o = {((205 * v.r) >> 10) + 35, ((205 * v.g) >> 10) + 50, v.b / 7 + 80};
    else if (v.r < 20 && v.g < 20 && v.b < 20)
        o = {13, 20, 33};
    int q = (x + ombrel_ppu_snapshot.line_scroll_x[line] - ombrel_ppu_snapshot.line_scroll_y[line]) & 3;
    // The clamp matters for unmatched colours near 0 or 255, which would otherwise wrap in argb.
    auto step = [q](int base) { return std::clamp(base + q - 1, 0, 255); };
    return argb(step(o.r), step(o.g), step(o.b));
}

void ombrel_scale_picture(bool flight) {
    const uint32_t* p = ombrel_base_picture;
    for (int y = 0; y < OMBREL_PIC_H; y++) {
        const uint32_t* row = p + y * OMBREL_PIC_W;
        // Beyond the border the edge pixel stands in for its missing neighbour, so no read leaves
        // the picture.
        const uint32_t* up = p + std::max(y - 1, 0) * OMBREL_PIC_W;
        const uint32_t* down = p + std::min(y + 1, OMBREL_PIC_H - 1) * OMBREL_PIC_W;
        uint32_t* out0 = ombrel_canvas + 2 * y * OMBREL_CANVAS_W;
        uint32_t* out1 = out0 + OMBREL_CANVAS_W;
        for (int x = 0; x < OMBREL_PIC_W; x++) {
            uint32_t e = row[x], b = up[x], h = down[x];
            uint32_t d = row[std::max(x - 1, 0)], f = row[std::min(x + 1, OMBREL_PIC_W - 1)];
            uint32_t e0 = e, e1 = e, e2 = e, e3 = e;
            // A corner takes a neighbour's colour only where the two neighbours touching it agree.
            // Equal opposite neighbours mean a line or flat area, which is left as it is.
            if (b != h && d != f) {
                e0 = d == b ? d : e;
                e1 = b == f ? f : e;
                e2 = d == h ? d : e;
                e3 = h == f ? f : e;
            }
            // The treatment depends on the colour and the source pixel only:
            // outputs that kept E share its treated colour.
            uint32_t te = treat(e, flight, x, y);
            out0[2 * x] = e0 == e ? te : treat(e0, flight, x, y);
            out0[2 * x + 1] = e1 == e ? te : treat(e1, flight, x, y);
            out1[2 * x] = e2 == e ? te : treat(e2, flight, x, y);
            out1[2 * x + 1] = e3 == e ? te : treat(e3, flight, x, y);
        }
    }
}
