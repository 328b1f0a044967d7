/*
 * Loads the artwork files into global images and derives from them the boxes, extents, averaged
 * frames and tiles that go with them. ombrel_assets_load_from walks asset_files in order, decodes
 * each file and hands the image to its rule, which may measure it, resample it, or free it when it
 * does not fit. The hero frames wait until the loop ends because they need one box over all kept
 * hero sheets. A null rgba marks an image as unavailable. Loading expects the globals zeroed, as
 * they are at program start and after ombrel_assets_release.
 */
#include "assets.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/io/read.h"
#include "image_decode.h"

ombrel_image ombrel_art_bonus_bricks, ombrel_art_bonus_pharaoh, ombrel_art_bonus_frieze, ombrel_art_bonus_treasures,
    ombrel_art_phoenix, ombrel_art_flying_mask;
ombrel_image ombrel_art_hero_sheets[3];
// These names are references into the sheet array, so freeing or replacing an array element is
// seen through them as well.
ombrel_image& ombrel_art_hero = ombrel_art_hero_sheets[0];
ombrel_image& ombrel_art_hero_down = ombrel_art_hero_sheets[1];
ombrel_image& ombrel_art_hero_level = ombrel_art_hero_sheets[2];
ombrel_image ombrel_art_orb, ombrel_art_bolt, ombrel_art_ground, ombrel_art_wyvern, ombrel_art_pod, ombrel_art_spindle,
    ombrel_art_pellet, ombrel_art_shot, ombrel_art_impact, ombrel_art_guardian, ombrel_art_blue_orb,
    ombrel_art_green_orb, ombrel_art_serpent, ombrel_art_burst, ombrel_art_grounded_cutout, ombrel_art_turret,
    ombrel_art_mechanical_boss_body, ombrel_art_mechanical_boss_closed, ombrel_art_mechanical_boss,
    ombrel_art_spring_jumper, ombrel_art_chamber_eyes, ombrel_art_powerup, ombrel_art_jump, ombrel_art_death_halo,
    ombrel_art_swirl, ombrel_art_flash, ombrel_art_walk, ombrel_art_cavern_tissue, ombrel_art_cavern_details,
    ombrel_art_cavern_sandstone, ombrel_art_cavern_ribs_public, ombrel_art_cavern_brain, ombrel_art_guardian_reliefs,
    ombrel_art_temple_jade, ombrel_art_temple_panel, ombrel_art_temple_statue, ombrel_art_flight_sandstone,
    ombrel_art_flight_heads, ombrel_art_arena_pilaster, ombrel_art_arena_bricks, ombrel_art_dragon_boss,
    ombrel_art_boss_cannon, ombrel_art_late_guardian, ombrel_art_flight_gateway, ombrel_art_flight_water,
    ombrel_art_flight_turret, ombrel_art_flight_islet, ombrel_art_title, ombrel_art_ui_font,
    ombrel_art_guardian_dart;

ombrel_art_box ombrel_art_hero_box;
// Three frames back to back, one for each hero sheet in array order. A sheet that is unavailable
// leaves its frame zeroed and does not move the others up.
uint8_t ombrel_art_hero_frames[ombrel_frame_bytes(OMBREL_HERO_FRAME_W, OMBREL_HERO_FRAME_H, 3)];
ombrel_art_box ombrel_art_orb_box, ombrel_art_bolt_box, ombrel_art_pod_box, ombrel_art_spindle_box,
    ombrel_art_pellet_box, ombrel_art_shot_box, ombrel_art_impact_box, ombrel_art_blue_orb_box,
    ombrel_art_green_orb_box;
ombrel_art_extent ombrel_art_turret_cells[2];
ombrel_art_extent ombrel_art_spring_jumper_cells[3];
ombrel_art_extent ombrel_art_chamber_eyes_cells[5];
ombrel_art_extent ombrel_art_powerup_extent, ombrel_art_death_halo_extent, ombrel_art_flash_extent;
ombrel_art_extent ombrel_art_jump_cells[2];
ombrel_art_extent ombrel_art_flight_turret_cells[2];
ombrel_art_extent ombrel_art_swirl_cells[3];
uint8_t ombrel_art_cavern_tiles[ombrel_frame_bytes(OMBREL_CAVERN_TILE, OMBREL_CAVERN_TILE, 3)];
uint8_t ombrel_art_cavern_ribs_mask[OMBREL_CAVERN_TILE * OMBREL_CAVERN_TILE];
uint8_t ombrel_art_dragon_boss_frames[ombrel_frame_bytes(OMBREL_DRAGON_FRAME_W, OMBREL_DRAGON_FRAME_H, 3)];
uint8_t ombrel_art_boss_cannon_frames64[ombrel_frame_bytes(OMBREL_CANNON_FRAME, OMBREL_CANNON_FRAME, 2)];
uint8_t ombrel_art_boss_cannon_frames32[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, 2)];
uint8_t ombrel_art_late_guardian_frames[ombrel_frame_bytes(OMBREL_LATE_GUARDIAN_FRAME, OMBREL_LATE_GUARDIAN_FRAME, 2)];
uint8_t ombrel_art_flight_gateway_frames[ombrel_frame_bytes(OMBREL_GATEWAY_FRAME_W, OMBREL_GATEWAY_FRAME_H, 2)];
uint8_t ombrel_art_flight_turret_frames[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, 2)];
uint8_t ombrel_art_flight_islet_grid[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME)];
uint8_t ombrel_art_guardian_dart_grid[ombrel_frame_bytes(OMBREL_DART_FRAME_W, OMBREL_DART_FRAME_H)];

