/*
 * Draws the heroes' replacement artwork and the status text onto the double-size canvas, sharing
 * it with other sprites through ombrel_priority_map. For a hero, the scene and pose choose a
 * placement and a source sheet; each frame pixel is then sampled, recoloured for player and pose,
 * and written under the lowest sprite index the hero claimed. Status glyphs claim pixels under
 * their own sprite index, outline first and fill second. The special form can be repainted from
 * the console's sprite layer wherever its sprites still own the pixel.
 */
#include "hero_layer.h"

#include <cmath>

#include "canvas_text.h"
#include "picture_source.h"
#include "priority.h"

namespace {

constexpr int HERO_W = 80, HERO_H = 72;
constexpr int FULL_Y = OMBREL_CANVAS_H - 1;
constexpr int SPECIAL = 8;

// Ground artwork, variants 0-2: centre column and row, and the box kept.
struct ground_form {
    int xc, yc;
    ombrel_art_extent box;
};
constexpr ground_form GROUND_FORMS[3] = {
    {387, 670, {161, 76, 575, 670}}, {1080, 672, {781, 117, 1265, 672}}, {1878, 677, {1437, 66, 2064, 677}}};
constexpr ombrel_art_extent CUTOUT_BOXES[2] = {{87, 57, 769, 927}, {818, 351, 1490, 927}};
constexpr int CUTOUT_BOTTOM = 927;
constexpr int WALK_LEFT[3] = {121, 828, 1528};

// Flight poses 0-5: which of the four 18-row bands of the artwork are
// golden (bit 0 rows 0-17 ... bit 3 rows 54-71).
constexpr int FLIGHT_BANDS[6] = {0, 7, 7, 3, 5, 6};

struct pose_rows {
    int from, to;  // golden rows, inclusive
    bool inside;   // false: golden outside them
};
// Ground poses 3-7.
constexpr pose_rows GROUND_GOLD[5] = {{0, 71, true}, {0, 55, true}, {40, 55, false}, {24, 39, false}, {24, 71, true}};

// The multipliers divide by 3 and take two thirds in fixed point. White gives (251, 233, 182), so
// no channel can pass 255 and no clamp is needed.
ombrel_rgb golden(ombrel_rgb c) {
    int avg = ((c.r + c.g + c.b) * 21846) >> 16;
    return {((3 * avg) >> 2) + 60, ((3 * avg) >> 2) + 42, int((int64_t(avg) * 43692) >> 16) + 12};
}

ombrel_rgb golden_monochrome(ombrel_rgb c) {
    int avg = ((c.r + c.g + c.b) * 43691) >> 17;
    return {((3 * avg) >> 2) + 60, ((3 * avg) >> 2) + 48, int((int64_t(avg) * 43692) >> 16) + 20};
}

struct hero_source {
    const uint8_t* texel;
    int sx, sy;  // where in the sheet (ground sheet tint)
};

hero_source flight_source(const ombrel_match& h, int c, int r) {
    if (h.variant < 0 || h.variant > 2) return {nullptr, 0, 0};
    return {ombrel_frame_texel(ombrel_art_hero_frames, HERO_W, HERO_H, h.variant, c, r), c, r};
}

// Variants 0-2 come from the large sheet, 3-4 from the cutouts, 5-7 from the walk sheet and 8-9
// from the jump sheet; a null texel means nothing is drawn there. From variant 3 on the figure is
// 48 columns wide and 62 rows high, or 46 for variants 4 and 9. The flag mirrors by reversing the
// column.
hero_source ground_source(const ombrel_match& h, int c, int r) {
    int v = h.variant;
    if (v >= 0 && v <= 2) {
        const ground_form& g = GROUND_FORMS[v];
        int u = h.flag ? 79 - c : c;
        // For variant 0, unmirrored, column 60 and row 70 give sx = 34 + 387 = 421 and sy = 670 -
        // 8 = 662.
        int sx = int(std::trunc(8.6 * (u - 56))) + g.xc, sy = g.yc + int(std::trunc(8.6 * (r - 71)));
        if (sx < g.box.left || sx > g.box.right || sy < g.box.top || sy > g.box.bottom) return {nullptr, 0, 0};
        return {ombrel_texel(ombrel_art_ground, sx, sy), sx, sy};
    }
    int hv = (v == 4 || v == 9) ? 46 : 62;
    if (v < 3 || v > 9 || c > 47 || r >= hv) return {nullptr, 0, 0};
    int u = h.flag ? 47 - c : c;
    if (v <= 4) {
        const ombrel_art_extent& b = CUTOUT_BOXES[v - 3];
        return {ombrel_texel(ombrel_art_grounded_cutout, b.left + (b.right - b.left) * u / 48,
                             b.top + (CUTOUT_BOTTOM - b.top) * r / hv),
                0, 0};
    }
    if (v <= 7) return {ombrel_texel(ombrel_art_walk, u * 600 / 48 + WALK_LEFT[v - 5], r * 667 / 62 + 24), 0, 0};
    const ombrel_art_extent& e = ombrel_art_jump_cells[v - 8];
    // A jump cell with left beyond right is empty and draws nothing.
    if (e.left > e.right) return {nullptr, 0, 0};
    return {ombrel_texel(ombrel_art_jump, e.left + (e.right - e.left + 1) * u / 48, e.top + (e.bottom - e.top + 1) * r / hv),
            0, 0};
}

ombrel_rgb recolour(const ombrel_match& h, bool ground, const hero_source& s, int r, ombrel_rgb c) {
    // For players other than 0, clearly red pixels turn blue: (200, 40, 60) becomes (30, 100,
    // 200). This comes first, so the golden steps below work on the changed colour.
    if (h.player != 0 && c.r >= 71 && c.g < 70 && c.b >= 21 && 2 * c.g < c.r) c = {c.b / 2, c.r / 2, c.r};
    if (!ground) {
        if (h.pose >= 1 && h.pose <= 5 && (FLIGHT_BANDS[h.pose] >> (r / 18) & 1)) c = golden(c);
        return c;
    }
    bool sheet = h.variant >= 0 && h.variant <= 2;
    // This patch is given in sheet coordinates, which only variants 0-2 supply; the other sources
    // report 0, 0.
    if (h.pose == 1 && sheet && s.sy >= 151 && s.sy <= 234 && s.sx >= 338 && s.sx <= 436) c = golden(c);
    if (h.player == 2 && h.pose == SPECIAL)
        c = {((3 * c.r) >> 2) + 55, ((3 * c.g) >> 2) + 38, ((3 * c.b) >> 2) + 12};
    if (h.pose >= 3 && h.pose <= 7) {
        const pose_rows& g = GROUND_GOLD[h.pose - 3];
        // Comparing with inside turns the range round: pose 5 is golden in row 30 but not in row
        // 45, because its rows 40-55 are the exception.
        if ((r >= g.from && r <= g.to) == g.inside) c = golden_monochrome(c);
    }
    return c;
}

// The sheet holds three frames side by side, picked by the variant. Halving c and r samples a 32 x
// 32 grid, so each sample fills a 2 x 2 block.
void draw_phoenix(const ombrel_match& h, int prio) {
    const ombrel_image& im = ombrel_art_phoenix;
    int wc = im.width / 3;
    ombrel_draw_art(
        2 * h.x, 2 * h.y, 64, 64, FULL_Y, 192,
        [&](int c, int r, int, int) {
            return ombrel_art_from(ombrel_texel(im, wc * h.variant + ((c / 2) * wc) / 32, (im.height * (r / 2)) / 32),
                                   prio);
        },
        [](const ombrel_art_pixel& p, uint32_t) { return ombrel_copy(p); });
}

void draw_hero(const ombrel_match& h) {
    int prio = ombrel_lowest_claimed(h.claimed);
    bool ground = ombrel_scene_ground == 1;
    if (!ground && h.pose == SPECIAL && ombrel_loaded(ombrel_art_phoenix)) return draw_phoenix(h, prio);
    // The sheet figures are centred on column 56 of an 80-column frame, and mirroring moves that
    // to column 23. Adding 32 when the flag is set keeps the figure near 2 * h.x + 24 either way,
    // which is also the middle of the 48-column variants.
    int x0 = ground ? (h.variant <= 2 ? 2 * h.x - 32 + 32 * h.flag : 2 * h.x) : 2 * h.x - 8;
    int y0 = ground ? (h.variant <= 2 ? 2 * h.y - 8 : 2 * h.y) : 2 * h.y - 4;
    // The colour of a pixel is chosen right after its sample.
    hero_source source = {nullptr, 0, 0};
    int row = 0;
    ombrel_draw_art(
        x0, y0, HERO_W, HERO_H, FULL_Y, 128,
        [&](int c, int r, int, int) {
            source = ground ? ground_source(h, c, r) : flight_source(h, c, r);
            row = r;
            return ombrel_art_from(source.texel, prio);
        },
        [&](const ombrel_art_pixel& p, uint32_t) {
            return ombrel_argb(recolour(h, ground, source, row, {p.r, p.g, p.b}));
        });
}

// Status digits: the ui-font cell of a sprite tile ("0"-"9" for tiles
// 96-105, "P" for 106).
int glyph_of(int tile) { return tile == 106 ? 48 : tile - 80; }

// Every texel with alpha of at least 64 darkens the 3 x 3 block around it. This has to run before
// fill_glyph, since it also covers the glyph's body. The outline colour follows m and is (16, 18,
// 26) at 255.
void outline_glyph(int i, int x0, int y0, const uint8_t* cell, int m) {
    const ombrel_image& font = ombrel_art_ui_font;
    uint32_t outline = ombrel_argb({(m * 4113) >> 16, (m * 148050) >> 21, (m * 213850) >> 21});
    for (int gy = 0; gy < 16; gy++)
        for (int gx = 0; gx < 16; gx++) {
            const uint8_t* t = cell + (size_t(gy) * size_t(font.width) + size_t(gx)) * 4;
            if (t[3] < 64) continue;
            for (int oy = -1; oy <= 1; oy++)
                for (int ox = -1; ox <= 1; ox++) {
                    int cx = x0 + gx + ox, cy = y0 + gy + oy;
                    if (ombrel_claim_pixel(ombrel_priority_map, unsigned(i), cx, cy)) ombrel_canvas_at(cx, cy) = outline;
                }
        }
}

void fill_glyph(int i, int x0, int y0, const uint8_t* cell, int m) {
    const ombrel_image& font = ombrel_art_ui_font;
    for (int gy = 0; gy < 16; gy++)
        for (int gx = 0; gx < 16; gx++) {
            int a = cell[(size_t(gy) * size_t(font.width) + size_t(gx)) * 4 + 3], cx = x0 + gx, cy = y0 + gy;
            // Alpha is tested first, so transparent texels claim nothing in the priority map.
            if (a == 0 || !ombrel_claim_pixel(ombrel_priority_map, unsigned(i), cx, cy)) continue;
            ombrel_canvas_at(cx, cy) = ombrel_text_blend(ombrel_canvas_at(cx, cy), a, m);
        }
}

}  // namespace

