// The NTSC palette: the colour of each 9-bit picture index (six bits of
// palette colour, three emphasis bits), found by building the composite
// signal the PPU makes for it over its twelve phases and decoding it with a
// standard YUV matrix. No gamma correction.
#pragma once
#include <cstdint>

extern uint32_t cyc_palette[512];  // ARGB, alpha always $FF

void cyc_palette_build();
