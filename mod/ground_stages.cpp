/*
 * Repaints the background of three kinds of ground stage on the double-size canvas, after checking
 * that the pattern data is the expected one. Each public draw function tests fingerprints, gathers
 * what holds for the whole frame (brightness limits, known tiles, colour tables), then runs a
 * per-pixel function over the background. That function picks artwork by tile, palette and colour
 * index and fills a 2 x 2 block; returning without painting leaves the console's picture in place.
 * Textures are mostly addressed by world position, so they scroll with the stage, while output
 * goes to the screen position.
 */
#include "ground_stages.h"


#include "background.h"
#include "cyc/state/hash.h"

namespace {

constexpr auto CAVERN = ombrel_prints_with<OMBREL_CAVERN_PRINTS>({0xCAC7FD97, 0xA140E71D, 0x2D3E6A74, 0xC648891E},
                                                           {0x9AD862D4, 0xF86CEA21, 0xB001DC1C});
// Tiles 32 and 34 (entries 4 and 6) are blank tiles.
constexpr auto TEMPLE = ombrel_prints_with<OMBREL_TEMPLE_PRINTS>(
    {0xCBD1FA2F, 0x10D6B49D, 0xFACCC571, 0x40D7C253, 0x69691905, 0, 0x69691905}, {0x9632BEAE, 0x45E7683D, 0x1C63E2C5});

}  // namespace

const uint32_t* const ombrel_cavern_prints = CAVERN.data();
const uint32_t* const ombrel_temple_prints = TEMPLE.data();

