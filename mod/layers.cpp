/*
 * Draws the recognised objects onto a canvas with two pixels per picture pixel in each direction.
 * A layer goes through its list and gives ombrel_draw_art a rectangle, a sampler that turns a
 * position in it into an artwork pixel with a sprite index as priority, and a colour rule. Nothing
 * is matched here, so the finders must have filled the lists and ombrel_claimed beforehand;
 * ombrel_draw_layers turns those claims into the priority map before the first layer. Heroes, the
 * special form and the status text are called in at fixed places of the sequence.
 */
#include "layers.h"

#include <cmath>

#include "hero_layer.h"
#include "picture_source.h"
#include "priority.h"

namespace {

constexpr int CLIP_Y = 415;  // picture lines 208-239 stay free of most artwork
constexpr int FULL_Y = OMBREL_CANVAS_H - 1;
constexpr int OPAQUE = 128, SOLID = 192, ANY = 1;

// --- colour rules -------------------------------------------------------------

ombrel_rgb rgb(const ombrel_art_pixel& p) { return {p.r, p.g, p.b}; }
// A colour rule gets the art pixel and the colour already on the canvas. copy ignores the second,
// so the artwork replaces what was there; blend mixes the two by the art's alpha.
auto copy = [](const ombrel_art_pixel& p, uint32_t) { return ombrel_copy(p); };
auto blend = [](const ombrel_art_pixel& p, uint32_t dst) { return ombrel_blend(rgb(p), p.a, dst); };
// The palette is fixed for the whole rectangle. Layers whose palette changes from sprite to sprite
// use a rule of their own instead.
auto tint(int palette) {
    return [palette](const ombrel_art_pixel& p, uint32_t) { return ombrel_argb(ombrel_palette_tint(rgb(p), palette)); };
}
auto scale_by(int entry) {
    return [entry](const ombrel_art_pixel& p, uint32_t) { return ombrel_argb(ombrel_palette_scale(rgb(p), entry)); };
}

// --- sources ------------------------------------------------------------------

const uint8_t* at(const ombrel_image& im, int x, int y) { return ombrel_texel(im, x, y); }

// Inclusive-extent sampling: pixel (c, r) of a w x h rectangle stretched
// over the extent.
const uint8_t* in_extent(const ombrel_image& im, const ombrel_art_extent& e, int c, int r, int w, int h) {
    if (e.left > e.right || e.top > e.bottom) return nullptr;
    // The + 1 counts the last column as part of the extent: columns 10-19 over a width of 5 give
    // 10, 12, 14, 16 and 18. Multiplying before dividing keeps the steps even, and c below w
    // cannot pass the right edge.
    return at(im, e.left + (e.right - e.left + 1) * c / w, e.top + (e.bottom - e.top + 1) * r / h);
}

// Origin-and-size sampling (boxes L,W,T,H).
const uint8_t* in_box(const ombrel_image& im, const ombrel_art_box& b, int c, int r, int w, int h) {
    // No + 1 here, because a box already holds a size instead of a last column.
    return at(im, b.x + b.width * c / w, b.y + b.height * r / h);
}

const uint8_t* oam() { return ombrel_picture.oam(); }

// The first claimed sprite of the record (OAM order) whose cell covers
// canvas pixel (cx, cy); -1 when none.
int covering_sprite(const uint8_t* claimed, int cx, int cy) {
    const uint8_t* o = oam();
    for (int i = 0; i < 64; i++) {
        int y = o[4 * i], x = o[4 * i + 3];
        if (claimed[i] && x <= cx / 2 && cx / 2 < x + 8 && y < cy / 2 && cy / 2 < y + 9) return i;
    }
    return -1;
}

// --- layers 1 and 2: the mechanical boss's cannons and glows --------------------

int boss_brightness() { return std::min(236, ombrel_entries_max(0, 31)); }

void boss_cannons(int b) {
    bool mechanical = ombrel_loaded(ombrel_art_mechanical_boss);
    const ombrel_image& m = ombrel_art_mechanical_boss;
    for (int n = 0; n < ombrel_boss_cannon_count; n++) {
        const ombrel_match& rec = ombrel_boss_cannons[n];
        // The finder stored the side here, 64 for a large cannon and 32 for a small one.
        int s = rec.player;
        // Once the mechanical boss's sheet is loaded, small cannons are left out and large ones
        // are cut from that sheet. The cannon art must be loaded in both cases.
        if (s <= 0 || (s == 32 && mechanical) || !ombrel_loaded(ombrel_art_boss_cannon)) continue;
        int prio = ombrel_lowest_claimed(rec.claimed);
        const uint8_t* frames = s == 64 ? ombrel_art_boss_cannon_frames64 : ombrel_art_boss_cannon_frames32;
        int side = s == 64 ? OMBREL_CANNON_FRAME : OMBREL_SMALL_FRAME;
        ombrel_draw_art(
            2 * rec.x, 2 * rec.y, s, s, CLIP_Y, SOLID,
            [&](int c, int r, int, int) {
                // The region is given for a sheet of 1024 x 1536 and scaled to the real size. For
                // s = 64 and c = 32 the column is 132 + 225 = 357, which is 714 on a sheet 2048
                // wide.
                if (mechanical)
                    return ombrel_art_from(
                        at(m, ((c * 265) / s + 225) * m.width / 1024, ((r * 260) / s + 650) * m.height / 1536), prio);
                if (rec.variant < 0 || rec.variant > 1) return OMBREL_ART_SKIP;
                return ombrel_art_from(ombrel_frame_texel(frames, side, side, rec.variant, c, r), prio);
            },
            [b](const ombrel_art_pixel& p, uint32_t dst) {
                // The colour is dimmed before it is mixed, so a dark cannon still covers the
                // background as strongly as a bright one.
                return ombrel_blend(ombrel_scaled(rgb(p), b, 236), p.a, dst);
            });
    }
}

void boss_glows(int b) {
    for (int n = 0; n < ombrel_boss_glow_count; n++) {
        const ombrel_match& rec = ombrel_boss_glows[n];
        int prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(
            2 * rec.x, 2 * rec.y, 16, 16, CLIP_Y, 0,
            [&](int c, int r, int, int) {
                // Distances are doubled so that the centre, at 7.5, stays in whole numbers; 225 is
                // then the square of a radius of 7.5 pixels.
                int dx = 2 * c - 15, dy = 2 * r - 15, d = dx * dx + dy * dy;
                if (d > 225) return OMBREL_ART_SKIP;
                // Full alpha inside, then a linear fall that reaches 0 at d = 225. Pixel (14, 4)
                // has dx = 13 and dy = -7, so d = 218 and alpha is 1785 / 65 = 27.
                int a = d < 161 ? 255 : (57375 - 255 * d) / 65;
                // A pale core inside d = 45, then two violet rings that differ in green alone.
                int red = d < 45 ? 255 : 195, green = d < 45 ? 230 : d < 110 ? 90 : 35;
                return ombrel_art_pixel{false, prio, uint8_t(red * b / 236), uint8_t(green * b / 236),
                                        uint8_t(b * 255 / 236), uint8_t(a)};
            },
            blend);
    }
}

// --- layer 3: dragon bosses -------------------------------------------------------

void dragon_bosses() {
    if (!ombrel_loaded(ombrel_art_dragon_boss)) return;
    for (int n = 0; n < ombrel_dragon_boss_count; n++) {
        const ombrel_match& rec = ombrel_dragon_bosses[n];
        int prio = ombrel_lowest_claimed(rec.claimed);
        if (rec.variant < 0 || rec.variant > 2) continue;
        // The frame begins 32 canvas pixels, or 16 picture pixels, left of the record's own
        // corner.
        ombrel_draw_art(
            2 * rec.x - 32, 2 * rec.y, OMBREL_DRAGON_FRAME_W, OMBREL_DRAGON_FRAME_H, FULL_Y, ANY,
            [&](int c, int r, int, int) {
                return ombrel_art_from(ombrel_frame_texel(ombrel_art_dragon_boss_frames, OMBREL_DRAGON_FRAME_W,
                                                          OMBREL_DRAGON_FRAME_H, rec.variant, c, r),
                                       prio);
            },
            blend);
    }
}

// --- layers 4-6: bursts, serpents, spring jumpers -----------------------------------

constexpr ombrel_art_extent BURST_BOXES[7] = {{21, 282, 189, 448},   {224, 192, 560, 540},   {593, 180, 945, 548},
                                              {966, 186, 1278, 540}, {1296, 185, 1681, 546}, {1739, 277, 1936, 463},
                                              {2000, 304, 2151, 441}};
// Variants 4 and 5 borrow the boxes of 2 and 3 and differ from them by their turn.
constexpr int BURST_BOX_OF[9] = {0, 1, 2, 3, 2, 3, 4, 5, 6};

void bursts() {
    for (int n = 0; n < ombrel_burst_count; n++) {
        const ombrel_match& rec = ombrel_bursts[n];
        int v = rec.variant;
        if (v < 0 || v > 8) continue;
        // Variants 1-6 span two cells each way and the others one. The turned variants are all
        // among the large ones, which is why the turn can count from 31.
        int s = v >= 1 && v <= 6 ? 32 : 16, prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_extent& b = BURST_BOXES[BURST_BOX_OF[v]];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, s, s, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            // Variants 3-5 are turned: a quarter, a half, three quarters.
            int u = v == 3 ? 31 - r : v == 4 ? 31 - c : v == 5 ? r : c;
            // For variant 3 the top-left pixel takes the art's top-right corner (31, 0), and the
            // top-right pixel takes the bottom-right corner (31, 31).
            int w = v == 3 ? c : v == 4 ? 31 - r : v == 5 ? 31 - c : r;
            return ombrel_art_from(at(ombrel_art_burst, b.left + (b.right - b.left) * u / s,
                                      b.top + (b.bottom - b.top) * w / s), prio);
        }, copy);
    }
}

