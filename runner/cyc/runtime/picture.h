// The picture API: what a compositor or the game's mod reads of what the PPU
// drew in the frame just run: the per-line scroll and table settings taken
// at dot 1 of each visible line, the sprite attribute memory, pattern and
// nametable bytes through the cartridge's present mapping, palette colours,
// and redraws of sprites and tiles into the caller's picture.
//
// Nothing here changes the machine. Line numbers are clamped to 0-239. Every
// ARGB colour takes the emphasis bits of the mask recorded for line 239.
#pragma once
#include <cstdint>

int cyc_line_scroll_x(int line);  // 0-511 at the line's left edge
int cyc_line_scroll_y(int line);  // 0-495: 240 for the lower nametables, plus the line within
int cyc_line_bg_table(int line);  // $0000 or $1000
int cyc_line_sprite_table(int line);
int cyc_line_sprite_16(int line);  // 1 for 8x16 sprites
int cyc_line_mask(int line);       // the $2001 value
const uint8_t* cyc_picture_oam();  // 256 bytes; do not write through it
uint8_t cyc_picture_chr_byte(uint16_t address);
uint8_t cyc_picture_nametable_byte(uint16_t address);  // $2000-$2FFF
uint8_t cyc_picture_palette_index(int index);          // 6 bits
uint32_t cyc_picture_palette_argb(int index);

// Called for each sprite about to be drawn, with the column it would be
// drawn at; 0 skips it, else it is drawn at *draw_x (which it may change).
using cyc_sprite_filter = int (*)(int sprite, int x, int top_line, int* draw_x, void* user);

// Draws the frame's sprites (63 down to 0, so lower numbers end on top)
// into pixels (width is also the stride). With a behind map, behind-
// background sprites leave its nonzero pixels alone.
void cyc_picture_draw_sprites(uint32_t* pixels, int width, int height, int x_offset, const uint8_t* behind,
                              cyc_sprite_filter filter, void* user);

// Tile flags: bit 0 flip horizontally, bit 1 vertically, bit 2 skip the
// pixels whose mask byte is set; drawn (when given) marks the pixels drawn.
void cyc_picture_draw_tile(uint32_t* pixels, int width, int height, int x, int y, uint16_t pattern, int palette,
                           int flags, const uint8_t* mask, uint8_t* drawn);
