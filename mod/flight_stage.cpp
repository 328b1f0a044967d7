/*
 * Paints sandstone, water, islet, turret and gateway artwork over the flight stages' background, 2
 * by 2 canvas texels for a console pixel. Both draws check their artwork and fingerprints before
 * they touch the canvas. The stage draw then refills the static work area, from which the pixel
 * routine reads texture offsets and colour scales, and walks the pixels. The gateway draw looks
 * for its place in the nametables, tests it row by row and blends its frame in; its lowest lines
 * let through what the canvas already holds, so it belongs after the stage draw.
 */
#include "flight_stage.h"

#include "background.h"

namespace {

constexpr auto FLIGHT = ombrel_prints_with<OMBREL_FLIGHT_PRINTS>(
    {0x69995D4F, 0x8C135708, 0x3FF47F97, 0xBEF2C15F, 0x360779F5, 0x360779F5, 0x360779F5, 0x360779F5});
constexpr auto GATEWAY =
    ombrel_prints_with<OMBREL_GATEWAY_PRINTS>({0x3E248FC2, 0xCA951551}, {0x2FA28694, 0xF10840C5});

// The water advances one texel step about every 6 video frames across and
// every 24 down.
constexpr uint64_t WATER_ACROSS_CYCLES = 178686, WATER_DOWN_CYCLES = 714744;

// A texture addressed through the fold at every canvas-sized world
// position (2 wx + e, 2 sy + f): the byte offsets of its texel columns and
// rows, all inside the image.
struct folded_texture {
    const uint8_t* rgba;
    size_t column[1024];
    size_t row[960];
    // Works out all offsets once per draw, so that a texel costs two lookups and an addition. The
    // tables cover the doubled 512 by 480 world, and the water phase enters as a shift of the
    // start. Row offsets already include the image width and the 4 bytes of a texel.
    void set(const ombrel_image& im, int across, int down) {
        rgba = im.rgba;
        for (int z = 0; z < 1024; z++) column[z] = size_t(im.width * ombrel_fold(across + z) / 256) * 4;
        for (int z = 0; z < 960; z++) row[z] = size_t(im.height * ombrel_fold(down + z) / 256) * size_t(im.width) * 4;
    }
    const uint8_t* at(int z, int w) const { return rgba + row[w] + column[z]; }
};

// A component scale c * num / den for each palette entry's multiplier,
// built when an entry first needs it.
struct entry_scales {
    bool built[32];
    uint8_t of[32][256];
    template <class Multiplier>
    const uint8_t* get(int entry, Multiplier&& multiplier) {
        // A table is filled once and then reused whatever multiplier is passed, so every caller of
        // one entry_scales must use the same formula, and the flags must be cleared when the
        // palette may have changed.
        if (!built[entry]) {
            auto [num, den] = multiplier(ombrel_rgb_of(ombrel_ppu_snapshot.palette[entry]));
            for (int c = 0; c < 256; c++) of[entry][c] = uint8_t(std::min(255, c * num / den));
            built[entry] = true;
        }
        return of[entry];
    }
};

struct flight_work {
    int ks;
    folded_texture water, sandstone;
    entry_scales water_scale, sand_scale;
};
flight_work flight;  // static: its tables are large

struct fraction {
    int num, den;
};

bool water_colour(ombrel_rgb c) { return c.r <= 24 && c.g < 40 && c.b > 100; }

uint32_t scaled_texel(const uint8_t* t, const uint8_t* scale) {
    return 0xFF000000u | uint32_t(scale[t[0]]) << 16 | uint32_t(scale[t[1]]) << 8 | scale[t[2]];
}

// The islet and turret atlases share one layout: tile pairs side by side.
const uint8_t* atlas_texel(const uint8_t* frame, const ombrel_bg_pixel& p, int e, int f) {
    // Bit 1 of the tile number picks the right half and bit 0 the lower half of a 32 by 32 frame.
    // Tile 51 at pixel (3, 5) of its cell reads texel (6 + 16, 10 + 16) = (22, 26).
    return ombrel_frame_texel(frame, OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, 0,
                              2 * (p.wx % 8) + 16 * ((p.tile >> 1) & 1) + e, 2 * (p.sy % 8) + 16 * (p.tile & 1) + f);
}

void draw_flight_pixel(const uint8_t* known, const ombrel_bg_pixel& p) {
    int t = p.tile;
    if (t < 4 || !known[t - 4]) return;
    if (t >= 96 && t <= 159 && !ombrel_loaded(ombrel_art_flight_heads)) return;
    // Colour 0 is shared by the palettes: in palette 2 it reads entry 0, not entry 8.
    int entry = p.ci == 0 ? 0 : 4 * p.palette + p.ci;
    ombrel_rgb c = ombrel_rgb_of(ombrel_ppu_snapshot.palette[entry]);
    bool has_water = ombrel_loaded(ombrel_art_flight_water);
    bool as_water = water_colour(c);
    if (as_water && !has_water) return;
    bool islet = t >= 48 && t <= 51 && (p.palette == 1 || p.palette == 2) && ombrel_loaded(ombrel_art_flight_islet);
    // The palette tells the two atlases apart on tiles 48-51, which are turret in palette 3 but
    // islet in palettes 1 and 2. The two conditions never hold together.
    bool turret = ((t >= 48 && t <= 63 && p.palette == 3) || (t >= 52 && t <= 63 && p.palette == 2)) &&
                  ombrel_loaded(ombrel_art_flight_turret);
    // Water is scaled by the blue of the pixel's colour (of entry 7 for
    // islets and the heads' tiles), sandstone by its brightness.
    const uint8_t* water_scale = flight.water_scale.get((islet || t >= 96) ? 7 : entry, [](ombrel_rgb k) {
        // Blue is capped at 160, so water reaches at most 480 / 640, three quarters of the
        // artwork's brightness.
        return fraction{3 * std::min(160, k.b), 640};
    });
    const uint8_t* sand_scale = flight.sand_scale.get(entry, [](ombrel_rgb k) {
        int g = std::max(k.r, k.g);
        // The factor is (g * 176 / 236 + 64) / 256, times ks / 236. For g = 236 and ks = 236 that
        // is 240 * 236 / 60416 = 0.9375, so a component of 200 becomes 187. The added 64 keeps a
        // quarter of the brightness for a black entry while ks is at its full 236.
        return fraction{(std::min(176, int((int64_t(g) * 6255920) >> 23)) + 64) * flight.ks, 60416};
    });
    const uint8_t* frame = islet    ? ombrel_art_flight_islet_grid
                           : turret ? ombrel_art_flight_turret_frames + ombrel_frame_bytes(32, 32) * (t > 55)
                                    : nullptr;
    for (int f = 0; f < 2; f++)
        for (int e = 0; e < 2; e++) {
            uint32_t& out = ombrel_canvas_at(2 * p.x + e, 2 * p.line + f);
            if (!as_water && frame) {
                const uint8_t* texel = atlas_texel(frame, p, e, f);
                if (texel[3] >= 128) {
                    out = ombrel_argb(ombrel_rgb_at(texel));
                    continue;
                }
                as_water = islet;  // a transparent islet texel shows water
            }
            int z = 2 * p.wx + e, w = 2 * p.sy + f;
            if (as_water) {
                // An islet pixel can come here without the water artwork, because the early return
                // above covers water-coloured pixels only. The canvas texel then stays as it is,
                // and the water offsets, not set in that case, go unread.
                if (has_water) out = scaled_texel(flight.water.at(z, w), water_scale);
                continue;
            }
            out = scaled_texel(flight.sandstone.at(z, w), sand_scale);
        }
}

// --- gateway ----------------------------------------------------------------

constexpr int COLUMN_TILES[10] = {128, 129, 152, 153, 172, 173, 192, 193, 224, 225};
// One expected tile per gateway row. The first ten repeat COLUMN_TILES, and the last two are the
// left half of the marker, which therefore sits in rows 14 and 15.
constexpr int ROW_CHECKS[16] = {128, 129, 152, 153, 172, 173, 192, 193, 224, 225, 64, 65, 72, 73, 88, 89};
constexpr int MARKER[4] = {0x58, 0x5A, 0x59, 0x5B};  // top-left, top-right, bottom-left, bottom-right
struct tile_print {
    int tile;
    uint32_t print;
};
constexpr tile_print GATEWAY_GATE[] = {{88, 0xA97B8425}, {89, 0xCF9D38C4}, {90, 0x9C213A59},
                                       {91, 0xCDAC5B50}, {160, 0x49EF050E}, {164, 0x3A979D81}};

int nametable_tile(int n, int row, int column) {
    return ombrel_ppu_snapshot.nametables[n * 1024 + ombrel_mod(row, 30) * 32 + ombrel_mod(column, 32)];
}

// The gateway's tile column k sits in column c0 + 2 for its upper six
// rows and c0 below.
int column_of(int c0, int k) { return k < 6 ? c0 + 2 : c0; }

// Counts how many of the ten upper rows show both the expected tile and its right neighbour,
// numbered 2 higher. Rows and columns wrap inside nametable n.
int column_score(int n, int r0, int c0) {
    int score = 0;
    for (int k = 0; k < 10; k++) {
        int c = column_of(c0, k);
        score += nametable_tile(n, r0 + k, c) == COLUMN_TILES[k] &&
                 nametable_tile(n, r0 + k, c + 1) == COLUMN_TILES[k] + 2;
    }
    return score;
}

// Rows 14 and 15 have a second chance 14 columns further right: tiles 68 and 70 for row 14, 69 and
// 71 for row 15. They can thus hold while their left end shows something else.
bool row_holds(const ombrel_gateway_spot& g, int k) {
    int row = g.row + k;
    if (nametable_tile(g.nametable, row, column_of(g.column, k)) == ROW_CHECKS[k]) return true;
    return k >= 14 && nametable_tile(g.nametable, row, g.column + 14) == 54 + k &&
           nametable_tile(g.nametable, row, g.column + 15) == 56 + k;
}

// The top screen line of the gateway among three candidates: the one
// under which most holding rows end on lines 0-246.
int gateway_top(const ombrel_gateway_spot& g, const bool* holds) {
    int m = ombrel_mod(g.row + 14, 30);
    int t = 8 * m - 240 * ((8 * m + 128) / 240) - ombrel_mod(ombrel_ppu_snapshot.line_scroll_y[0], 240) - 112;
    int best = t, best_count = -1;
    for (int candidate : {t, t + 240, t + 480}) {
        int count = 0;
        for (int k = 0; k < 16; k++) {
            int bottom = candidate + 8 * k + 7;
            count += holds[k] && bottom >= 0 && bottom <= 246;
        }
        if (count > best_count) best = candidate, best_count = count;
    }
    return best;
}

}  // namespace