constexpr ombrel_art_extent SERPENT_BOXES[3] = {{42, 65, 948, 569}, {1039, 113, 1552, 611}, {1644, 121, 2123, 610}};

void serpents() {
    for (int n = 0; n < ombrel_serpent_count; n++) {
        const ombrel_match& rec = ombrel_serpents[n];
        if (rec.variant < 0 || rec.variant > 2) continue;
        // Variant 0 is three cells wide and the others two, at 16 canvas pixels a cell.
        int w = rec.variant == 0 ? 48 : 32, prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_extent& b = SERPENT_BOXES[rec.variant];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, w, 32, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            return ombrel_art_from(
                at(ombrel_art_serpent, b.left + c * (b.right - b.left) / w, b.top + (b.bottom - b.top) * r / 32), prio);
        }, copy);
    }
}

void spring_jumpers() {
    for (int n = 0; n < ombrel_spring_jumper_count; n++) {
        const ombrel_match& rec = ombrel_spring_jumpers[n];
        if (rec.variant < 0 || rec.variant > 2) continue;
        // 32, 48 or 64 canvas lines, for the two, three or four rows that the finder matched.
        int h = 16 * rec.variant + 32, prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_extent& e = ombrel_art_spring_jumper_cells[rec.variant];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, h, CLIP_Y, SOLID, [&](int c, int r, int, int) {
            // The flag marks a group found upside down, so the art is read from its last line
            // upwards.
            return ombrel_art_from(in_extent(ombrel_art_spring_jumper, e, c, rec.flag ? h - 1 - r : r, 32, h), prio);
        }, copy);
    }
}

