// A stand-in for the picture API backed by plain arrays, so that a test
// builds a frame sprite by sprite and tile by tile: installed, it takes the
// place of the live machine in everything the compositor reads. Its
// sprite redraw follows the live one rule for rule; the tests compare the
// two on the project's own scene program.
#pragma once
#include <array>
#include <cstdint>

namespace ombrel_test {

struct picture_arrays {
    std::array<uint32_t, 256 * 240> frame;
    std::array<uint8_t, 256 * 240> bg_opaque;
    std::array<uint8_t, 256> oam;
    std::array<uint8_t, 8192> chr;
    std::array<uint8_t, 4096> nametables;
    std::array<uint32_t, 32> palette;  // ARGB
    std::array<uint8_t, 240> mask;
    std::array<uint8_t, 240> flags;  // bit 5 tall sprites, 4 background $1000, 3 sprites $1000
    std::array<int, 240> scroll_x, scroll_y;  // as the lines start: scroll_y includes the line
};

extern picture_arrays picture;

// Everything zero but the mask (background and sprites shown everywhere),
// the lines' vertical scroll (line y shows plane line y) and every sprite
// off screen (Y 255).
void picture_clear();
// The live machine's picture, read through the real API.
void picture_copy_live();
// Puts the double in (or the live API back) as the compositor's source.
void picture_install();
void picture_uninstall();

void picture_sprite(int index, int x, int y, int tile, int attribute);

}  // namespace ombrel_test
