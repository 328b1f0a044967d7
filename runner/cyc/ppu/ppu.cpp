// Placeholder picture unit until the full PPU lands: it keeps the line and
// dot counters and the vertical-blank flag so that frames end and NMIs fire.
#include "ppu.h"

#include <cstring>

#include "../machine/clock.h"

// Only the first half-step moves time, wrapping 341 dots into 262 lines; the second does nothing.
// Both half-steps and the CPU port work on the one record, so a register read can take away the
// flag the timing has just raised. The fast-path, hash and dump calls do nothing of their own.
cyc_ppu_t cyc_ppu;
uint8_t cyc_ppu_quiet;
uint8_t cyc_ppu_bus_idle;
uint16_t cyc_pic_index[CYC_PIC_W * CYC_PIC_H];
uint8_t cyc_pic_lines[CYC_PIC_H][6];
uint8_t cyc_pic_bg[CYC_PIC_W * CYC_PIC_H];

void cyc_ppu_power_on() {
    std::memset(&cyc_ppu, 0, sizeof cyc_ppu);
    cyc_ppu.odd_frame = 1;
}

void cyc_ppu_half_dot_first() {
    auto& p = cyc_ppu;
    if (++p.dot == 341) {
        p.dot = 0;
        if (++p.scanline == 262) p.scanline = 0;
    }
    // Counted from power-on, the 82182nd call gets here: 241 * 341 + 1.
    if (p.scanline == 241 && p.dot == 1) {
        p.vblank = 1;
        cyc_vblank_reached = 1;
        cyc_frame_done = 1;
    } else if (p.scanline == 261 && p.dot == 1) {
        p.vblank = 0;
    }
}

void cyc_ppu_half_dot_second() {}

uint8_t cyc_ppu_cpu_read(uint16_t address) {
    if ((address & 7) != 2) return cyc_ppu.io_bus;
    // With vblank 1 and io_bus 0x45 this gives 0x85; bits 5 and 6 read as 0.
    uint8_t v = uint8_t(cyc_ppu.vblank << 7 | (cyc_ppu.io_bus & 0x1F));
    cyc_ppu.vblank = 0;
    return v;
}

void cyc_ppu_cpu_write(uint16_t address, uint8_t value) {
    cyc_ppu.io_bus = value;
    if ((address & 7) == 0) cyc_ppu.nmi_enable = value >> 7;
}

void cyc_ppu_leave_fast_path() {}
bool cyc_ppu_is_quiet() { return false; }
uint64_t cyc_ppu_hash(uint64_t seed) { return seed; }
void cyc_ppu_dump(FILE*) {}
const uint8_t (*cyc_ppu_line_records())[6] { return cyc_pic_lines; }
const uint8_t* cyc_ppu_bg_opaque() { return cyc_pic_bg; }