void ombrel_draw_heroes() {
    // Runs from the last hero to the first, so where two write the same pixel the lower index is
    // written later.
    for (int n = ombrel_hero_count - 1; n >= 0; n--) draw_hero(ombrel_heroes[n]);
}

void ombrel_repaint_special_form() {
    const uint8_t* oam = ombrel_picture.oam();
    for (int i = 0; i < 64; i++) {
        int y = oam[4 * i], x = oam[4 * i + 3];
        if (!ombrel_special_claimed[i] || y > 238) continue;
        for (int line = y + 1; line <= std::min(y + 8, 239); line++)
            for (int px = x; px <= std::min(x + 7, 255); px++) {
                uint32_t colour = ombrel_sprite_layer[line * 256 + px];
                if (!colour) continue;
                for (int f = 0; f < 2; f++)
                    for (int e = 0; e < 2; e++) {
                        int cx = 2 * px + e, cy = 2 * line + f;
                        // Only pixels this sprite still owns are restored; those claimed under
                        // another index keep their colour.
                        if (ombrel_priority_map[cy * OMBREL_CANVAS_W + cx] == i) ombrel_canvas_at(cx, cy) = colour;
                    }
            }
    }
}

void ombrel_draw_status_text() {
    const ombrel_image& font = ombrel_art_ui_font;
    const uint8_t* oam = ombrel_picture.oam();
    for (int i = 0; i < 64; i++) {
        if (!ombrel_text_sprites[i]) continue;
        int y = oam[4 * i], tile = oam[4 * i + 1], p = oam[4 * i + 2] & 3, x = oam[4 * i + 3];
        int g = glyph_of(tile);
        // The glyph's whole cell must lie in the sheet.
        if (g < 0 || !ombrel_texel(font, (g % 16) * 16 + 15, (g / 16) * 16 + 15)) continue;
        const uint8_t* cell = ombrel_texel(font, (g % 16) * 16, (g / 16) * 16);
        // Entry 19 + 4 * p is the last colour of sprite palette p, so the text brightens and dims
        // with the console's own digits.
        int m = ombrel_entry_max(19 + 4 * p);
        outline_glyph(i, 2 * x, 2 * y + 2, cell, m);
        fill_glyph(i, 2 * x, 2 * y + 2, cell, m);
    }
}
