/*
 * Replaces the mechanical boss's background tiles with artwork over a graded floor colour. The
 * draw first needs its images and tile fingerprints to hold, then places the boss from the matched
 * cannon sprites or from a tile pattern in the nametables. With that corner known, it walks the
 * background pixels: known boss tiles are covered with the floor colour wherever they lie, and
 * inside the 128 by 192 rectangle the artwork goes on top. Without a found boss only the covering
 * takes place.
 */
#include "background.h"
#include "late_stages.h"
#include "recognition.h"

namespace {

constexpr auto BOSS_SCREEN = ombrel_prints_with<OMBREL_BOSS_SCREEN_PRINTS>({});

struct tile_print {
    int index;  // into tile_hash
    uint32_t print;
};
constexpr tile_print BOSS_GATE[] = {{468, 0x4E10BFD6}, {484, 0xF8EBA9DA}, {500, 0x8780C67E}};

constexpr int BOSS_W = 128, BOSS_H = 192, LAST_LINE = 207;
struct hatch {
    int top, bottom;  // lines below the boss's top, inclusive
};
constexpr hatch HATCHES[2] = {{25, 57}, {121, 153}};
constexpr int HATCH_LEFT = 82, HATCH_RIGHT = 113;

bool gate_holds() {
    if (!ombrel_loaded(ombrel_art_boss_cannon) || !ombrel_loaded(ombrel_art_mechanical_boss)) return false;
    if (!ombrel_fingerprints_match(128, ombrel_cannon_fingerprints, OMBREL_CANNON_TILES)) return false;
    for (const tile_print& g : BOSS_GATE)
        if (ombrel_ppu_snapshot.tile_hash[g.index] != g.print) return false;
    return true;
}

// The two upper nametables side by side: columns 0-63; 0 outside.
int wide_tile(int row, int column) {
    // Off the grid the answer is -1, which equals no tile number, so a pattern cut off by the left
    // edge cannot match.
    if (column < 0 || column > 63 || row < 0 || row > 29) return -1;
    return ombrel_ppu_snapshot.nametables[(column / 32) * 1024 + row * 32 + column % 32];
}

bool boss_tile_at(const uint8_t* known, int x, int line) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    int tile = ombrel_bg_at(ombrel_mod(s.line_scroll_x[line] + x, 512), ombrel_mod(s.line_scroll_y[line], 480)).tile;
    return tile >= 128 && known[tile];
}

// Known boss tiles seen when the boss's visible rectangle is sampled every
// 8 pixels both ways.
int boss_tiles_seen(const uint8_t* known, int bx, int by) {
    int seen = 0;
    for (int line = std::max(by, 0); line < std::min(by + BOSS_H, LAST_LINE + 1); line += 8)
        for (int x = std::max(bx, 0); x < std::min(bx + BOSS_W, 256); x += 8) seen += boss_tile_at(known, x, line);
    return seen;
}

// Maps one of the 384 canvas lines of the boss to a row of artwork 1536 rows tall, piecewise so
// that features line up. At z = 82 the numerator is 32964 + 32572 = 65536, which wraps to 0 and
// gives row 378; z = 194 likewise wraps to 0 and gives 780. The last line, 383, gives 361 + 1145 =
// 1506, still inside.
int boss_source_row(int z) {
    if (z < 82) return z * 358 / 82 + 20;
    // Two middle spans keep the 16-bit wrap of their numerators: they start
    // at 0 exactly where the span before them ends.
    if (z < 194) return uint16_t(z * 402 + 32572) / 112 + 378;
    if (z < 274) return uint16_t(z * 365 - 5274) / 80 + 780;
    return ((z * 365 - 100010) >> 1) / 55 + 1145;
}

}  // namespace

const uint32_t* const ombrel_boss_screen_prints = BOSS_SCREEN.data();

