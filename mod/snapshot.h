// The picture unit's state as the compositor reads it: captured once at
// the start of every enhanced present, before any phase looks at it, and
// never changed afterwards within the call.
#pragma once
#include <cstdint>

constexpr int OMBREL_PIC_W = 256, OMBREL_PIC_H = 240;
constexpr int OMBREL_TILES = 512;  // 0-255: table $0000, 256-511: table $1000

struct ombrel_snapshot {
    uint8_t chr[8192];              // PPU $0000-$1FFF through the CHR banking
    uint8_t nametables[4096];       // $2000-$2FFF: a 2 x 2 plane of 1 KB tables
    uint32_t tile_hash[OMBREL_TILES];  // FNV-1a-32 of each tile's 16 bytes
    uint32_t palette[32];           // ARGB with the frame's emphasis
    uint8_t line_mask[OMBREL_PIC_H];
    uint16_t line_bg_table[OMBREL_PIC_H];  // 0 or 0x1000
    int32_t line_scroll_x[OMBREL_PIC_H];   // 0-511
    int32_t line_scroll_y[OMBREL_PIC_H];   // 0-495
};

extern ombrel_snapshot ombrel_ppu_snapshot;

void ombrel_take_snapshot();
// Tiles first .. first + count - 1 have the given fingerprints, in order.
bool ombrel_fingerprints_match(int first, const uint32_t* values, int count);
bool ombrel_fingerprint_is(int tile, uint32_t value);
// The colour the background alone shows at (x, line) of the 256 x 240
// picture: palette entry 0 where it is off or clipped or transparent.
uint32_t ombrel_sample_background(int x, int line);