// --- layers 7-9: chamber eyes, turrets, flight flashes ---------------------------------

void chamber_eyes() {
    for (int n = 0; n < ombrel_chamber_eyes_count; n++) {
        const ombrel_match& rec = ombrel_chamber_eyes_list[n];
        if (rec.variant < 0 || rec.variant > 4) continue;
        // The boxes come from ombrel_compute_eye_boxes, which must have run on the patterns in
        // use.
        const ombrel_eye_box& box = ombrel_chamber_eye_boxes[rec.variant];
        int w = 2 * (box.right - box.left) + 2, h = 2 * (box.bottom - box.top) + 2;
        // A form without an opaque pixel leaves its box inverted at 15, 15, 1, 1, which gives a
        // width of 2 * (1 - 15) + 2 = -26 and is not drawn.
        if (w <= 0 || h <= 0) continue;
        int prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_extent& e = ombrel_art_chamber_eyes_cells[rec.variant];
        ombrel_draw_art(2 * (rec.x + box.left), 2 * (rec.y + box.top), w, h, CLIP_Y, OPAQUE,
                        [&](int c, int r, int, int) {
                            return ombrel_art_from(in_extent(ombrel_art_chamber_eyes, e, c, r, w, h), prio);
                        },
                        tint(0));
    }
}

void turrets() {
    for (int n = 0; n < ombrel_turret_count; n++) {
        const ombrel_match& rec = ombrel_turrets[n];
        if (rec.variant < 0 || rec.variant > 1) continue;
        int h = rec.variant == 0 ? 22 : 24;
        const ombrel_art_extent& e = ombrel_art_turret_cells[rec.variant];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 48, h, CLIP_Y, OPAQUE, [&](int c, int r, int cx, int cy) {
            // Priority is taken from the sprite under the pixel instead of the record's lowest, so
            // parts of one turret can rank differently. Pixels without a claimed sprite beneath
            // them stay empty.
            int i = covering_sprite(rec.claimed, cx, cy);
            return i < 0 ? OMBREL_ART_SKIP : ombrel_art_from(in_extent(ombrel_art_turret, e, c, r, 48, h), i);
        }, copy);
    }
}

