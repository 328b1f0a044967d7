// What the picture unit's own files share: the CPU port (port.cpp), the dot
// clock with the background pipeline and the PPU memory bus (dot.cpp), the
// sprite side and pixel composition (sprites.cpp). Nothing outside
// runner/cyc/ppu/ includes this header.
#pragma once
#include <cstdint>

#include "../machine/clock.h"
#include "ppu.h"

// Lines 0-239 are visible; a render line is a visible line or the pre-render line 261.
inline bool cyc_ppu_render_line(unsigned line) { return line < 240 || line == 261; }
inline bool cyc_ppu_rendering() { return (cyc_ppu.show_bg | cyc_ppu.show_spr) != 0; }

// Fine Y, then coarse Y: row 29 wraps to the other vertical nametable, rows
// 30 and 31 (attribute memory used as tiles) wrap without switching.
inline uint16_t cyc_ppu_vertical_increment(uint16_t v) {
    if ((v & 0x7000) != 0x7000) return uint16_t((v + 0x1000) & 0x7FFF);
    unsigned y = (v >> 5) & 31;
    if (y == 29) {
        y = 0;
        v ^= 0x0800;
    } else {
        y = (y + 1) & 31;
    }
    return uint16_t((y << 5) | (v & 0x0C1F));
}

// Palette entry of a palette-space address: $3F10/$3F14/$3F18/$3F1C are
// entries 0, 4, 8 and 12.
inline unsigned cyc_ppu_palette_slot(unsigned address) {
    return address & (address & 3 ? 0x1F : 0x0C);
}

// PPU memory bus (dot.cpp).
uint8_t cyc_ppu_bus_access();
void cyc_ppu_bus_write(uint8_t data);
void cyc_ppu_bg_fetch();

// CPU port (port.cpp): the pieces of the half-steps that belong to it, in
// the order the half-steps call them.
void cyc_ppu_countdown_2005();
void cyc_ppu_chains_first();
void cyc_ppu_countdown_2006();
void cyc_ppu_countdowns_2001();
void cyc_ppu_read_buffer_load();
void cyc_ppu_chains_second();

// The open-bus latch loses a bit whose deadline has come; the clock counts
// only while some bit is set.
void cyc_ppu_decay_due();
inline void cyc_ppu_decay() {
    auto& p = cyc_ppu;
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next) cyc_ppu_decay_due();
}

// Sprites and pixels (sprites.cpp).
void cyc_ppu_sprite_dot();
void cyc_ppu_pixel();
void cyc_ppu_sprite_shift();
bool cyc_ppu_sprites_loaded();