namespace {

constexpr uint32_t BONUS_PATTERN_PRINT = 0x357A966F;  // the 2048 bytes $1000-$17FF

// --- cavern ---------------------------------------------------------------

struct cavern_light {
    int kt, kr, kd;
};

// After folding, 256 canvas units span the whole image in each direction, whatever its real size.
// Because kt is capped at 126, the tissue reaches at most 126/210, or 60 percent, of its own
// brightness.
ombrel_rgb tissue(const cavern_light& k, int cx, int cy) {
    const ombrel_image& im = ombrel_art_cavern_tissue;
    const uint8_t* t = ombrel_texel(im, im.width * ombrel_fold(cx) / 256, im.height * ombrel_fold(cy) / 256);
    return t ? ombrel_scaled(ombrel_rgb_at(t), k.kt, 210) : ombrel_rgb{0, 0, 0};
}

// The atlas is addressed as 256 x 160 units, in cells of 16 x 16 with sixteen to a row. Tile 21 is
// cell 17, so it starts at unit 16 across and 16 down. Only the texel's weighted brightness is
// used: at kd 236, black becomes (66, 16, 27) and white (192, 74, 85), which keeps the details
// reddish whatever the atlas colours are.
ombrel_rgb detail(const cavern_light& k, const ombrel_bg_pixel& p, int e, int f) {
    const ombrel_image& im = ombrel_art_cavern_details;
    int cell = p.tile - 4;
    const uint8_t* t = ombrel_texel(im, im.width * (2 * (p.wx % 8) + 16 * (cell % 16) + e) / 256,
                                    im.height * (2 * (p.sy % 8) + 16 * (cell / 16) + f) / 160);
    if (!t) return {0, 0, 0};
    int lm = (3 * t[0] + 5 * t[1] + 2 * t[2]) / 10;
    int warm = int((int64_t(lm) * 4145022) >> 23), cool = int((int64_t(lm) * 1908026) >> 23);
    return {(warm + 66) * k.kd / 236, (cool + 16) * k.kd / 236, (cool + 27) * k.kd / 236};
}

// Modulates the colour already on the canvas instead of replacing it. The factor runs from 160 for
// a black texel to 245 for a white one, over 256, so the texture can only darken.
uint32_t sandstone_shade(uint32_t console, int cx, int cy) {
    const ombrel_image& im = ombrel_art_cavern_sandstone;
    const uint8_t* t = ombrel_texel(im, im.width * ombrel_fold(cx) / 256, im.height * ombrel_fold(cy) / 256);
    if (!t) return console;
    int k = (t[0] + t[1] + t[2]) / 9 + 160;
    ombrel_rgb c = ombrel_rgb_of(console);
    return ombrel_argb({c.r * k >> 8, c.g * k >> 8, c.b * k >> 8});
}

// Five reliefs stand side by side, each 32 x 32 units built from four tiles in column order: bit 1
// of n picks the column, bit 0 the row. Tile 115 gives n = 7, so q = 1, a = 1, b = 1, and the
// texel starts at u = 48, v = 16. Vertically the 32 units map to rows 109 to 572 of a 709-unit
// image height, skipping the margins.
ombrel_rgb relief(const ombrel_bg_pixel& p, int e, int f) {
    const ombrel_image& im = ombrel_art_guardian_reliefs;
    int n = p.tile - 108, q = n / 4, a = (n >> 1) & 1, b = n & 1;
    int u = 2 * (p.wx % 8) + 32 * q + 16 * a + e, v = 2 * (p.sy % 8) + 16 * b + f;
    const uint8_t* t = ombrel_texel(im, im.width * u / 160, im.height * ((v * 478) / 32 + 109) / 709);
    if (!t) return {0, 0, 0};
    return ombrel_scaled(ombrel_rgb_at(t), std::min(236, ombrel_entry_max(4 * p.palette + 1)), 236);
}

// The texel is used without a null test, so callers must pass tile 0, 1 or 2 and keep x and y
// within 0-127.
ombrel_rgb rib_texel(int tile, int x, int y, int kr) {
    const uint8_t* t = ombrel_frame_texel(ombrel_art_cavern_tiles, OMBREL_CAVERN_TILE, OMBREL_CAVERN_TILE, tile, x, y);
    return ombrel_scaled(ombrel_rgb_at(t), kr, 236);
}

// The brain texture at the pixel's world position.
ombrel_rgb brain(const ombrel_bg_pixel& p, int e, int f, int kr) {
    return rib_texel(1, (2 * (p.wx % 64) + e) % 128, (2 * (p.sy % 64) + f) % 128, kr);
}

// Tissue mixed with a rib colour: four parts colour (faded), one part
// tissue, then lifted; a channel that would pass its limit saturates.
ombrel_rgb rib_mix(ombrel_rgb t, ombrel_rgb c) {
    // With tissue 50 and rib 200 in red, the faded rib is 190, the mix (50 + 760) / 5 = 162, and
    // the lifted result 186. Each limit is 255 minus its lift, so a lifted value stays at 254 or
    // below.
    auto lift = [](int tv, int cv, int fade, int add, int below) {
        int v = (tv + (cv * fade / 100) * 4) / 5;
        return v < below ? v + add : 255;
    };
    return {lift(t.r, c.r, 95, 24, 231), lift(t.g, c.g, 90, 12, 243), lift(t.b, c.b, 95, 13, 242)};
}

// Wrapping to the 512 x 480 world lets the search in rib_reach step over an edge and continue on
// the opposite side.
bool is_rib(int wx, int sy) {
    ombrel_bg_pixel n = ombrel_bg_at(ombrel_mod(wx, 512), ombrel_mod(sy, 480));
    return n.palette == 1 && n.tile >= 64 && n.tile <= 107;
}

// The first distance 1-8 at which a neighbour along (dx, dy) either way
// is not rib; 9 when all are.
int rib_reach(const ombrel_bg_pixel& p, int dx, int dy) {
    for (int d = 1; d <= 8; d++)
        if (!is_rib(p.wx - d * dx, p.sy - d * dy) || !is_rib(p.wx + d * dx, p.sy + d * dy)) return d;
    return 9;
}

// Gives the rib's share over 256 from its horizontal and vertical distances to the edge. Along a
// straight edge it grows from 92 at distance 1 to 232 at distance 8, and is 256 at 9. Near a
// corner the squared distance from (4, 4) decides instead: (1, 1) gives q = 18 and weight 0, (1,
// 2) gives q = 13 and weight 140, while (1, 4) gives q = 9 and falls through to the edge rule.
int rib_weight(int dh, int dv) {
    int q = (4 - dh) * (4 - dh) + (4 - dv) * (4 - dv);
    if (dh < 5 && dv < 5 && q > 9 && q < 18) return 504 - 28 * q;
    if (dh < 5 && dv < 5 && q >= 18) return 0;
    int near = std::min(dh, dv);
    return near < 9 ? 20 * near + 72 : 256;
}

void draw_rib(const cavern_light& k, const ombrel_bg_pixel& p) {
    int tile = p.tile, weight = -1;
    // The neighbour search is costly and only the last blend below uses its weight, so tiles
    // 56-79, which return earlier, skip it and keep -1.
    if (tile < 56 || tile > 79) weight = rib_weight(rib_reach(p, 1, 0), rib_reach(p, 0, 1));
    ombrel_paint_quad(p, [&](int e, int f) {
        int cx = 2 * p.wx + e, cy = 2 * p.sy + f;
        ombrel_rgb t = tissue(k, cx, cy);
        // Bits 0 and 2 of the tile number place it in a column 32 console rows high, stretched to
        // 128 texture rows. Tile 69 has both set, so its row 3 is console row 27 and, with f = 1,
        // texture row 110.
        int r = (4 * ((p.sy % 8) + 8 * (tile & 1) + 16 * ((tile >> 2) & 1)) + 2 * f) % 128;
        if (tile >= 64 && tile <= 79) {
            int column = (64 * ((tile >> 1) & 1) + 8 * (p.wx % 8) + 4 * e) % 128;
            // Tiles 72-79 read the same texture and mask upside down, which gives the opposite end
            // of the rib without separate artwork.
            int row = tile <= 71 ? r : 127 - r;
            if (ombrel_art_cavern_ribs_mask[row * OMBREL_CAVERN_TILE + column])
                return ombrel_argb(rib_texel(0, column, row, k.kr));
            return ombrel_argb(rib_mix(t, brain(p, e, f, k.kr)));
        }
        if (tile >= 56 && tile <= 63) return ombrel_argb(rib_texel(2, (8 * (p.wx % 16) + 4 * e) % 128, r, k.kr));
        ombrel_rgb m = rib_mix(t, brain(p, e, f, k.kr));
        auto blend = [weight](int rib, int under) { return (rib * weight + under * (256 - weight)) >> 8; };
        return ombrel_argb({blend(m.r, t.r), blend(m.g, t.g), blend(m.b, t.b)});
    });
}

// Palette 1 is handled before the fingerprint test, so ribs and sandstone do not depend on it.
// Palette 0 becomes detail or tissue, and the other palettes can only show reliefs. The early
// return for tiles 0-3 also keeps the index into known from going negative.
void draw_cavern_pixel(const cavern_light& k, const uint8_t* known, const ombrel_bg_pixel& p) {
    int tile = p.tile;
    if (tile <= 3) return;
    bool listed = tile <= 159 && known[tile - 4];
    if (p.palette == 1) {
        // Ribs need the sandstone image as well, although they do not sample it: without it
        // palette 1 stays as the console drew it.
        if (!ombrel_loaded(ombrel_art_cavern_sandstone)) return;
        if (ombrel_loaded(ombrel_art_cavern_ribs_public)) return draw_rib(k, p);
        if (p.ci != 1 && p.ci != 2) return;
        return ombrel_paint_quad(p, [&](int e, int f) {
            int cx = 2 * p.x + e, cy = 2 * p.line + f;
            return sandstone_shade(ombrel_canvas_at(cx, cy), 2 * p.wx + e, 2 * p.sy + f);
        });
    }
    if (!listed) return;
    if (p.palette == 0) {
        // In tiles 4-15 only colour 1 is detail and the rest becomes tissue; in later tiles every
        // colour except 0 is detail.
        bool is_detail = tile < 16 ? p.ci == 1 : p.ci != 0;
        bool details = ombrel_loaded(ombrel_art_cavern_details);
        if (is_detail && !details) return;
        return ombrel_paint_quad(p, [&](int e, int f) {
            return ombrel_argb(is_detail ? detail(k, p, e, f) : tissue(k, 2 * p.wx + e, 2 * p.sy + f));
        });
    }
    if (!ombrel_loaded(ombrel_art_guardian_reliefs) || tile < 108 || tile > 127) return;
    ombrel_paint_quad(p, [&](int e, int f) { return ombrel_argb(relief(p, e, f)); });
}

// --- temple ---------------------------------------------------------------

struct temple_range {
    int first, last;
};
// Table order of the temple's tiles; the index runs on through the ranges.
constexpr temple_range TEMPLE_ORDER[] = {{28, 35}, {84, 91}, {4, 27},   {36, 59},
                                         {64, 79}, {96, 107}, {60, 63}, {108, 127}};

// Tile 84 is outside the first range, so the index moves on by its 8 tiles and the result is 8;
// tile 4 gives 16 in the same way. Tiles in no range give -1. The index both orders the
// fingerprint table and selects the case in temple_texel, so reordering TEMPLE_ORDER would break
// both.
int temple_index_of(int tile) {
    int index = 0;
    for (const temple_range& r : TEMPLE_ORDER) {
        if (tile >= r.first && tile <= r.last) return index + tile - r.first;
        index += r.last - r.first + 1;
    }
    return -1;
}

enum temple_image { JADE, STATUE, PANEL };

struct temple_source {
    int u, v;  // sx', sy'
    int s;     // numerator over the divisor
};

int temple_row_shade(int row) {
    if (row == 0) return 256;
    if (row <= 4) return 224;
    return row <= 6 ? 176 : 112;
}

// Places the tile within its picture and scales that place to the image size w x h. The result's s
// is m, the palette brightness, darkened in some cases by a factor over 256. Each branch covers an
// index range whose tiles share one layout, mostly with two tiles per column: the odd one lies 16
// units below the even one.
temple_source temple_texel(int index, const ombrel_bg_pixel& p, int e, int f, int w, int h, int m) {
    int t = p.tile, x8 = p.wx % 8, y8 = p.sy % 8;
    if (index < 8) {
        int u = 2 * x8 + 16 * ((index >> 1) & 1) + e, v = 2 * y8 + 16 * (index & 1) + f;
        int k = p.ci == 3 ? 135 : p.ci == 2 ? 220 : 256;
        // The tile group covers 32 x 32 units but shows only a crop of the jade image, starting at
        // 30 percent across and 28 percent down and spanning 18 by 16 percent.
        return {30 * w / 100 + 18 * w * u / 3200, 28 * h / 100 + h * v / 200, m * k >> 8};
    }
    if (index < 16) {
        int u = 2 * x8 + 16 * ((index >> 1) & 1) + 32 * ((index >> 2) & 1) + e, v = 2 * y8 + 16 * (index & 1) + f;
        return {w * u / 64, h * v / 32, m};
    }
    if (index < 64) {
        // The statue is 64 x 192 units in three bands of 64 rows. Tiles 4-27 fill the upper half
        // of each band and 36-59 the lower half, so tile 13 starts at row 80 and tile 45, at the
        // same column, at row 112.
        int t2 = t < 28 ? t + 32 : t, n = (t2 - 36) % 8, k = (t2 - 36) / 8;
        int u = 2 * x8 + 16 * (n / 2) + e, v = 64 * k + 32 * (t > 27) + 16 * (n % 2) + 2 * y8 + f;
        return {w * u / 64, h * v / 192, m};
    }
    if (index < 92) {
        // Tiles 64-79 form the upper 32 rows and 96-107 the lower. The first eight of each group
        // use columns 0 to 48; the later ones start again at 16, so tile 74 lands at column 32.
        int b = t < 96 ? t - 64 : t - 96, bi = t < 96 ? t + 32 : t;
        int column = bi < 104 ? ((bi - 96) * 8) & ~15 : (b & ~1) * 8 - 48;
        int u = 2 * x8 + column + e, v = 2 * y8 + 16 * (b % 2) + 32 * (t > 95) + f;
        return {w * u / 64, h * v / 64, m};
    }
    if (index < 96) {
        int u = 2 * x8 + 16 * ((t - 60) / 2) + 16 + e, v = 2 * y8 + 16 * ((t - 60) % 2) + f;
        return {w * u / 64, h * v / 32, m * temple_row_shade(y8) >> 8};
    }
    // Uses world position instead of the tile number, so the 64-unit pattern runs on across
    // neighbouring tiles.
    int x = (2 * p.wx + e) % 256, y = (2 * p.sy + f) % 256;
    int k = p.ci == 1 ? 208 : p.ci == 2 ? 150 : 240;
    return {w / 5 + (x % 64) * 3 * w / 320, 3 * h / 10 + (y % 64) * 7 * h / 1280, m * k >> 8};
}

// Panel artwork needs palette 0, jade and statue palette 1; a tile shown in another palette is
// left alone. Colour 0 is also left alone for the jade tiles and for those from index 96 on.
void draw_temple_pixel(const ombrel_bg_pixel& p) {
    int index = temple_index_of(p.tile);
    if (index < 0) return;
    temple_image kind = index < 8 ? JADE : (index >= 16 && index < 64) ? STATUE : PANEL;
    const ombrel_image& im =
        kind == JADE ? ombrel_art_temple_jade : kind == STATUE ? ombrel_art_temple_statue : ombrel_art_temple_panel;
    if (!ombrel_loaded(im) || p.palette != (kind == PANEL ? 0 : 1)) return;
    if ((index < 8 || index >= 96) && p.ci == 0) return;
    // Capping the palette brightness at the divisor keeps the artwork from being scaled above its
    // own colours.
    int divisor = kind == PANEL ? 236 : 216, m = std::min(ombrel_entry_max(4 * p.palette + 1), divisor);
    const size_t pixels = size_t(im.width) * size_t(im.height);
    for (int f = 0; f < 2; f++)
        for (int e = 0; e < 2; e++) {
            temple_source s = temple_texel(index, p, e, f, im.width, im.height, m);
            // Tiles 78 and 79 reach past the panel's right edge: the texel
            // index runs on into the next row, and stops at the image's end.
            size_t at = size_t(s.v) * size_t(im.width) + size_t(s.u);
            if (s.u < 0 || s.v < 0 || at >= pixels) continue;
            ombrel_canvas_at(2 * p.x + e, 2 * p.line + f) =
                ombrel_argb(ombrel_scaled(ombrel_rgb_at(im.rgba + at * 4), s.s, divisor));
        }
}

// --- bonus bricks -----------------------------------------------------------

// The graded colour of each palette entry at each of the four positional
// offsets; bright red-orange becomes brick red.
struct brick_colours {
    ombrel_rgb of[32][4];
};

// Grading is done once for 128 combinations here, so draw_brick_pixel only looks colours up.
brick_colours brick_palette() {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    brick_colours b;
    for (int e = 0; e < 32; e++)
        for (int q = 0; q < 4; q++) {
            ombrel_rgb c0 = ombrel_rgb_of(s.palette[e]);
            // A column of line 0 whose offset is q.
            int x = ombrel_mod(q - s.line_scroll_x[0] + s.line_scroll_y[0], 4);
            b.of[e][q] = c0.r > 150 && c0.g < 100 && c0.b < 100 ? ombrel_rgb{178, 75, 41}
                                                                 : ombrel_rgb_of(ombrel_grade_ground_color(s.palette[e], x, 0));
        }
    return b;
}

// The brick texture's shading factor at each world position of its
// 32 x 16 repeat; 256 (none) without the texture.
struct brick_shades {
    int k[16][32];
};

brick_shades brick_texture() {
    brick_shades b;
    const ombrel_image& im = ombrel_art_bonus_bricks;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            const uint8_t* t = ombrel_texel(im, im.width * x / 32, im.height * y / 64);
            // An average of 130 is neutral. A texel averaging 190 gives 276 and brightens the
            // brick; one averaging 100 gives 246 and darkens it.
            b.k[y][x] = t ? 256 + ((t[0] + t[1] + t[2]) / 3 - 130) / 3 : 256;
        }
    return b;
}