uint8_t ombrel_assets_loaded;

namespace {

// A path must be shorter than this, so 1023 characters is the longest that decode accepts.
constexpr size_t PATH_BUFFER = 1024;
// The file rule's bound: far above any artwork the game ships.
constexpr uint64_t FILE_LIMIT = uint64_t(64) << 20;
// The alpha from which a pixel counts towards a box or extent. Averaging does not use it: there
// every pixel weighs in by its own alpha.
constexpr int OPAQUE = 128;
constexpr int SOLID = 192;  // the spring jumper's opaque
// The registered artwork is laid out on this canvas.
constexpr int CANVAS_W = 2172, CANVAS_H = 724;

// ---- Reading pixels: every read of an image goes through texel.

const uint8_t* texel(const ombrel_image& img, int64_t x, int64_t y) {
    // Coordinates outside the image, or an image without pixels, give null, so callers can pass
    // windows that hang over the edge and skip what comes back null.
    if (!img.rgba || x < 0 || y < 0 || x >= img.width || y >= img.height) return nullptr;
    return img.rgba + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
}

void refuse(ombrel_image& img) {
    // Only the pixels go. Width and height keep their values, so whether an image can be used has
    // to be judged by rgba and not by its size.
    ombrel_free_rgba(img.rgba);
    img.rgba = nullptr;
}

// ---- Opaque bounds.

struct span {
    int64_t begin, end;  // [begin, end)
};

// The column range of cell c of n: [width*c/n, width*(c+1)/n).
span cell(int64_t width, int c, int n) { return {width * c / n, width * (c + 1) / n}; }

// Right and bottom are inclusive here, unlike the end of a span. A box without pixels keeps its
// starting values, with left greater than right, which is what empty tests.
struct bounds {
    int64_t left, top, right, bottom;
    bool empty() const { return left > right; }
};

// Widens b by every pixel of the columns whose alpha reaches the threshold,
// each column numbered from `from`.
void scan(const ombrel_image& img, span columns, int64_t from, int threshold, bounds& b) {
    for (int64_t y = 0; y < img.height; y++) {
        for (int64_t x = columns.begin; x < columns.end; x++) {
            const uint8_t* p = texel(img, x, y);
            if (!p || p[3] < threshold) continue;
            // Subtracting `from` gives cell-relative columns: in a cell that starts at 100, a
            // pixel at column 110 counts as 10. With `from` 0 the result stays in sheet columns.
            b.left = std::min(b.left, x - from);
            b.right = std::max(b.right, x - from);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    }
}

// Left and top start past the last pixel and right and bottom before the first, so the first
// opaque pixel sets all four edges.
bounds box_start(const ombrel_image& img) { return {img.width, img.height, -1, -1}; }

ombrel_art_box to_box(const bounds& b) {
    // The order is left, width, top, height. Columns 3 to 10 give left 3 and width 8. An empty box
    // from a 100x50 image comes out as 100, -100, 50, -50, so its sizes are negative.
    return {int32_t(b.left), int32_t(b.right + 1 - b.left), int32_t(b.top), int32_t(b.bottom + 1 - b.top)};
}

bounds whole_bounds(const ombrel_image& img) {
    bounds b = box_start(img);
    scan(img, {0, img.width}, 0, OPAQUE, b);
    return b;
}

// Both half-width cells over one another, in cell coordinates.
bounds halves_bounds(const ombrel_image& img) {
    // Both halves share one box, so either can be drawn with the same offsets. With an odd width
    // the last column belongs to neither half: of 101 columns, 0 to 99 are scanned.
    int64_t half = img.width / 2;
    bounds b = box_start(img);
    scan(img, {0, half}, 0, OPAQUE, b);
    scan(img, {half, 2 * half}, half, OPAQUE, b);
    return b;
}

// An extent scan: left starts at left_start, top at the height, right and
// bottom at the values the extent holds. True when the extent is not empty.
bool scan_extent(const ombrel_image& img, ombrel_art_extent& e, span columns, int64_t from, int64_t left_start,
                 int threshold = OPAQUE) {
    // Right and bottom continue from the values in the extent, so it must hold zeros on entry.
    // Values left by an earlier scan would act as a floor and could make the extent too large.
    bounds b{left_start, img.height, e.right, e.bottom};
    scan(img, columns, from, threshold, b);
    // Written even when nothing was found. An empty extent is then recognisable by left, still at
    // left_start, being greater than right.
    e = {int32_t(b.left), int32_t(b.top), int32_t(b.right), int32_t(b.bottom)};
    return !b.empty();
}

// Cells scanned in sheet columns; the first empty cell frees the image and
// ends the scan.
void sheet_cells(ombrel_image& img, ombrel_art_extent* cells, int count) {
    for (int c = 0; c < count; c++) {
        // Cells cover the whole sheet even when the width does not divide evenly. For 1002 columns
        // and 5 cells, cell 1 is columns 200 to 399.
        span columns = cell(img.width, c, count);
        if (scan_extent(img, cells[c], columns, 0, columns.end)) continue;
        // Extents measured before the empty cell stay filled in, so a caller must check the
        // image's pixels before using them.
        refuse(img);
        return;
    }
}

// Cells of `width` columns each, scanned cell-relative and then moved to
// sheet columns; the first empty cell frees the image and ends the scan.
void relative_cells(ombrel_image& img, ombrel_art_extent* cells, int count, int64_t width) {
    for (int c = 0; c < count; c++) {
        int64_t at = width * c;
        // Scanning relative to the cell makes `width` a left start that no pixel can reach, and
        // right starts at 0, so an empty cell is still detected.
        if (!scan_extent(img, cells[c], {at, at + width}, at, width)) {
            refuse(img);
            return;
        }
        // Undoes the offset of the scan. In a 200-wide sheet of two cells, columns 110 to 180 are
        // scanned as 10 to 80 and become 110 to 180 again here.
        cells[c].left += int32_t(at);
        cells[c].right += int32_t(at);
    }
}

// ---- Area-average frames.

// One axis of a frame: `count` output pixels over [origin, origin + length).
// At-least-one windows always hold a column (or row); plain ones may be empty.
struct axis {
    // A zero or negative length is possible when the axis comes from an empty extent; at_least_one
    // then still gives windows of one pixel.
    int64_t origin, length;
    int count;
    bool at_least_one;
};

span window(const axis& a, int k) {
    // Each window begins where the unadjusted one before it ends, so shrinking covers every source
    // pixel once. When enlarging, windows collapse: origin 10, length 5 and count 10 give [10, 10)
    // for k 0, which at_least_one widens to [10, 11), and k 1 reads column 10 again.
    int64_t begin = a.origin + a.length * k / a.count;
    int64_t end = a.origin + a.length * (k + 1) / a.count;
    if (a.at_least_one && end <= begin) end = begin + 1;
    return {begin, end};
}

// A span wholly outside the image comes back with end at or before begin, so callers compare the
// two before using it.
span within(span s, int64_t size) { return {std::max<int64_t>(s.begin, 0), std::min(s.end, size)}; }

// The alpha-weighted mean colour of the pixels read, alpha = their alpha
// sum over `counted` pixels; nothing written when the sum or count is 0.
void average(const ombrel_image& img, span columns, span rows, int64_t counted, uint8_t* out) {
    // Colour is weighted by alpha so that clear pixels do not tint the edges. One opaque red pixel
    // and one clear green pixel, counted as 2, average to full red with alpha 127.
    uint64_t a = 0, r = 0, g = 0, b = 0;
    for (int64_t y = rows.begin; y < rows.end; y++) {
        for (int64_t x = columns.begin; x < columns.end; x++) {
            const uint8_t* p = texel(img, x, y);
            if (!p) continue;
            a += p[3];
            r += uint64_t(p[0]) * p[3];
            g += uint64_t(p[1]) * p[3];
            b += uint64_t(p[2]) * p[3];
        }
    }
    // Guards both divisions. The output pixel keeps what it held, which is zero in freshly cleared
    // frame storage.
    if (a == 0 || counted <= 0) return;
    out[0] = uint8_t(r / a);
    out[1] = uint8_t(g / a);
    out[2] = uint8_t(b / a);
    // The result fits a byte only while `counted` is at least the number of pixels read. A larger
    // count lowers the alpha, which dragon_boss relies on.
    out[3] = uint8_t(a / uint64_t(counted));
}

// A frame of ax.count x ay.count pixels; windows are cut to the image.
void resample(const ombrel_image& img, const axis& ax, const axis& ay, uint8_t* out) {
    for (int j = 0; j < ay.count; j++) {
        span rows = within(window(ay, j), img.height);
        // An empty window leaves its output pixels untouched. That happens when a plain axis is
        // enlarged or when a window falls outside the image.
        if (rows.end <= rows.begin) continue;
        for (int i = 0; i < ax.count; i++) {
            span columns = within(window(ax, i), img.width);
            if (columns.end <= columns.begin) continue;
            // Counted after cutting to the image, so a window that hangs over the edge keeps its
            // full alpha instead of fading.
            int64_t counted = (columns.end - columns.begin) * (rows.end - rows.begin);
            average(img, columns, rows, counted, out + (size_t(j) * size_t(ax.count) + size_t(i)) * 4);
        }
    }
}

// A frame of width x height over an opaque box.
void frame_over(const ombrel_image& img, const bounds& b, int width, int height, uint8_t* out) {
    // The edges are inclusive, hence the + 1. At-least-one windows let a box smaller than the
    // frame be enlarged without gaps.
    resample(img, {b.left, b.right - b.left + 1, width, true}, {b.top, b.bottom - b.top + 1, height, true}, out);
}

// ---- The files' rules.

bounds hero_bounds;  // over every kept hero sheet

// The sheet number is a template argument because a rule receives only the image and its path.
template <int S>
void hero_sheet(ombrel_image& img, const char* path) {
    const ombrel_image& first = ombrel_art_hero_sheets[0];
    // The sheets share one box, so their canvases must match the first. If the first file is
    // missing, its record is 0 x 0 and the other two are refused here as well.
    if (S > 0 && (img.width != first.width || img.height != first.height)) {
        std::fprintf(stderr, "Animation canvas dimensions differ: %s\n", path);
        refuse(img);
        return;
    }
    // Each accepted sheet widens the same bounds; a refused one has returned before this and
    // cannot affect them.
    scan(img, {0, img.width}, 0, OPAQUE, hero_bounds);
}

// Must run after all three sheets were scanned. Cutting each one with the same box keeps the poses
// aligned; separate boxes would shift and rescale the figure from pose to pose.
void hero_frames() {
    if (hero_bounds.empty()) return;
    ombrel_art_hero_box = to_box(hero_bounds);
    for (int s = 0; s < 3; s++) {
        if (!ombrel_art_hero_sheets[s].rgba) continue;
        frame_over(ombrel_art_hero_sheets[s], hero_bounds, OMBREL_HERO_FRAME_W, OMBREL_HERO_FRAME_H,
                   ombrel_art_hero_frames + s * ombrel_frame_bytes(OMBREL_HERO_FRAME_W, OMBREL_HERO_FRAME_H));
    }
}

bool sized(const ombrel_image& img, int width, int height) { return img.width == width && img.height == height; }

void registered(ombrel_image& img, const char* message) {
    // An exact size is needed because positions in this artwork refer to the fixed canvas. A
    // mismatch is reported and the image dropped, never rescaled.
    if (sized(img, CANVAS_W, CANVAS_H)) return;
    std::fprintf(stderr, "%s\n", message);
    refuse(img);
}

// The same test as registered, but for a size given by the caller and without a message.
void require_size(ombrel_image& img, int width, int height) {
    if (!sized(img, width, height)) refuse(img);
}

// Stores the box; the image is freed when it is empty and `keep_empty` is false.
void store_box(ombrel_image& img, const bounds& b, ombrel_art_box& box, bool keep_empty) {
    // The box is stored before the image may be dropped, so a refused image leaves negative sizes
    // in it. With keep_empty the image also stays usable beside such a box.
    box = to_box(b);
    if (b.empty() && !keep_empty) refuse(img);
}

void whole_extent(ombrel_image& img, ombrel_art_extent& e) {
    if (!scan_extent(img, e, {0, img.width}, 0, img.width)) refuse(img);
}

void spring_jumper(ombrel_image& img, const char*) {
    // An empty cell neither frees the image nor stops the loop. It ends with left at the end of
    // its cell and right at 0, so left greater than right marks it.
    for (int c = 0; c < 3; c++) {
        ombrel_art_extent& e = ombrel_art_spring_jumper_cells[c];
        span columns = cell(img.width, c, 3);
        // Clearing these first makes the scan independent of what an earlier load left. Left and
        // top need no reset because scan_extent gives them new starts.
        e.right = 0;
        e.bottom = 0;
        scan_extent(img, e, columns, 0, columns.end, SOLID);
    }
}

void jump(ombrel_image& img, const char*) {
    // The two cells must be equally wide. An odd width would leave a column outside both, so the
    // sheet is refused before any extent is written.
    if (img.width % 2 != 0) return refuse(img);
    relative_cells(img, ombrel_art_jump_cells, 2, img.width / 2);
}

void swirl(ombrel_image& img, const char*) {
    // Three equal cells are required: a 301-wide sheet leaves a remainder of 1 and is refused.
    if (img.width % 3 != 0) return refuse(img);
    relative_cells(img, ombrel_art_swirl_cells, 3, img.width / 3);
}

// Greenish pixels of tile 0 in parts of at least this many (four-neighbour
// connected) make the ribs mask.
constexpr size_t RIB_PART = 80;

// Works on tile 0 after cavern_ribs has filled it: classify pixels, collect connected parts, keep
// the large ones, then thicken them. It only sets mask bytes to 1 and clears none, so the mask
// must be zero at the start.
void ribs_mask() {
    constexpr int T = OMBREL_CAVERN_TILE;
    std::vector<uint8_t> green(T * T), seen(T * T);
    for (int p = 0; p < T * T; p++) {
        const uint8_t* px = ombrel_art_cavern_tiles + size_t(p) * 4;
        // Integer form of red below 1.8 times green, with green at least 66. With green 100, red
        // 179 passes and 180 does not. Blue and alpha play no part.
        green[size_t(p)] = px[1] >= 66 && 10 * px[0] < 18 * px[1];
    }
    std::vector<int> stack, part;
    for (int p = 0; p < T * T; p++) {
        if (!green[size_t(p)] || seen[size_t(p)]) continue;
        part.clear();
        stack.assign(1, p);
        // Marked when pushed, not when popped, so a pixel reached from several neighbours enters
        // the stack once and is counted once in the part's size.
        seen[size_t(p)] = 1;
        while (!stack.empty()) {
            int q = stack.back();
            stack.pop_back();
            part.push_back(q);
            int x = q % T, y = q / T;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : next) {
                // Must precede the index below. At the left edge x - 1 would otherwise land on the
                // last pixel of the row above and join parts that do not touch.
                if (nx < 0 || ny < 0 || nx >= T || ny >= T) continue;
                size_t n = size_t(ny * T + nx);
                if (!green[n] || seen[n]) continue;
                seen[n] = 1;
                stack.push_back(int(n));
            }
        }
        // A part of 79 pixels is dropped as a speck and one of 80 is kept whole. The size is known
        // only after the fill, which is why the pixels are collected in `part` first.
        if (part.size() >= RIB_PART)
            for (int q : part) ombrel_art_cavern_ribs_mask[q] = 1;
    }
    // Grown by one pixel in every direction.
    std::vector<uint8_t> before(ombrel_art_cavern_ribs_mask, ombrel_art_cavern_ribs_mask + T * T);
    // Neighbours are read from the copy taken before this pass. Reading the live mask would let
    // new pixels spread further in the same pass; as it is, a lone pixel at (10, 10) becomes the
    // block from 9 to 11 on both axes.
    for (int y = 0; y < T; y++) {
        for (int x = 0; x < T; x++) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < T && ny < T && before[size_t(ny * T + nx)])
                        ombrel_art_cavern_ribs_mask[y * T + x] = 1;
                }
        }
    }
}

