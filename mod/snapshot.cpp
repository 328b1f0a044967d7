/*
 * Copies the picture unit's memory, palette and per-line registers into one global record, hashing
 * each tile from the copied bytes. Fingerprint and background colour queries are then answered
 * from that copy alone. ombrel_take_snapshot has to run before them, because they read the global
 * without checking that it was filled.
 */
#include "snapshot.h"

#include "cyc/state/hash.h"
#include "picture_source.h"

ombrel_snapshot ombrel_ppu_snapshot;

void ombrel_take_snapshot() {
    ombrel_snapshot& s = ombrel_ppu_snapshot;
    const ombrel_picture_source& api = ombrel_picture;
    for (int a = 0; a < int(sizeof s.chr); a++) s.chr[a] = api.chr_byte(uint16_t(a));
    for (int a = 0; a < int(sizeof s.nametables); a++) s.nametables[a] = api.nametable_byte(uint16_t(0x2000 + a));
    for (int t = 0; t < OMBREL_TILES; t++) s.tile_hash[t] = cyc_fnv1a32(s.chr + 16 * t, 16);
    for (int i = 0; i < 32; i++) s.palette[i] = api.palette_argb(i);
    for (int y = 0; y < OMBREL_PIC_H; y++) {
        s.line_mask[y] = uint8_t(api.line_mask(y));
        s.line_bg_table[y] = uint16_t(api.line_bg_table(y));
        s.line_scroll_x[y] = api.line_scroll_x(y);
        s.line_scroll_y[y] = api.line_scroll_y(y);
    }
}

bool ombrel_fingerprints_match(int first, const uint32_t* values, int count) {
    for (int i = 0; i < count; i++)
        if (ombrel_ppu_snapshot.tile_hash[first + i] != values[i]) return false;
    return true;
}

bool ombrel_fingerprint_is(int tile, uint32_t value) { return ombrel_ppu_snapshot.tile_hash[tile] == value; }

namespace {

int wrap(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

}  // namespace

uint32_t ombrel_sample_background(int x, int line) {
    const ombrel_snapshot& s = ombrel_ppu_snapshot;
    int m = s.line_mask[line];
    if (!(m & 0x08) || (x <= 7 && !(m & 0x02))) return s.palette[0];
    // With scroll 300 and x 10, px is 310: the right-hand table (+1024), lx 54, tile column 6.
    int px = wrap(s.line_scroll_x[line] + x, 512);
    // The line number is not added, because line_scroll_y already holds the row shown on this
    // line; 485 wraps to 5.
    int yy = wrap(s.line_scroll_y[line], 480);
    int base = 2048 * (yy / 240) + 1024 * (px / 256);
    int lx = px % 256, ly = yy % 240;
    int tile = s.nametables[(base + 32 * (ly / 8) + lx / 8) & 0xFFF];
    int attribute = s.nametables[(base + 0x3C0 + 8 * (ly / 32) + lx / 32) & 0xFFF];
    // An attribute byte covers 32 x 32 pixels with two bits per 16 x 16 quarter; lx 54 and ly 20
    // give a shift of 6.
    int group = (attribute >> (4 * ((ly / 16) & 1) + 2 * ((lx / 16) & 1))) & 3;
    int a = tile * 16 + s.line_bg_table[line] + yy % 8;
    int bit = 7 - px % 8;
    int low = s.chr[a & 0x1FFF], high = s.chr[(a + 8) & 0x1FFF];
    int value = ((low >> bit) & 1) + 2 * ((high >> bit) & 1);
    return value == 0 ? s.palette[0] : s.palette[4 * group + value];
}
