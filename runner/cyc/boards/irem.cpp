// Irem G-101 (mapper 32) and H3001 (mapper 65): two switchable 8 KB PRG
// banks that can trade places with the fixed second-to-last bank, and
// eight 1 KB CHR banks at $B000-$B007. Both decode only $8000-$BFFF.
//
// The H3001 adds a 16-bit IRQ down-counter reloaded from a latch.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

// PRG: `first` at $8000 (or at $C000 when swapped), `second` at $A000; the
// second-to-last and last of `banks` 8 KB banks fill the rest.
void map_prg(unsigned first, unsigned second, bool swap, unsigned banks) {
    unsigned fixed = banks - 2;
    cyc_cart_map_prg_8k(0, swap ? fixed : first);
    cyc_cart_map_prg_8k(1, second);
    cyc_cart_map_prg_8k(2, swap ? first : fixed);
    cyc_cart_map_prg_8k(3, banks - 1);
}

void power_on_chr() { cyc_cart_map_chr_8k(0); }

// $B000-$B007: the 1 KB CHR bank of window A & 7.
void chr_write(uint16_t address, uint8_t value) { c.chr_off[address & 7] = cyc_cart_chr_page_offset(value); }

// --- G-101 --------------------------------------------------------------------

bool g101_one_screen() { return c.submapper == 1; }

void g101_sync() {
    bool swap = !g101_one_screen() && (c.ctrl & 2);
    map_prg(c.reg[0] & 0x1Fu, c.reg[1] & 0x1Fu, swap, c.prg_pages / 2);
    c.mirroring = g101_one_screen() ? 3 : (c.ctrl & 1) ? 0 : 1;
}

void g101_power_on() {
    g101_sync();
    power_on_chr();
}

void g101_write(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0x8000: c.reg[0] = value; break;
    case 0x9000: c.ctrl = value; break;
    case 0xA000: c.reg[1] = value; break;
    case 0xB000: chr_write(address, value); return;
    default: return;
    }
    g101_sync();
}

// --- H3001 --------------------------------------------------------------------

// The fixed banks come from the first 512 KB.
constexpr unsigned h3001_fixed_span = 64;

void h3001_sync() {
    unsigned banks = c.prg_pages / 2;
    map_prg(c.reg[0], c.reg[1], c.ctrl & 0x80, banks < h3001_fixed_span ? banks : h3001_fixed_span);
    static constexpr uint8_t mirroring_of_bits[4] = {1, 2, 0, 2};
    c.mirroring = mirroring_of_bits[c.mirror_reg >> 6];
}

void h3001_power_on() {
    c.reg[1] = 1;
    h3001_sync();
    power_on_chr();
}

void h3001_control_write(uint16_t address, uint8_t value) {
    switch (address & 7) {
    case 0: c.ctrl = value; break;
    case 1: c.mirror_reg = value; break;
    case 3:
        c.irq_enable = value >> 7;
        c.irq_out = 0;
        return;
    case 4:
        c.irq_counter16 = c.irq_latch16;
        c.irq_out = 0;
        return;
    case 5: c.irq_latch16 = uint16_t((c.irq_latch16 & 0x00FF) | value << 8); return;
    case 6: c.irq_latch16 = uint16_t((c.irq_latch16 & 0xFF00) | value); return;
    default: return;
    }
    h3001_sync();
}

void h3001_write(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0x8000:
        c.reg[0] = value;
        h3001_sync();
        break;
    case 0x9000: h3001_control_write(address, value); break;
    case 0xA000:
        c.reg[1] = value;
        h3001_sync();
        break;
    case 0xB000: chr_write(address, value); break;
    default: break;
    }
}

void h3001_tick() {
    if (!c.irq_enable || !c.irq_counter16) return;
    if (--c.irq_counter16 == 0) c.irq_out = 1;
}

}  // namespace

const cyc_board_ops cyc_g101_ops = {
    .power_on = g101_power_on,
    .reg_write = g101_write,
};

const cyc_board_ops cyc_h3001_ops = {
    .power_on = h3001_power_on,
    .reg_write = h3001_write,
    .m2_tick = h3001_tick,
};