uint8_t* cavern_tile(int t) {
    // t must be 0, 1 or 2, as the buffer holds three tiles. Tiles 0 and 2 come from the ribs file
    // and tile 1 from the brain file.
    return ombrel_art_cavern_tiles + size_t(t) * ombrel_frame_bytes(OMBREL_CAVERN_TILE, OMBREL_CAVERN_TILE);
}

// Tile 0 from the left half, tile 2 from the right half, then the mask.
void cavern_ribs(ombrel_image& img, const char*) {
    constexpr int T = OMBREL_CAVERN_TILE;
    // The exact size also guarantees that each texel call below returns a pixel, since the copies
    // do not test for null.
    if (!sized(img, 2 * T, T)) return refuse(img);
    for (int y = 0; y < T; y++) {
        for (int x = 0; x < T; x++) {
            std::memcpy(cavern_tile(0) + (size_t(y) * T + size_t(x)) * 4, texel(img, x, y), 4);
            std::memcpy(cavern_tile(2) + (size_t(y) * T + size_t(x)) * 4, texel(img, T + x, y), 4);
        }
    }
    // Reads tile 0, so it has to follow the copy loop.
    ribs_mask();
}

// Tile 1 by point sampling, any size.
void cavern_brain(ombrel_image& img, const char*) {
    constexpr int T = OMBREL_CAVERN_TILE;
    const int64_t w = img.width, h = img.height;
    for (int j = 0; j < T; j++) {
        for (int i = 0; i < T; i++) {
            // The first pixel of each cell is taken as it is, without blending. When the image is
            // smaller than the tile some cells are empty, and their output pixels are left
            // unwritten.
            span columns = cell(w, i, T), rows = cell(h, j, T);
            const uint8_t* p = texel(img, columns.begin, rows.begin);
            if (columns.end > columns.begin && rows.end > rows.begin && p)
                std::memcpy(cavern_tile(1) + (size_t(j) * T + size_t(i)) * 4, p, 4);
        }
    }
}