void flight_flashes() {
    const ombrel_art_extent& e = ombrel_art_flash_extent;
    for (int n = 0; n < ombrel_flight_flash_count; n++) {
        const ombrel_match& rec = ombrel_flight_flashes[n];
        // variant holds the number of 8-line rows.
        int rows = rec.variant;
        if (rows <= 0) continue;
        int lowest = ombrel_lowest_claimed(rec.claimed);
        // Per canvas row: the first claimed sprite on that line gives the
        // priority and the palette.
        int palette = 0;
        // 4 + 8 + 4 canvas pixels: the art fills the middle half of the cell's width.
        ombrel_draw_art(
            2 * rec.x + 4, 2 * rec.y, 8, 16 * rows, CLIP_Y, OPAQUE,
            [&](int c, int r, int, int cy) {
                int prio = lowest;
                // Reset for each pixel, so that a line without a sprite does not inherit the
                // palette of the one before.
                palette = 0;
                const uint8_t* o = oam();
                for (int i = 0; i < 64; i++)
                    if (rec.claimed[i] && o[4 * i] < cy / 2 && cy / 2 < o[4 * i] + 9) {
                        // The colour rule below reads this palette, so it relies on the sampler
                        // having run for the same pixel first.
                        prio = i, palette = o[4 * i + 2] & 3;
                        break;
                    }
                // r % 16 starts the art again in each row instead of stretching it over the whole
                // height.
                return ombrel_art_from(in_extent(ombrel_art_flash, e, c, r % 16, 8, 16), prio);
            },
            [&](const ombrel_art_pixel& p, uint32_t) { return ombrel_argb(ombrel_palette_tint(rgb(p), palette)); });
    }
}

// --- layers 10-14: halos, swirls, flashes, orbs ---------------------------------------

void death_halos() {
    for (int n = 0; n < ombrel_death_halo_count; n++) {
        const ombrel_match& rec = ombrel_death_halos[n];
        int prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, 16, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            return ombrel_art_from(in_extent(ombrel_art_death_halo, ombrel_art_death_halo_extent, c, r, 32, 16), prio);
        }, scale_by(27));
    }
}

bool sprite_on_cell(const uint8_t* claimed, int x, int top) {
    const uint8_t* o = oam();
    // Asks for a sprite exactly on this cell, not just one that covers it. top is a picture line,
    // hence the + 1 on OAM Y.
    for (int i = 0; i < 64; i++)
        if (claimed[i] && o[4 * i + 3] == x && o[4 * i] + 1 == top) return true;
    return false;
}

void swirls() {
    for (int n = 0; n < ombrel_swirl_count; n++) {
        const ombrel_match& rec = ombrel_swirls[n];
        if (rec.variant < 0) continue;
        // Sides of 16, 32 and 48. Variant 3 has the size and the art of variant 2 and is turned
        // below.
        int q = std::min(rec.variant, 2), s = 16 * q + 16, prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_extent& e = ombrel_art_swirl_cells[q];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, s, s, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            // One cell is 16 canvas pixels. A cell whose sprite is absent stays empty, so a
            // partial swirl is not completed by the artwork.
            if (!sprite_on_cell(rec.claimed, rec.x + 8 * (c / 16), rec.y + 8 * (r / 16))) return OMBREL_ART_SKIP;
            // A quarter turn for variant 3: with s = 48 its top-left pixel takes the art's
            // top-right corner (47, 0).
            int u = rec.variant == 3 ? s - 1 - r : c, v = rec.variant == 3 ? c : r;
            // Reversing both axes is a half turn, applied on top of the quarter turn.
            if (rec.flag) u = s - 1 - u, v = s - 1 - v;
            return ombrel_art_from(in_extent(ombrel_art_swirl, e, u, v, s, s), prio);
        }, scale_by(31));
    }
}

