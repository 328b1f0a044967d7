/*
 * Paints replacement artwork over the background tiles of one arena scene. ombrel_draw_arena first
 * checks that the brick artwork is loaded and that four tiles have the expected fingerprints, then
 * fills an arena_state for this call and passes each background pixel to draw_arena_pixel. There
 * the tile and palette choose the layers: brick base, then a brick tile, then the guardian frame,
 * each taking the colour below it and returning that colour where it has no texel.
 */
#include "late_stages.h"

#include "background.h"

namespace {

constexpr auto LATE_GUARDIAN = ombrel_prints_with<OMBREL_LATE_GUARDIAN_PRINTS>({});
constexpr auto BRICKS = ombrel_prints_with<OMBREL_BRICK_PRINTS>({});

constexpr uint32_t ARENA_GATE[4] = {0xF3E8CDE0, 0x47A942B0, 0x97F4F0BA, 0x118B278A};  // tiles 128-131
constexpr uint64_t LATE_GUARDIAN_FRAME_CYCLES = 2144232;  // about 72 video frames

struct arena_state {
    uint8_t guardian[OMBREL_LATE_GUARDIAN_PRINTS], bricks[OMBREL_BRICK_PRINTS];
    bool guardian_art;
    const uint8_t* oam;
    int animated_frame;
};

ombrel_rgb brick_base(const ombrel_bg_pixel& p, int e, int f) {
    const ombrel_image& im = ombrel_art_arena_bricks;
    // The texture repeats every 64 background pixels whatever the image's size. With wx 70 and e
    // 1, 141 % 128 is 13, so a 256-wide image is read at column 26.
    const uint8_t* t = ombrel_texel(im, im.width * ((2 * p.wx + e) % 128) / 128, im.height * ((2 * p.sy + f) % 128) / 128);
    return t ? ombrel_rgb_at(t) : ombrel_rgb{0, 0, 0};
}

ombrel_rgb brick_tile(const ombrel_bg_pixel& p, int e, int f, ombrel_rgb base) {
    int t = p.tile;
    if (t >= 132 && t <= 147 && ombrel_loaded(ombrel_art_arena_pilaster)) {
        const ombrel_image& im = ombrel_art_arena_pilaster;
        // Bit 1 of the tile picks the column, bit 0 the row, and tiles below 140 the lower half of
        // a 32x64 layout. Tile 133 starts at (0, 48), tile 142 at (16, 0).
        int u = 16 * ((t >> 1) & 1) + 2 * (p.wx % 8) + e, v = 16 * (t & 1) + 2 * (p.sy % 8) + 32 * (t < 140) + f;
        const uint8_t* texel = ombrel_texel(im, im.width * u / 32, im.height * v / 64);
        return texel ? ombrel_rgb_at(texel) : base;
    }
    if (t >= 152 && t <= 159) return {base.r * 3 >> 2, base.g * 3 >> 2, base.b * 3 >> 2};
    const ombrel_image& im = ombrel_art_flight_sandstone;
    const uint8_t* texel =
        ombrel_texel(im, im.width * ((2 * p.wx + e) % 256) / 256, im.height * ((2 * p.sy + f) % 256) / 256);
    constexpr int SHADE[4] = {40, 245, 190, 120};
    int k = SHADE[p.ci];
    return texel ? ombrel_rgb{texel[0] * k >> 8, texel[1] * k >> 8, texel[2] * k >> 8} : base;
}

// A late-guardian sprite (tiles 55-60, palette 3) near the frame position
// (u, v) of the pixel at (x, line).
bool guardian_sprite_near(const uint8_t* oam, int x, int line, int u, int v) {
    for (int i = 0; i < 64; i++) {
        const uint8_t* s = oam + 4 * i;
        int y = s[0], tile = s[1], sx = s[3];
        if (y > 238 || tile < 55 || tile > 60 || (s[2] & 3) != 3) continue;
        // x - u / 2 is the frame's left edge on screen. With x 100 and u 40 the edge is 80, so
        // sprites at 92 to 115 count.
        if (x + 12 - u / 2 <= sx && sx < x + 36 - u / 2 && line + 11 - v / 2 <= y && y < line + 35 - v / 2) return true;
    }
    return false;
}

// The guardian frame blended over the base colour.
ombrel_rgb late_guardian(const arena_state& a, const ombrel_bg_pixel& p, int e, int f, ombrel_rgb base) {
    // Three tile groups fill three 32-row bands of the frame, in column pairs: tile 231 is 3 past
    // 228, so it starts at (16, 16). The % 12 makes tiles 204-215 repeat 192-203.
    int t = p.tile, b = t >= 228 ? 228 : t >= 216 ? 216 : 192, band = t >= 228 ? 0 : t >= 216 ? 32 : 64;
    int u = 16 * (((t - b) % 12) / 2) + 2 * (p.wx % 8) + e;
    int v = band + 16 * ((t - b) % 2) + 2 * (p.sy % 8) + f;
    int frame = 0;
    // Only pixels near a matching sprite follow the animation. Elsewhere frame 0 stands, and its
    // top middle block is left as plain brick.
    if (guardian_sprite_near(a.oam, p.x, p.line, u, v)) frame = a.animated_frame;
    else if (u >= 32 && u < 64 && v < 32) return base;
    const uint8_t* s = ombrel_frame_texel(ombrel_art_late_guardian_frames, OMBREL_LATE_GUARDIAN_FRAME,
                                          OMBREL_LATE_GUARDIAN_FRAME, frame, u, v);
    if (!s) return base;
    int al = s[3];
    auto mix = [al](int src, int under) { return (src * al + under * (255 - al)) / 255; };
    return {mix(s[0], base.r), mix(s[1], base.g), mix(s[2], base.b)};
}

void draw_arena_pixel(const arena_state& a, const ombrel_bg_pixel& p, int kg) {
    int t = p.tile;
    // Tiles 192-199 lie in both ranges, so the palette decides. The range test must come first
    // because it guards the array index.
    bool brick = t >= 132 && t <= 199 && p.palette == 0 && a.bricks[t - 132];
    bool guardian = t >= 192 && t <= 239 && p.palette == 1 && a.guardian_art && a.guardian[t - 192];
    if (!(t >= 128 && t <= 131) && !brick && !guardian) return;
    ombrel_paint_quad(p, [&](int e, int f) {
        ombrel_rgb c = brick_base(p, e, f);
        if (brick) c = brick_tile(p, e, f, c);
        if (guardian) c = late_guardian(a, p, e, f, c);
        return ombrel_argb(ombrel_scaled(c, kg, 236));
    });
}

}  // namespace

const ombrel_arena_tables ombrel_arena_prints = {LATE_GUARDIAN.data(), BRICKS.data()};

void ombrel_draw_arena(const ombrel_arena_tables& prints, const uint8_t* oam, uint64_t cycles) {
    if (!ombrel_loaded(ombrel_art_arena_bricks)) return;
    for (int i = 0; i < 4; i++)
        if (!ombrel_fingerprint_is(256 + 128 + i, ARENA_GATE[i])) return;
    arena_state a;
    ombrel_known_tiles(prints.late_guardian, 192, OMBREL_LATE_GUARDIAN_PRINTS, a.guardian);
    ombrel_known_tiles(prints.bricks, 132, OMBREL_BRICK_PRINTS, a.bricks);
    a.guardian_art = ombrel_loaded(ombrel_art_late_guardian);
    a.oam = oam;
    a.animated_frame = int((cycles / LATE_GUARDIAN_FRAME_CYCLES) & 1);
    int kg = std::min(236, ombrel_entries_max(1, 15));
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) { draw_arena_pixel(a, p, kg); });
}