// Three frames of the boss, each 850 canvas units wide around its centre;
// only its own part of the canvas gives colour, but every column of a
// window counts.
void dragon_boss(ombrel_image& img, const char*) {
    struct part {
        int centre, lo, hi;
    };
    // Each centre lies in the middle of a third of the canvas, while lo and hi bound the columns
    // that may give colour to that frame. The frames are wider than a third, so without these
    // bounds they would pick up parts of their neighbours.
    constexpr part parts[3] = {{362, 0, 620}, {1086, 620, 1510}, {1810, 1510, 2172}};
    constexpr int W = OMBREL_DRAGON_FRAME_W, H = OMBREL_DRAGON_FRAME_H, SPAN = 850;
    const int64_t w = img.width, h = img.height;
    for (int f = 0; f < 3; f++) {
        const part& p = parts[f];
        uint8_t* out = ombrel_art_dragon_boss_frames + size_t(f) * ombrel_frame_bytes(W, H);
        // Converted from canvas units to the image's real width, so this file may have any size.
        // An image half as wide as the canvas has the first gate at columns 0 to 309.
        span gate = {std::max<int64_t>(w * p.lo / CANVAS_W, 0), std::min(w * p.hi / CANVAS_W, w)};
        for (int j = 0; j < H; j++) {
            span rows = cell(h, j, H);
            if (rows.end <= rows.begin) continue;
            for (int i = 0; i < W; i++) {
                // Window edges may lie off the canvas: frame 0 starts at 362 - 425 = -63 and frame
                // 2 ends at 1810 + 425 = 2235. Those columns give no colour.
                int64_t first = p.centre - SPAN / 2 + i * SPAN / W, last = p.centre - SPAN / 2 + (i + 1) * SPAN / W;
                span columns = {w * first / CANVAS_W, w * last / CANVAS_W};
                if (columns.end <= columns.begin) continue;
                // Counted before the cut to the gate, so colour fades out at a part's border. If
                // one opaque column of a four-column window lies inside, the alpha is 255 / 4 =
                // 63.
                int64_t counted = (columns.end - columns.begin) * (rows.end - rows.begin);
                // May come out with end before begin when the window lies outside the gate.
                // average then reads nothing and leaves the pixel alone.
                span read = {std::max(columns.begin, gate.begin), std::min(columns.end, gate.end)};
                average(img, read, rows, counted, out + (size_t(j) * W + size_t(i)) * 4);
            }
        }
    }
}