void flashes() {
    for (int n = 0; n < ombrel_flash_count; n++) {
        const ombrel_match& rec = ombrel_flashes[n];
        int rows = rec.variant;
        if (rows <= 0) continue;
        int h = 16 * rows, prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 16, h, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            // Here one picture is stretched over all rows, whereas the flight flash repeats per
            // row.
            return ombrel_art_from(in_extent(ombrel_art_flash, ombrel_art_flash_extent, c, r, 16, h), prio);
        }, scale_by(27));
    }
}

void blue_orbs() {
    for (int n = 0; n < ombrel_blue_orb_count; n++) {
        const ombrel_match& rec = ombrel_blue_orbs[n];
        int prio = ombrel_lowest_claimed(rec.claimed), palette = 0;
        bool powerup = rec.variant != 0;
        ombrel_art_pixel source = OMBREL_ART_SKIP;
        ombrel_draw_art(
            2 * rec.x, 2 * rec.y, 32, 32, CLIP_Y, OPAQUE,
            [&](int c, int r, int, int) {
                // The quadrant decides which of the four sprites the pixel belongs to; rec.y - 1
                // and rec.y + 7 are the OAM Y of the upper and lower pair.
                int x = c >= 16 ? rec.x + 8 : rec.x, y = r < 16 ? rec.y - 1 : rec.y + 7;
                const uint8_t* o = oam();
                int found = -1;
                for (int i = 0; i < 64; i++)
                    if (rec.claimed[i] && o[4 * i + 3] == x && o[4 * i] == y) found = i;
                if (found < 0) return source = OMBREL_ART_SKIP;
                // Kept for the colour rule, since the four quadrants may use different palettes.
                palette = o[4 * found + 2] & 3;
                const uint8_t* t = powerup ? in_extent(ombrel_art_powerup, ombrel_art_powerup_extent, c, r, 32, 32)
                                           : in_box(ombrel_art_blue_orb, ombrel_art_blue_orb_box, c, r, 32, 32);
                return source = ombrel_art_from(t, prio);
            },
            [&](const ombrel_art_pixel& p, uint32_t) {
                ombrel_rgb t = ombrel_palette_tint(rgb(p), palette);
                // The power-up's white highlights stay white over a lit tint.
                bool white = p.r > 159 && p.g > 159 && p.b > 159, black = t.r == 0 && t.g == 0 && t.b == 0;
                // A highlight needs all three channels above 159. If the palette has gone black it
                // is tinted like the rest and disappears with the orb.
                return powerup && white && !black ? ombrel_copy(p) : ombrel_argb(t);
            });
    }
}

void green_orbs() {
    for (int n = 0; n < ombrel_green_orb_count; n++) {
        const ombrel_match& rec = ombrel_green_orbs[n];
        // Variants 0 and 1 cover four cells each way, the others two.
        int s = rec.variant == 0 || rec.variant == 1 ? 64 : 32, prio = ombrel_lowest_claimed(rec.claimed);
        const ombrel_art_box& b = ombrel_art_green_orb_box;
        ombrel_draw_art(2 * rec.x, 2 * rec.y, s, s, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            bool odd = rec.variant & 1;
            // Odd variants are a quarter turn of the even ones. The two mirrorings after it act on
            // art coordinates, so they follow the turn and must stay after it.
            int u = odd ? s - 1 - r : c, v = odd ? c : r;
            if (rec.flag) u = s - 1 - u;
            // Bit 7 of player mirrors the art vertically; flag has already mirrored it
            // horizontally.
            if (rec.player & 0x80) v = s - 1 - v;
            return ombrel_art_from(at(ombrel_art_green_orb, u * b.width / s + b.x, v * b.height / s + b.y), prio);
        }, copy);
    }
}

// --- layer 15: guardians ----------------------------------------------------------------

constexpr int GUARDIAN_CELL_W = 724;
constexpr ombrel_art_extent GUARDIAN_CELLS[3] = {{127, 77, 708, 660}, {71, 25, 653, 660}, {35, 111, 619, 658}};
// For variants 0 and 1 alone: they are scaled about a centre column, while variant 2 is stretched
// over its box.
constexpr int GUARDIAN_CENTRE[2] = {418, 362};

// The background map has one entry per picture pixel, 256 to a line, so four canvas pixels share
// one answer.
bool over_background(int cx, int cy) { return ombrel_picture.bg_opaque()[(cy / 2) * 256 + cx / 2] != 0; }