const uint32_t* const ombrel_flight_prints = FLIGHT.data();
const uint32_t* const ombrel_gateway_prints = GATEWAY.data();

ombrel_water_phase ombrel_water_phase_at(uint64_t cycles, bool moving) {
    if (!moving) return {0, 0};
    // Both phases wrap after 512 steps. At 1000000 cycles the water stands at 5 across and 1 down.
    return {int((cycles / WATER_ACROSS_CYCLES) & 511), int((cycles / WATER_DOWN_CYCLES) & 511)};
}

void ombrel_draw_flight_stage(const uint32_t* prints, ombrel_water_phase water) {
    if (!ombrel_loaded(ombrel_art_flight_sandstone)) return;
    uint8_t known[OMBREL_FLIGHT_PRINTS];
    ombrel_known_tiles(prints, 4, OMBREL_FLIGHT_PRINTS, known);
    // Tiles 4-7 must all be recognised before anything is painted; they are the test that these
    // are the flight graphics.
    for (int i = 0; i < 4; i++)
        if (!known[i]) return;
    // Must be set before the pixel walk, since the sandstone tables built during it take ks as a
    // factor.
    flight.ks = std::min(236, ombrel_entry_max(1));
    if (ombrel_loaded(ombrel_art_flight_water)) flight.water.set(ombrel_art_flight_water, water.across, water.down);
    flight.sandstone.set(ombrel_art_flight_sandstone, 0, 0);
    // The scales depend on the palette and on ks, so tables left from the previous draw would give
    // stale colours.
    std::fill(std::begin(flight.water_scale.built), std::end(flight.water_scale.built), false);
    std::fill(std::begin(flight.sand_scale.built), std::end(flight.sand_scale.built), false);
    uint8_t wanted[256] = {};
    for (int t = 4; t < 256; t++) wanted[t] = known[t - 4] && (t < 96 || t > 159 || ombrel_loaded(ombrel_art_flight_heads));
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) { draw_flight_pixel(known, p); }, wanted);
}