void boss_cannon(ombrel_image& img, const char*) {
    for (int v = 0; v < 2; v++) {
        bounds b = box_start(img);
        // Each half gets its own box, in sheet columns, so the two frames are fitted separately.
        scan(img, cell(img.width, v, 2), 0, OPAQUE, b);
        if (b.empty()) continue;
        frame_over(img, b, OMBREL_CANNON_FRAME, OMBREL_CANNON_FRAME,
                   ombrel_art_boss_cannon_frames64 + v * ombrel_frame_bytes(OMBREL_CANNON_FRAME, OMBREL_CANNON_FRAME));
        // Resampled from the full image again and not from the larger frame, so the pixels are
        // averaged only once.
        frame_over(img, b, OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME,
                   ombrel_art_boss_cannon_frames32 + v * ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME));
    }
}

void late_guardian(ombrel_image& img, const char*) {
    constexpr int N = OMBREL_LATE_GUARDIAN_FRAME;
    // Both halves are framed edge to edge with no search for opaque pixels, so the position of the
    // figure within its half carries over into the frame. Plain windows mean that an image smaller
    // than the frame leaves some pixels unwritten.
    int64_t half = img.width / 2;
    for (int c = 0; c < 2; c++)
        resample(img, {c * half, half, N, false}, {0, img.height, N, false},
                 ombrel_art_late_guardian_frames + c * ombrel_frame_bytes(N, N));
}