inline uint32_t shade(ombrel_rgb c, int factor) {
    auto ch = [factor](int v) { return uint32_t(std::min(255, v * factor >> 8)); };
    return 0xFF000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// Colour index 0 takes entry 0 whatever the palette, as the console shares one backdrop colour.
// The offset q must be computed as in brick_palette, or the lookup returns the grade of another
// column.
void draw_brick_pixel(const brick_colours& colours, const brick_shades& shades, const ombrel_bg_pixel& p) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    int q = (p.x + s.line_scroll_x[p.line] - s.line_scroll_y[p.line]) & 3;
    ombrel_rgb c = colours.of[p.ci ? 4 * p.palette + p.ci : 0][q];
    uint32_t* out = &ombrel_canvas_at(2 * p.x, 2 * p.line);
    // Dark colours are written flat, without texture or bevel.
    if (c.r + c.g + c.b < 106) {
        uint32_t plain = ombrel_argb(c);
        out[0] = out[1] = out[OMBREL_CANVAS_W] = out[OMBREL_CANVAS_W + 1] = plain;
        return;
    }
    int k = (p.tile & 0xFC) == 0x64 ? shades.k[p.sy % 16][p.wx % 32] : 256;
    uint32_t even = shade(c, k);
    // The block gets a small bevel, lit at the top left and dimmed at the bottom right: at k = 256
    // a channel of 200 becomes 203, 200, 200 and 196.
    out[0] = shade(c, k + 5);
    out[1] = even;
    out[OMBREL_CANVAS_W] = even;
    out[OMBREL_CANVAS_W + 1] = shade(c, k - 5);
}

}  // namespace