// Looks for the 2 by 2 marker first and keeps its first occurrence. A column of tiles then
// overrides it if enough rows agree, so the marker decides only when no column does.
ombrel_gateway_spot ombrel_find_gateway() {
    ombrel_gateway_spot spot = {false, 0, 0, 0};
    for (int n = 0; n < 2 && !spot.found; n++)
        for (int r = 0; r <= 28 && !spot.found; r++)
            for (int c = 0; c <= 30 && !spot.found; c++)
                if (nametable_tile(n, r, c) == MARKER[0] && nametable_tile(n, r, c + 1) == MARKER[1] &&
                    nametable_tile(n, r + 1, c) == MARKER[2] && nametable_tile(n, r + 1, c + 1) == MARKER[3])
                    spot = {true, n, ombrel_mod(r - 14, 30), c};
    // Starting at 1 means a column needs at least two agreeing rows to count. Among equal scores
    // the first one found stays.
    int best = 1;
    for (int n = 0; n < 2; n++)
        for (int row = 0; row < 30; row++)
            for (int column = 0; column < 32; column++)
                for (int k = 0; k < 10; k++) {
                    if (nametable_tile(n, row, column) != COLUMN_TILES[k]) continue;
                    // Inverts column_of: from a tile that could be row k, it steps back to the
                    // gateway's top row and left column, 2 columns less for the upper six rows.
                    int r0 = ombrel_mod(row - k, 30), c0 = ombrel_mod(k < 6 ? column - 2 : column, 32);
                    int score = column_score(n, r0, c0);
                    if (score > best) best = score, spot = {true, n, r0, c0};
                }
    return spot;
}