// The bottom rows past 732/749 of the height are never used.
void flight_gateway(ombrel_image& img, const char*) {
    constexpr int W = OMBREL_GATEWAY_FRAME_W, H = OMBREL_GATEWAY_FRAME_H;
    // An image 1498 rows high uses rows 0 to 1463. Scaling the fraction by the height keeps the
    // cut at the same place for any size.
    int64_t half = img.width / 2, used = int64_t(img.height) * 732 / 749;
    for (int c = 0; c < 2; c++)
        resample(img, {c * half, half, W, true}, {0, used, H, true},
                 ombrel_art_flight_gateway_frames + c * ombrel_frame_bytes(W, H));
}

bounds extent_bounds(const ombrel_art_extent& e) { return {e.left, e.top, e.right, e.bottom}; }

void flight_turret(ombrel_image& img, const char*) {
    constexpr int N = OMBREL_SMALL_FRAME;
    int64_t half = img.width / 2;
    // The second cell runs to the full width, so an odd last column belongs to it. The scan stays
    // in sheet columns, which is what frame_over expects.
    const span columns[2] = {{0, half}, {half, img.width}};
    for (int c = 0; c < 2; c++) {
        ombrel_art_extent& e = ombrel_art_flight_turret_cells[c];
        // A cell without opaque pixels leaves its frame unwritten, but the image is kept and the
        // other cell is still handled.
        if (scan_extent(img, e, columns[c], 0, img.width))
            frame_over(img, extent_bounds(e), N, N, ombrel_art_flight_turret_frames + c * ombrel_frame_bytes(N, N));
    }
}

// Framed even without an opaque pixel: over the extent as the scan leaves
// it, windows cut to the image.
void flight_islet(ombrel_image& img, const char*) {
    // A local extent, so it starts at zero on every load. For a 100-wide image without opaque
    // pixels, left stays 100 and right 0; the length is then -99, and one-column windows step back
    // from column 100 towards the left.
    ombrel_art_extent e{};
    scan_extent(img, e, {0, img.width}, 0, img.width);
    frame_over(img, extent_bounds(e), OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, ombrel_art_flight_islet_grid);
}

void guardian_dart(ombrel_image& img, const char*) {
    bounds b = whole_bounds(img);
    // Without an opaque pixel the grid stays as it was, while the image itself is kept.
    if (!b.empty()) frame_over(img, b, OMBREL_DART_FRAME_W, OMBREL_DART_FRAME_H, ombrel_art_guardian_dart_grid);
}

// ---- The set, in load order.

using rule = void (*)(ombrel_image& img, const char* path);

// The image pointer refers to one of the globals above, and the rule runs only after a successful
// decode, so it can count on having pixels.
struct asset_file {
    const char* name;
    ombrel_image* image;
    rule take;                      // null: taken as it decodes
    bool missing_reported = false;  // the hero sheets
};