// The inverse of temple_index_of for 0-115; ombrel_draw_temple uses it to find the tile belonging
// to each fingerprint.
int ombrel_temple_tile(int index) {
    for (const temple_range& r : TEMPLE_ORDER) {
        if (index <= r.last - r.first) return r.first + index;
        index -= r.last - r.first + 1;
    }
    return -1;
}

void ombrel_draw_cavern(const uint32_t* prints) {
    if (!ombrel_loaded(ombrel_art_cavern_tissue)) return;
    uint8_t known[OMBREL_CAVERN_PRINTS];
    ombrel_known_tiles(prints, 4, OMBREL_CAVERN_PRINTS, known);
    // Tiles 4-15 must all match before anything is drawn. A later tile that does not match only
    // loses its own artwork, through known in draw_cavern_pixel.
    for (int i = 0; i < 12; i++)
        if (!known[i]) return;
    ombrel_rgb five = ombrel_rgb_of(ombrel_ppu_snapshot.palette[5]);
    cavern_light k = {std::min(126, ombrel_entry_max(2)), std::min(236, std::max(five.r, five.g)),
                      std::min(236, ombrel_entry_max(1))};
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) { draw_cavern_pixel(k, known, p); });
}

void ombrel_draw_temple(const uint32_t* prints) {
    if (!ombrel_loaded(ombrel_art_temple_jade) && !ombrel_loaded(ombrel_art_temple_panel) &&
        !ombrel_loaded(ombrel_art_temple_statue))
        return;
    // One mismatch leaves the whole stage unchanged, unlike the cavern's test per tile. The 256
    // selects the second pattern table, where the background's tiles are looked up.
    for (int i = 0; i < OMBREL_TEMPLE_PRINTS; i++)
        if (!ombrel_fingerprint_is(256 + ombrel_temple_tile(i), prints[i])) return;
    ombrel_each_bg_pixel(draw_temple_pixel);
}

void ombrel_draw_bonus_bricks() {
    if (cyc_fnv1a32(ombrel_ppu_snapshot.chr + 0x1000, 2048) != BONUS_PATTERN_PRINT) return;
    brick_colours colours = brick_palette();
    brick_shades shades = brick_texture();
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) { draw_brick_pixel(colours, shades, p); });
}