void ombrel_draw_gateway(const uint32_t* prints) {
    if (!ombrel_loaded(ombrel_art_flight_gateway)) return;
    for (const tile_print& g : GATEWAY_GATE)
        if (!ombrel_fingerprint_is(256 + g.tile, g.print)) return;
    uint8_t known[OMBREL_GATEWAY_PRINTS];
    ombrel_known_tiles(prints, 64, OMBREL_GATEWAY_PRINTS, known);
    ombrel_gateway_spot g = ombrel_find_gateway();
    bool holds[16] = {};
    for (int k = 0; k < 16 && g.found; k++) holds[k] = row_holds(g, k);
    int top = g.found ? gateway_top(g, holds) : 0;
    // Adding 208 modulo 256 is the same as going 48 pixels left, since the artwork starts six
    // tiles before g.column. For column 10 the result is 288 mod 256 = 32, which is 80 - 48.
    int x0 = ombrel_mod(8 * g.column + 208, 256), y0 = ombrel_mod(8 * g.row, 240);
    int door = nametable_tile(g.nametable, g.row + 8, g.column + 4);
    const uint8_t* frame = ombrel_art_flight_gateway_frames +
                           ombrel_frame_bytes(OMBREL_GATEWAY_FRAME_W, OMBREL_GATEWAY_FRAME_H) * (door == 0 || door == 2);
    int kg = std::min(236, ombrel_entries_max(1, 15));
    bool sandstone = ombrel_loaded(ombrel_art_flight_sandstone);
    const ombrel_image& ss = ombrel_art_flight_sandstone;
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) {
        int xr = ombrel_mod(p.wx % 256 - x0, 256), yr = ombrel_mod(p.sy % 240 - y0, 240);
        // World positions repeat when the screen wraps, so the line window from gateway_top limits
        // drawing to the chosen placing. A row whose tiles do not hold is left out, and its pixels
        // go on to the sandstone test.
        bool gate = g.found && p.wx / 256 == g.nametable && xr <= 223 && yr <= 127 && p.line >= top &&
                    p.line < top + 128 && holds[yr / 8];
        if (gate) {
            uint32_t floor = ombrel_ppu_snapshot.palette[0];
            return ombrel_paint_quad(p, [&](int e, int f) {
                // The first 124 lines blend over the plain backdrop colour, which hides the
                // console's gateway tiles. The last four blend over the canvas, so the lower edge
                // merges with what is drawn there.
                uint32_t under = yr < 124 ? floor : ombrel_canvas_at(2 * p.x + e, 2 * p.line + f);
                const uint8_t* t = ombrel_frame_texel(frame, OMBREL_GATEWAY_FRAME_W, OMBREL_GATEWAY_FRAME_H, 0,
                                                      2 * xr + e, ((2 * yr + f) * 320) / 256);
                ombrel_rgb b = ombrel_rgb_of(under);
                int a = t[3];
                // Only the artwork is dimmed by kg, not the base. With a = 255, kg = 118 and src =
                // 200 the result is 100.
                auto mix = [&](int base, int src) { return (base * (255 - a) + kg * a * src / 236) / 255; };
                return ombrel_argb({mix(b.r, t[0]), mix(b.g, t[1]), mix(b.b, t[2])});
            });
        }
        if (!sandstone || p.ci == 0 || p.tile < 64 || p.tile > 127 || !known[p.tile - 64]) return;
        // The pixel's colour number keeps the relief of the tile as three shades. At kg = 236, a
        // component of 200 in colour 2 becomes 200 * 192 / 256 = 150.
        int k = p.ci == 1 ? 144 : p.ci == 2 ? 192 : 224;
        ombrel_paint_quad(p, [&](int e, int f) {
            const uint8_t* t =
                ombrel_texel(ss, ss.width * ((2 * p.wx + e) % 256) / 256, ss.height * ((2 * p.sy + f) % 256) / 256);
            if (!t) return ombrel_canvas_at(2 * p.x + e, 2 * p.line + f);
            auto shade = [&](int v) { return (v * kg * k / 236) >> 8; };
            return ombrel_argb({shade(t[0]), shade(t[1]), shade(t[2])});
        });
    });
}
