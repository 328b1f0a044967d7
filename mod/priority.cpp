/*
 * Settles, per canvas pixel, whether artwork or a console sprite is in front, and holds the colour
 * arithmetic for artwork. The map must be built from the frame's OAM before artwork claims pixels
 * in it. A successful claim stores a value no greater than the one it replaces, so ownership moves
 * only towards the front until the next build. Building and claiming both read the snapshot's line
 * masks, so the snapshot has to belong to the same frame.
 */
#include "priority.h"

#include <cstring>

#include "picture_source.h"

uint8_t ombrel_priority_map[OMBREL_CANVAS_W * OMBREL_CANVAS_H];

namespace {

constexpr uint8_t MASK_SPRITES_LEFT = 0x04, MASK_SPRITES = 0x10;

struct sprite_row {
    uint8_t low, high;
};

// Vertical flip runs over the full sprite height, so it also swaps the two tiles of an 8x16
// sprite. Tile 0x85, flipped, height 16, row 3: rr is 12, bit 0 selects the table at 0x1000, and
// the low plane is read at 0x1854, the high one at 0x185C.
sprite_row pattern_row(int tile, int attribute, int row, int line, int height) {
    int rr = attribute & 0x80 ? height - 1 - row : row;
    int address = height == 16 ? ((tile & 1) * 0x1000 + ((tile & 0xFE) + rr / 8) * 16 + (rr & 7))
                               : (ombrel_picture.line_sprite_table(line) + tile * 16 + (rr & 7));
    const uint8_t* chr = ombrel_ppu_snapshot.chr;
    return {chr[address & 0x1FFF], chr[(address + 8) & 0x1FFF]};
}

// Keeps the smaller index, so the result does not depend on the order in which sprites are
// visited.
void own(uint8_t* map, int i, int px, int line) {
    for (int f = 0; f < 2; f++)
        for (int e = 0; e < 2; e++) {
            uint8_t& m = map[(2 * line + f) * OMBREL_CANVAS_W + 2 * px + e];
            if (i < m) m = uint8_t(i);
        }
}

}  // namespace

void ombrel_build_sprite_priority(uint8_t* map, const uint8_t* claimed) {
    std::memset(map, OMBREL_NO_OWNER, size_t(OMBREL_CANVAS_W) * OMBREL_CANVAS_H);
    const uint8_t* oam = ombrel_picture.oam();
    const uint8_t* opaque = ombrel_picture.bg_opaque();
    for (int i = 0; i < 64; i++) {
        const uint8_t* s = oam + 4 * i;
        int y = s[0], tile = s[1], attribute = s[2], x = s[3];
        // OAM Y is one less than the first line drawn, so Y 239 would start below the picture.
        if (claimed[i] || y > 238) continue;
        for (int k = 0; k < 16; k++) {
            int line = y + 1 + k;
            if (line > 239) break;
            // The mask is read per line because sprites may be switched on or off partway down the
            // frame.
            int mask = ombrel_ppu_snapshot.line_mask[line];
            int height = ombrel_picture.line_sprite_16(line) ? 16 : 8;
            if (!(mask & MASK_SPRITES) || k >= height) continue;
            sprite_row p = pattern_row(tile, attribute, k, line, height);
            for (int c = 0; c < 8; c++) {
                int px = x + c;
                if (px > 255 || (px < 8 && !(mask & MASK_SPRITES_LEFT))) continue;
                // Bit 7 is the leftmost pixel of a pattern row; horizontal flip reads from bit 0
                // instead.
                int bit = attribute & 0x40 ? c : 7 - c;
                if (!((p.low | p.high) >> bit & 1)) continue;
                if ((attribute & 0x20) && opaque[line * 256 + px]) continue;
                own(map, i, px, line);
            }
        }
    }
}

bool ombrel_claim_pixel(uint8_t* map, unsigned priority, int x, int y) {
    // The unsigned comparisons also turn away negative priorities and coordinates.
    if (priority >= OMBREL_NO_OWNER || unsigned(x) >= unsigned(OMBREL_CANVAS_W) ||
        unsigned(y) >= unsigned(OMBREL_CANVAS_H))
        return false;
    // Canvas coordinates are doubled: the console's left 8 columns are canvas x 0 to 15.
    int mask = ombrel_ppu_snapshot.line_mask[y / 2];
    if (!(mask & MASK_SPRITES) || (x < 16 && !(mask & MASK_SPRITES_LEFT))) return false;
    uint8_t& owner = map[y * OMBREL_CANVAS_W + x];
    if (priority > owner) return false;
    owner = uint8_t(priority);
    return true;
}

int ombrel_lowest_claimed(const uint8_t* claimed) {
    for (int i = 0; i < 64; i++)
        if (claimed[i]) return i;
    return OMBREL_NO_OWNER;
}

uint32_t ombrel_copy(const ombrel_art_pixel& p) { return ombrel_argb({p.r, p.g, p.b}); }

uint32_t ombrel_blend(ombrel_rgb src, int alpha, uint32_t dst) {
    ombrel_rgb d = ombrel_rgb_of(dst);
    // Alpha 255 gives the source exactly and 0 the pixel below; alpha 128 with 200 over 100 gives
    // 38300 / 255 = 150.
    auto mix = [alpha](int s, int under) { return (s * alpha + under * (255 - alpha)) / 255; };
    return ombrel_argb({mix(src.r, d.r), mix(src.g, d.g), mix(src.b, d.b)});
}

ombrel_rgb ombrel_palette_tint(ombrel_rgb src, int p) {
    // Entries 16 on are the sprite palettes, four each; p = 1 gives entries 22 and 23.
    int e = 18 + 4 * (p & 3);
    ombrel_rgb two = ombrel_rgb_of(ombrel_ppu_snapshot.palette[e]);
    ombrel_rgb three = ombrel_rgb_of(ombrel_ppu_snapshot.palette[e + 1]);
    if (ombrel_max3(two) == 0 && ombrel_max3(three) == 0) return {0, 0, 0};
    int hi = ombrel_max3(src), lo = std::min({src.r, src.g, src.b});
    if (hi - lo < 33) return src;
    return ombrel_scaled(two, hi, 255);
}

ombrel_rgb ombrel_palette_scale(ombrel_rgb src, int n) { return ombrel_scaled(src, ombrel_entry_max(n), 255); }
