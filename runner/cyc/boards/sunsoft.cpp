// Sunsoft-3 (mapper 67) and Sunsoft-4 (mapper 68): 2 KB CHR banks and a
// 16 KB PRG bank at $8000 with the last 16 KB fixed at $C000.
//
// Sunsoft-3 has a 16-bit down-counting IRQ whose counter is written a byte
// at a time through one register, high byte first. Sunsoft-4 can take its
// nametables from CHR ROM (the upper 128 KB: its nametable banks always
// have bit 7 set).
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

// 0 vertical, 1 horizontal, 2 one-screen low, 3 one-screen high.
constexpr uint8_t mirroring_of_bits[4] = {1, 0, 2, 3};

// --- Sunsoft-3 ---------------------------------------------------------------

// Registers by (A - $8000) >> 11; the even ones are not decoded, except the
// first, which acknowledges the IRQ.
void sunsoft3_write(uint16_t address, uint8_t value) {
    unsigned index = (address >> 11) & 15;
    switch (index) {
    case 0: c.irq_out = 0; break;
    case 1: case 3: case 5: case 7: cyc_cart_map_chr_2k(index >> 1, value); break;
    case 9:
        // irq_mode: the next $C800 write sets the low byte.
        if (c.irq_mode) c.irq_counter16 = uint16_t((c.irq_counter16 & 0xFF00) | value);
        else c.irq_counter16 = uint16_t((c.irq_counter16 & 0x00FF) | value << 8);
        c.irq_mode ^= 1;
        break;
    case 11:
        c.irq_enable = (value >> 4) & 1;
        c.irq_mode = 0;
        break;
    case 13: c.mirroring = mirroring_of_bits[value & 3]; break;
    case 15: cyc_cart_map_prg_16k(0, value); break;
    default: break;
    }
}

void sunsoft3_tick() {
    if (!c.irq_enable) return;
    if (c.irq_counter16-- == 0) {
        c.irq_enable = 0;
        c.irq_out = 1;
    }
}

// --- Sunsoft-4 ---------------------------------------------------------------

constexpr uint8_t nt_from_chr = 0x10;  // ctrl bit 4

void sunsoft4_sync() {
    for (unsigned pair = 0; pair < 4; pair++) cyc_cart_map_chr_2k(pair, c.reg[pair]);
    cyc_cart_map_prg_16k(0, c.prg & 15);
    cyc_cart_map_prg_16k(1, c.prg_pages / 4 - 1);
    c.mirroring = mirroring_of_bits[c.ctrl & 3];
    c.wram_readable = c.wram_writable = (c.prg >> 4) & 1;
}

void sunsoft4_write(uint16_t address, uint8_t value) {
    switch (address >> 12) {
    case 0xC: case 0xD: c.reg[4 + ((address >> 12) & 1)] = value | 0x80; break;
    case 0xE: c.ctrl = value; break;
    case 0xF: c.prg = value; break;
    default: c.reg[(address >> 12) & 3] = value; break;
    }
    sunsoft4_sync();
}

// Whether a nametable address shows the second nametable bank: the second
// screen of the mirroring in force.
bool second_screen(uint16_t address) {
    bool a10 = address & 0x400, a11 = address & 0x800;
    if (c.four_screen) return a10 || a11;
    switch (c.mirroring) {
    case 0: return a11;
    case 1: return a10;
    case 3: return true;
    default: return false;
    }
}

uint8_t nametable_bank(uint16_t address) { return c.reg[second_screen(address) ? 5 : 4]; }

bool sunsoft4_nt_read(uint16_t address, uint8_t rd, uint8_t* value) {
    if (!(c.ctrl & nt_from_chr)) return false;
    if (rd) *value = c.chr[cyc_cart_chr_page_offset(nametable_bank(address)) | (address & 0x3FF)];
    return true;
}

bool sunsoft4_nt_write(uint16_t, uint8_t) { return c.ctrl & nt_from_chr; }

}  // namespace

const cyc_board_ops cyc_sunsoft3_ops = {
    .power_on = cyc_cart_map_uxrom,
    .reg_write = sunsoft3_write,
    .m2_tick = sunsoft3_tick,
};

const cyc_board_ops cyc_sunsoft4_ops = {
    .power_on = sunsoft4_sync,
    .reg_write = sunsoft4_write,
    .nt_read = sunsoft4_nt_read,
    .nt_write = sunsoft4_nt_write,
};