// The cannon match is only a first guess: a tile pattern found in the nametables replaces it if
// more than two known boss tiles show in the rectangle it implies. Of several such patterns the
// last one scanned wins.
ombrel_boss_spot ombrel_locate_boss(const uint8_t* known) {
    ombrel_boss_spot spot = {false, 0, 0};
    for (int i = 0; i < ombrel_boss_cannon_count; i++)
        if (ombrel_boss_cannons[i].player == 64) {
            spot = {true, ombrel_boss_cannons[i].x - 26, ombrel_boss_cannons[i].y - 81};
            break;
        }
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    int sy = ombrel_mod(s.line_scroll_y[0], 240), sx = s.line_scroll_x[0];
    for (int r = 1; r <= 28; r++)
        for (int c = 0; c < 64; c++) {
            if (wide_tile(r, c) != 224 || wide_tile(r, c - 1) != 174 || wide_tile(r, c - 2) != 172 ||
                wide_tile(r + 1, c) != 225 || wide_tile(r - 1, c) == 225)
                continue;
            int by = ombrel_mod(8 * r - sy + 240, 240) - 80, k = ombrel_mod(8 * c - sx + 512, 512);
            // The boss's left edge lies 59 pixels left of the pattern. From 444 on the position
            // counts as wrapped, so 512 more is taken off: 444 gives -127, where one column of the
            // 128 is still on screen.
            int bx = k < 444 ? k - 59 : k - 571;
            if (boss_tiles_seen(known, bx, by) > 2) spot = {true, bx, by};
        }
    return spot;
}

void ombrel_draw_boss_backdrop(const uint32_t* boss_screen) {
    if (!gate_holds()) return;
    uint8_t known[OMBREL_BOSS_SCREEN_PRINTS];
    ombrel_known_tiles(boss_screen, 0, OMBREL_BOSS_SCREEN_PRINTS, known);
    int kb = std::min(236, ombrel_entries_max(0, 31));
    ombrel_boss_spot boss = ombrel_locate_boss(known);
    bool occupied[2] = {};
    for (int i = 0; i < ombrel_boss_cannon_count; i++) {
        const ombrel_match& m = ombrel_boss_cannons[i];
        // The two hatches start 25 and 121 lines down, so a cannon 100 or more lines below the
        // boss's top belongs to the lower one. An occupied hatch keeps the body image.
        if (m.player == 32 && m.variant == 1) occupied[m.y - boss.y >= 100] = true;
    }
    const ombrel_image& frame = ombrel_art_mechanical_boss;
    const ombrel_image& body = ombrel_loaded(ombrel_art_mechanical_boss_body) ? ombrel_art_mechanical_boss_body : frame;
    bool closed = ombrel_boss_cannon_count > 0 && ombrel_loaded(ombrel_art_mechanical_boss_closed);
    uint32_t floor = ombrel_ppu_snapshot.palette[0];
    ombrel_each_bg_pixel([&](const ombrel_bg_pixel& p) {
        if (p.line > LAST_LINE) return;
        int dx = p.x - boss.x, dy = p.line - boss.y;
        bool inside = boss.found && dy >= 0 && dy < BOSS_H && dx >= 0 && dx < BOSS_W;
        if (!inside && !(p.tile >= 128 && known[p.tile])) return;
        uint32_t graded = ombrel_grade_ground_color(floor, p.x, p.line);
        // The floor colour goes down first because artwork texels with alpha 191 or less are
        // skipped below and must not leave console pixels showing.
        ombrel_paint_quad(p, [&](int, int) { return graded; });
        if (!inside) return;
        const ombrel_image* im = &body;
        for (int b = 0; b < 2; b++)
            if (closed && !occupied[b] && dy >= HATCHES[b].top && dy <= HATCHES[b].bottom && dx >= HATCH_LEFT &&
                dx <= HATCH_RIGHT)
                im = &ombrel_art_mechanical_boss_closed;
        for (int f = 0; f < 2; f++)
            for (int e = 0; e < 2; e++) {
                // Positions are worked out in texels of the frame image and then rescaled to the
                // chosen image, so body and closed artwork of another size stay aligned with the
                // frame.
                int column = im->width * (frame.width * (2 * dx + e) / 256) / frame.width;
                int row = im->height * (frame.height * boss_source_row(2 * dy + f) / 1536) / frame.height;
                const uint8_t* t = ombrel_texel(*im, column, row);
                if (t && t[3] > 191)
                    ombrel_canvas_at(2 * p.x + e, 2 * p.line + f) = ombrel_argb(ombrel_scaled(ombrel_rgb_at(t), kb, 236));
            }
    });
}
