// The disk overlay: a small panel at the top of the picture that says which
// side is in the drive, what a pending swap will insert, whether the swap
// waits for a disk write, how the motor and the disk save stand, and what
// the next press of the DISK key will do. The text comes from the action
// controller's status (action.h); the panel is drawn with a built-in 3x5
// pixel font into a 32-bit ARGB picture, clipped to it. The window draws its
// own notices with the same panel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "action.h"

constexpr uint32_t CYC_OVERLAY_HEADING_COLOUR = 0xFFD25A;
constexpr uint32_t CYC_OVERLAY_TEXT_COLOUR = 0xE6E6E6;

// "DISK n SIDE A/B" for side s >= 0, "NO DISK" for a negative side.
void cyc_disk_side_label(char* buffer, size_t size, int32_t side);
// The glyph's five rows (bit 2 the left column), or null for a blank or a
// character the font lacks; a-z read as A-Z.
const uint8_t* cyc_disk_overlay_glyph(char c);
// The heading and the detail lines ('\n' between them) of a status; the key
// name is what the next press is called ("DISK" when empty or null).
void cyc_disk_overlay_text(const cyc_disk_overlay_status& status, const char* key, char* heading,
                           size_t heading_size, char* detail, size_t detail_size);
// The panel with its text over a width x height picture, rows packed.
// Either text may be null or empty.
void cyc_disk_overlay_draw(uint32_t* pixels, int width, int height, const char* heading, const char* detail);
// One line at (x, y) with square pixels of scale x scale; the x after it.
int cyc_disk_overlay_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                               const char* text);
