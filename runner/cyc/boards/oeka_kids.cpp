// Bandai Oeka Kids (mapper 96): a 32 KB PRG latch with a bus conflict, and
// CHR whose lower 4 KB follows the nametable row the PPU fetches. The board
// watches the PPU address: on each step from pattern space into nametable
// space, address bits 8-9 (which quarter of the nametable) pick the bank.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

constexpr uint8_t CTRL_CHR_HIGH = 4;  // upper 16 KB of CHR

bool in_nametables(uint16_t address) { return address >= 0x2000 && address < 0x3000; }

void sync_chr() {
    cyc_cart_map_chr_4k(0, (c.ctrl & CTRL_CHR_HIGH) | c.chr0);
    cyc_cart_map_chr_4k(1, c.ctrl & CTRL_CHR_HIGH ? 7 : 3);
}

void power_on() {
    cyc_cart_map_prg_32k(0);
    c.pattern_addr = 0;
    sync_chr();
}

void reg_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_32k(w & 3);
    c.ctrl = w & CTRL_CHR_HIGH;
    sync_chr();
}

void ppu_addr(uint16_t vbus) {
    if (in_nametables(vbus) && !in_nametables(c.pattern_addr)) {
        c.chr0 = (vbus >> 8) & 3;
        sync_chr();
    }
    c.pattern_addr = vbus;
}

}  // namespace

const cyc_board_ops cyc_oeka_kids_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .conflict = CYC_CONFLICT_ALWAYS,
    .ppu_addr = ppu_addr,
};