const uint8_t* guardian_texel(const ombrel_match& rec, int c, int r) {
    if (rec.variant == 3) return in_box(ombrel_art_blue_orb, ombrel_art_blue_orb_box, c, r, 32, 32);
    const ombrel_art_extent& b = GUARDIAN_CELLS[rec.variant];
    int sx, sy;
    if (rec.variant == 2) {
        sx = b.left + (b.right - b.left + 1) * c / 32, sy = b.top + (b.bottom - b.top + 1) * r / 32;
    } else {
        // Rows count from the bottom, so the art stands on its base line at 660; the flag turns it
        // upside down.
        int v = rec.flag ? r : 31 - r;
        // 20.6 art pixels per canvas pixel, from the centre outwards. For variant 0, c = 2 gives
        // -278 + 418 = 140, inside the box, while c = 0 gives 99, left of it.
        sx = int(std::trunc(20.6 * (c - 15.5))) + GUARDIAN_CENTRE[rec.variant];
        sy = 660 - int(std::trunc(20.6 * v));
    }
    // Keeps the scaled position from running into the neighbouring cell of the sheet.
    if (sx < b.left || sx > b.right || sy < b.top || sy > b.bottom) return nullptr;
    return at(ombrel_art_guardian, sx + GUARDIAN_CELL_W * rec.variant, sy);
}

void guardians() {
    for (int n = ombrel_guardian_count - 1; n >= 0; n--) {
        const ombrel_match& rec = ombrel_guardians[n];
        if (rec.variant < 0 || rec.variant > 3) continue;
        int prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, 32, CLIP_Y, OPAQUE, [&](int c, int r, int cx, int cy) {
            // Guardians of variants 0-2 stay behind opaque background; variant 3, drawn with the
            // blue orb's art, does not.
            if (rec.variant < 3 && over_background(cx, cy)) return OMBREL_ART_SKIP;
            return ombrel_art_from(guardian_texel(rec, c, r), prio);
        }, copy);
    }
}

// --- layers 16-18: shots, bolts, orbs -----------------------------------------------------

struct shot_kind {
    // Offset and size in canvas pixels within the sprite's 16 x 16 cell.
    int dx, dy, w, h;
    int palette;  // -1: copied
};
// The offsets centre the art: kind 1 has 4 + 8 + 4 across and 2 + 12 + 2 down.
constexpr shot_kind SHOT_KINDS[8] = {{2, 2, 12, 12, -1}, {4, 2, 8, 12, -1}, {2, 4, 12, 8, -1}, {0, 0, 16, 16, -1},
                                     {0, 0, 16, 16, 0},  {0, 0, 16, 16, 0}, {2, 2, 12, 12, 1}, {6, 0, 4, 16, 2}};

const uint8_t* shot_texel(int kind, bool hflip, int c, int r) {
    switch (kind) {
    case 0: return in_box(ombrel_art_pellet, ombrel_art_pellet_box, c, r, 12, 12);
    case 1: return in_box(ombrel_art_shot, ombrel_art_shot_box, c, r, 8, 12);
    // Kind 2 lays kind 1's upright art on its side by swapping c and r. The horizontal flip then
    // runs along the art's height, hence 11 - c.
    case 2: return in_box(ombrel_art_shot, ombrel_art_shot_box, r, hflip ? 11 - c : c, 8, 12);
    // Turned in the same way, but it is the sprite without a flip that reads the art backwards.
    case 3: return in_box(ombrel_art_impact, ombrel_art_impact_box, hflip ? c : 15 - c, r, 16, 16);
    case 4: return in_box(ombrel_art_pellet, ombrel_art_pellet_box, c, r, 16, 16);
    case 5: return in_box(ombrel_art_impact, ombrel_art_impact_box, c, r, 16, 16);
    case 6: return in_box(ombrel_art_pellet, ombrel_art_pellet_box, c, r, 12, 12);
    default: return in_extent(ombrel_art_flash, ombrel_art_flash_extent, c, r, 4, 16);
    }
}

void shots() {
    for (int n = 0; n < ombrel_shot_count; n++) {
        const ombrel_small_object& rec = ombrel_shots[n];
        // Both values are used as indexes, one into the kinds and one into the 64 OAM entries, so
        // they are checked before either is read.
        if (rec.frame < 0 || rec.frame > 7 || rec.first_sprite < 0 || rec.first_sprite > 63) continue;
        const shot_kind& k = SHOT_KINDS[rec.frame];
        // The record does not keep the flip, so it is read again from OAM.
        bool hflip = oam()[4 * rec.first_sprite + 2] & 0x40;
        auto sample = [&](int c, int r, int, int) {
            return ombrel_art_from(shot_texel(rec.frame, hflip, c, r), rec.first_sprite);
        };
        // copy and tint are of different types, so one variable cannot hold either and the call is
        // written twice.
        if (k.palette < 0) ombrel_draw_art(2 * rec.x + k.dx, 2 * rec.y + k.dy, k.w, k.h, CLIP_Y, OPAQUE, sample, copy);
        else ombrel_draw_art(2 * rec.x + k.dx, 2 * rec.y + k.dy, k.w, k.h, CLIP_Y, OPAQUE, sample, tint(k.palette));
    }
}