// Order matters for the hero sheets: the first must come before the other two, which are compared
// with it. Positions in this table are also the indexes that ombrel_asset_entry takes.
const asset_file asset_files[] = {
    {"bonus-bricks-v2.png", &ombrel_art_bonus_bricks, nullptr},
    {"bonus-pharaoh-v2.png", &ombrel_art_bonus_pharaoh, nullptr},
    {"bonus-frieze-v3.png", &ombrel_art_bonus_frieze, nullptr},
    {"bonus-treasures-v1.png", &ombrel_art_bonus_treasures, nullptr},
    {"phoenix-v1.png", &ombrel_art_phoenix, nullptr},
    {"flying-mask-v2.png", &ombrel_art_flying_mask, nullptr},
    {"hero-v1.png", &ombrel_art_hero_sheets[0], hero_sheet<0>, true},
    {"hero-down-v1.png", &ombrel_art_hero_sheets[1], hero_sheet<1>, true},
    {"hero-level-v1.png", &ombrel_art_hero_sheets[2], hero_sheet<2>, true},
    {"orb-v1.png", &ombrel_art_orb,
     [](ombrel_image& i, const char*) { store_box(i, halves_bounds(i), ombrel_art_orb_box, true); }},
    {"bolt-v1.png", &ombrel_art_bolt,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_bolt_box, true); }},
    {"ground-v1.png", &ombrel_art_ground,
     [](ombrel_image& i, const char*) {
         registered(i, "Ground artwork registration requires its original 2172x724 canvas");
     }},
    {"wyvern-v1.png", &ombrel_art_wyvern,
     [](ombrel_image& i, const char*) { registered(i, "Wyvern registration requires its original 2172x724 canvas"); }},
    {"pod-v1.png", &ombrel_art_pod,
     [](ombrel_image& i, const char*) { store_box(i, halves_bounds(i), ombrel_art_pod_box, false); }},
    {"spindle-v1.png", &ombrel_art_spindle,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_spindle_box, false); }},
    {"pellet-v1.png", &ombrel_art_pellet,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_pellet_box, false); }},
    {"shot-v1.png", &ombrel_art_shot,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_shot_box, false); }},
    {"impact-v1.png", &ombrel_art_impact,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_impact_box, false); }},
    {"guardian-v1.png", &ombrel_art_guardian,
     [](ombrel_image& i, const char*) {
         registered(i, "Guardian registration requires its original 2172x724 canvas");
     }},
    {"blue-orb-v1.png", &ombrel_art_blue_orb,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_blue_orb_box, false); }},
    {"green-orb-v1.png", &ombrel_art_green_orb,
     [](ombrel_image& i, const char*) { store_box(i, whole_bounds(i), ombrel_art_green_orb_box, false); }},
    {"serpent-v1.png", &ombrel_art_serpent,
     [](ombrel_image& i, const char*) { registered(i, "Serpent registration requires its original 2172x724 canvas"); }},
    {"burst-v1.png", &ombrel_art_burst,
     [](ombrel_image& i, const char*) { registered(i, "Burst registration requires its original 2172x724 canvas"); }},
    {"grounded-cutout-v1.png", &ombrel_art_grounded_cutout,
     [](ombrel_image& i, const char*) { require_size(i, 1536, 1024); }},
    {"turret-v1.png", &ombrel_art_turret,
     [](ombrel_image& i, const char*) { sheet_cells(i, ombrel_art_turret_cells, 2); }},
    {"mechanical-boss-body-v2.png", &ombrel_art_mechanical_boss_body, nullptr},
    {"mechanical-boss-closed-v2.png", &ombrel_art_mechanical_boss_closed, nullptr},
    {"mechanical-boss-v2.png", &ombrel_art_mechanical_boss, nullptr},
    {"spring-jumper-v1.png", &ombrel_art_spring_jumper, spring_jumper},
    {"chamber-eyes-v2.png", &ombrel_art_chamber_eyes,
     [](ombrel_image& i, const char*) { sheet_cells(i, ombrel_art_chamber_eyes_cells, 5); }},
    {"powerup-v1.png", &ombrel_art_powerup,
     [](ombrel_image& i, const char*) { whole_extent(i, ombrel_art_powerup_extent); }},
    {"jump-v1.png", &ombrel_art_jump, jump},
    {"death-halo-v1.png", &ombrel_art_death_halo,
     [](ombrel_image& i, const char*) { whole_extent(i, ombrel_art_death_halo_extent); }},
    {"swirl-v1.png", &ombrel_art_swirl, swirl},
    {"flash-v1.png", &ombrel_art_flash, [](ombrel_image& i, const char*) { whole_extent(i, ombrel_art_flash_extent); }},
    {"walk-v1.png", &ombrel_art_walk, [](ombrel_image& i, const char*) { require_size(i, CANVAS_W, CANVAS_H); }},
    {"cavern-tissue-v2.png", &ombrel_art_cavern_tissue, nullptr},
    {"cavern-details-v1.png", &ombrel_art_cavern_details, nullptr},
    {"cavern-sandstone-v1.png", &ombrel_art_cavern_sandstone, nullptr},
    {"cavern-ribs-public-v1.png", &ombrel_art_cavern_ribs_public, cavern_ribs},
    {"cavern-brain-v2.png", &ombrel_art_cavern_brain, cavern_brain},
    {"guardian-reliefs-v1.png", &ombrel_art_guardian_reliefs, nullptr},
    {"temple-jade-v2.png", &ombrel_art_temple_jade, nullptr},
    {"temple-panel-v2.png", &ombrel_art_temple_panel, nullptr},
    {"temple-statue-v2.png", &ombrel_art_temple_statue, nullptr},
    {"flight-sandstone-v2.png", &ombrel_art_flight_sandstone, nullptr},
    {"flight-heads-v4.png", &ombrel_art_flight_heads, nullptr},
    {"arena-pilaster-v1.png", &ombrel_art_arena_pilaster, nullptr},
    {"arena-bricks-v1.png", &ombrel_art_arena_bricks, nullptr},
    {"dragon-boss-v3.png", &ombrel_art_dragon_boss, dragon_boss},
    {"boss-cannon-v1.png", &ombrel_art_boss_cannon, boss_cannon},
    {"late-guardian-v1.png", &ombrel_art_late_guardian, late_guardian},
    {"flight-gateway-v1.png", &ombrel_art_flight_gateway, flight_gateway},
    {"flight-water-v2.png", &ombrel_art_flight_water, nullptr},
    {"flight-turret-v1.png", &ombrel_art_flight_turret, flight_turret},
    {"flight-islet-v1.png", &ombrel_art_flight_islet, flight_islet},
    {"title-v1.png", &ombrel_art_title, nullptr},
    {"ui-font-v1.png", &ombrel_art_ui_font, nullptr},
    {"guardian-dart-v1.png", &ombrel_art_guardian_dart, guardian_dart},
};
// ombrel_asset_entry checks its index against this constant, so the table must have exactly that
// many rows.
static_assert(std::size(asset_files) == OMBREL_ASSET_COUNT);

// Decodes the file into its record; false when it is missing, refused by
// the file rule or undecodable (the record then stays null, 0 x 0).
bool decode(const std::string& path, ombrel_image& img) {
    // The old record is overwritten without being freed, so pixels from an earlier load must be
    // released before loading again.
    img = {};
    if (path.size() >= PATH_BUFFER) return false;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (cyc_read_file(path.c_str(), FILE_LIMIT, &bytes, &reason) != cyc_read_status::ok) return false;
    // On success the pixels belong to the record and are given back through ombrel_free_rgba, in
    // refuse or ombrel_assets_release. The file's bytes are dropped on return.
    img.rgba = ombrel_decode_rgba(bytes.data(), bytes.size(), &img.width, &img.height);
    return img.rgba != nullptr;
}

struct derived_data {
    void* data;
    size_t size;
};

template <typename T>
derived_data whole(T& object) {
    // T is deduced as the full array type, so sizeof covers every element. Passing a pointer here
    // would record only the pointer's size.
    return {&object, sizeof object};
}

// Everything ombrel_assets_release zeroes. New derived storage needs a row here, or its old
// contents survive a release. hero_bounds is absent because each load resets it.
const derived_data derived[] = {
    whole(ombrel_art_hero_box),
    whole(ombrel_art_hero_frames),
    whole(ombrel_art_orb_box),
    whole(ombrel_art_bolt_box),
    whole(ombrel_art_pod_box),
    whole(ombrel_art_spindle_box),
    whole(ombrel_art_pellet_box),
    whole(ombrel_art_shot_box),
    whole(ombrel_art_impact_box),
    whole(ombrel_art_blue_orb_box),
    whole(ombrel_art_green_orb_box),
    whole(ombrel_art_turret_cells),
    whole(ombrel_art_spring_jumper_cells),
    whole(ombrel_art_chamber_eyes_cells),
    whole(ombrel_art_powerup_extent),
    whole(ombrel_art_death_halo_extent),
    whole(ombrel_art_flash_extent),
    whole(ombrel_art_jump_cells),
    whole(ombrel_art_flight_turret_cells),
    whole(ombrel_art_swirl_cells),
    whole(ombrel_art_cavern_tiles),
    whole(ombrel_art_cavern_ribs_mask),
    whole(ombrel_art_dragon_boss_frames),
    whole(ombrel_art_boss_cannon_frames64),
    whole(ombrel_art_boss_cannon_frames32),
    whole(ombrel_art_late_guardian_frames),
    whole(ombrel_art_flight_gateway_frames),
    whole(ombrel_art_flight_turret_frames),
    whole(ombrel_art_flight_islet_grid),
    whole(ombrel_art_guardian_dart_grid),
};

}  // namespace

bool ombrel_asset_entry(int index, const char** name, ombrel_image** image) {
    // On a bad index both outputs are left untouched. Otherwise the caller gets the live record,
    // not a copy, which may have null pixels.
    if (index < 0 || index >= OMBREL_ASSET_COUNT) return false;
    *name = asset_files[index].name;
    *image = asset_files[index].image;
    return true;
}

void ombrel_assets_load_from(const char* base) {
    // No sheet size is known yet, so the largest int stands in for width and height. The bounds
    // count as empty until a sheet has an opaque pixel.
    hero_bounds = {INT_MAX, INT_MAX, -1, -1};
    for (const asset_file& f : asset_files) {
        // `base` must end with a path separator, since the folder name is appended directly.
        std::string path = std::string(base) + "assets/" + f.name;
        // One missing or undecodable file does not stop the others. Its rule is skipped, so the
        // data derived from it stays as it was.
        if (!decode(path, *f.image)) {
            if (f.missing_reported) std::fprintf(stderr, "Enhanced animation asset unavailable: %s\n", path.c_str());
            continue;
        }
        if (f.take) f.take(*f.image, path.c_str());
    }
    hero_frames();
}

void ombrel_assets_load() {
    if (ombrel_assets_loaded) return;
    // Set before anything can fail, so an unsuccessful attempt is not repeated on later calls
    // until ombrel_assets_release clears the flag.
    ombrel_assets_loaded = 1;
    char* base = SDL_GetBasePath();
    if (!base) return;
    std::string folder = base;
    // SDL hands the string over to the caller, so it is copied first and then freed here.
    SDL_free(base);
    ombrel_assets_load_from(folder.c_str());
}

void ombrel_assets_release() {
    for (const asset_file& f : asset_files) {
        ombrel_free_rgba(f.image->rgba);
        *f.image = {};
    }
    // Zeroing is part of preparing the next load: extent scans continue from stored edges, the
    // ribs mask is only ever added to, and skipped frame pixels keep their old bytes.
    for (const derived_data& d : derived) std::memset(d.data, 0, d.size);
    ombrel_assets_loaded = 0;
}