void bolts() {
    for (int n = 0; n < ombrel_bolt_count; n++) {
        const ombrel_small_object& rec = ombrel_bolts[n];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 16, 32, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            return ombrel_art_from(in_box(ombrel_art_bolt, ombrel_art_bolt_box, c, r, 16, 32), rec.first_sprite);
        }, copy);
    }
}

void orbs() {
    const ombrel_art_box& b = ombrel_art_orb_box;
    for (int n = 0; n < ombrel_orb_count; n++) {
        const ombrel_small_object& rec = ombrel_orbs[n];
        // The sheet has two pictures side by side, and frame, 0 or 1, picks the half.
        int cell = (ombrel_art_orb.width / 2) * rec.frame;
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, 32, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            return ombrel_art_from(at(ombrel_art_orb, cell + b.x + c * b.width / 32, r * b.height / 32 + b.y),
                                   rec.first_sprite);
        }, copy);
    }
}

// --- layers 19-22: pods, wyverns, flying masks, treasures -------------------------------------

void pods() {
    for (int n = ombrel_pod_count - 1; n >= 0; n--) {
        const ombrel_match& rec = ombrel_pods[n];
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, 32, CLIP_Y, OPAQUE, [&](int c, int r, int cx, int cy) {
            // Priority per sprite, as for turrets: one pod can be partly in front of another
            // object and partly behind it.
            int i = covering_sprite(rec.claimed, cx, cy);
            if (i < 0) return OMBREL_ART_SKIP;
            if (rec.variant == 2) return ombrel_art_from(in_box(ombrel_art_spindle, ombrel_art_spindle_box, c, r, 32, 32), i);
            const ombrel_art_box& b = ombrel_art_pod_box;
            // Mirrored within the picture, before the cell's offset is added, so a mirrored pod
            // does not read from its neighbour.
            int u = rec.flag ? 31 - c : c;
            return ombrel_art_from(
                at(ombrel_art_pod, (ombrel_art_pod.width / 2) * rec.variant + b.x + b.width * u / 32, b.y + b.height * r / 32),
                i);
        }, copy);
    }
}

struct wyvern_form {
    int xc, yc;
    ombrel_art_extent box;
};
constexpr wyvern_form WYVERNS[2] = {{449, 299, {377, 49, 845, 681}}, {1352, 298, {1281, 187, 1884, 681}}};

void wyverns() {
    for (int n = ombrel_wyvern_count - 1; n >= 0; n--) {
        const ombrel_match& rec = ombrel_wyverns[n];
        if (rec.variant < 0 || rec.variant > 1) continue;
        const wyvern_form& w = WYVERNS[rec.variant];
        int prio = ombrel_lowest_claimed(rec.claimed);
        // Mirrored, the rectangle moves 16 canvas pixels left. The column of xc is then at 2 * x +
        // 39 instead of 2 * x + 8, the same distance from either side of a width of 48.
        ombrel_draw_art(2 * rec.x - 16 * rec.flag, 2 * rec.y - 8, 64, 72, CLIP_Y, OPAQUE, [&](int c, int r, int, int) {
            int u = rec.flag ? 63 - c : c;
            // 9.55 art pixels per canvas pixel. For variant 0, u = 0 gives 449 - 76 = 373, just
            // left of the box at 377, and is skipped, while u = 1 gives 383 and is drawn.
            int sx = int(std::trunc(9.55 * (u - 8))) + w.xc, sy = w.yc + int(std::trunc(9.55 * (r - 31)));
            if (sx < w.box.left || sx > w.box.right || sy < w.box.top || sy > w.box.bottom) return OMBREL_ART_SKIP;
            return ombrel_art_from(at(ombrel_art_wyvern, sx, sy), prio);
        }, copy);
    }
}

void flying_masks() {
    for (int n = 0; n < ombrel_flying_mask_count; n++) {
        const ombrel_match& rec = ombrel_flying_masks[n];
        // Variant 2 is the group of two columns and the others are the 3 x 3 grids; all are three
        // rows high.
        int w = rec.variant == 2 ? 32 : 48, prio = ombrel_lowest_claimed(rec.claimed);
        int cell = (ombrel_art_flying_mask.width / 3) * rec.variant;
        ombrel_draw_art(2 * rec.x, 2 * rec.y, w, 48, FULL_Y, SOLID, [&](int c, int r, int, int) {
            int u = rec.flag ? w - 1 - c : c;
            // The picture is the 564 x 550 area that starts at (70, 99) in its third of the sheet.
            return ombrel_art_from(at(ombrel_art_flying_mask, u * 564 / w + cell + 70, r * 550 / 48 + 99), prio);
        }, copy);
    }
}

constexpr ombrel_art_extent TREASURE_BOXES[4] = {
    {82, 157, 481, 617}, {110, 161, 481, 617}, {80, 162, 508, 618}, {87, 243, 454, 599}};

void treasures() {
    if (!ombrel_loaded(ombrel_art_bonus_treasures)) return;
    for (int n = 0; n < ombrel_treasure_count; n++) {
        const ombrel_match& rec = ombrel_treasures[n];
        if (rec.variant < 0 || rec.variant > 3) continue;
        const ombrel_art_extent& b = TREASURE_BOXES[rec.variant];
        // Four chests side by side; the boxes are relative to their quarter of the sheet.
        int cell = (ombrel_art_bonus_treasures.width / 4) * rec.variant, prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(2 * rec.x, 2 * rec.y, 32, 32, FULL_Y, SOLID, [&](int c, int r, int, int) {
            return ombrel_art_from(at(ombrel_art_bonus_treasures, cell + b.left + (b.right - b.left) * c / 32,
                                      b.top + (b.bottom - b.top) * r / 32),
                                   prio);
        }, copy);
    }
}

// --- layer 25: guardian darts ---------------------------------------------------------------

void guardian_darts() {
    int m = std::min(236, ombrel_entry_max(29));
    for (int n = 0; n < ombrel_guardian_dart_count; n++) {
        const ombrel_match& rec = ombrel_guardian_darts[n];
        int attribute = rec.variant, prio = ombrel_lowest_claimed(rec.claimed);
        ombrel_draw_art(
            2 * rec.x, 2 * rec.y, OMBREL_DART_FRAME_W, OMBREL_DART_FRAME_H, FULL_Y, OPAQUE,
            [&](int c, int r, int cx, int cy) {
                // Attribute bit 5 puts a sprite behind the background. The artwork is held back
                // pixel by pixel, so it still shows through the gaps.
                if ((attribute & 0x20) && over_background(cx, cy)) return OMBREL_ART_SKIP;
                // Horizontal mirroring comes from the stored attribute, vertical from flag, which
                // the finder set from the same byte.
                int u = attribute & 0x40 ? 15 - c : c, v = rec.flag ? 31 - r : r;
                return ombrel_art_from(ombrel_frame_texel(ombrel_art_guardian_dart_grid, OMBREL_DART_FRAME_W,
                                                          OMBREL_DART_FRAME_H, 0, u, v),
                                       prio);
            },
            [m](const ombrel_art_pixel& p, uint32_t) { return ombrel_argb(ombrel_scaled(rgb(p), m, 236)); });
    }
}

}  // namespace

void ombrel_draw_layers() {
    // Must come before the layers and after the last claim: a sprite claimed later would be
    // missing from the map.
    ombrel_build_sprite_priority(ombrel_priority_map, ombrel_claimed);
    // Cannons and glows share one brightness, worked out just when either is present, so the two
    // fade together.
    if (ombrel_boss_cannon_count > 0 || ombrel_boss_glow_count > 0) {
        int b = boss_brightness();
        boss_cannons(b);
        boss_glows(b);
    }
    dragon_bosses();
    bursts();
    serpents();
    spring_jumpers();
    chamber_eyes();
    turrets();
    flight_flashes();
    death_halos();
    swirls();
    flashes();
    blue_orbs();
    green_orbs();
    guardians();
    shots();
    bolts();
    orbs();
    pods();
    wyverns();
    flying_masks();
    treasures();
    if (ombrel_hero_count > 0) ombrel_draw_heroes();
    // Comes after the layers above because the special form gives way to artwork that has taken a
    // pixel in front of it.
    if (ombrel_special_hero == 1) ombrel_repaint_special_form();
    guardian_darts();
    ombrel_draw_status_text();
}
