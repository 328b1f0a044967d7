// MMC2 and MMC4 (mappers 9 and 10): each 4 KB half of the pattern space
// has two CHR banks and a latch that picks one. The PPU flips a latch itself
// by fetching tile $FD or $FE, so a game switches CHR mid-line without the
// CPU. A pattern read arms the check; it completes when the read strobe
// falls, so the new bank serves the fetch after the one that switched it.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

void sync_chr() {
    cyc_cart_map_chr_4k(0, c.reg[c.chr0 & 1]);
    cyc_cart_map_chr_4k(1, c.reg[2 + (c.chr1 & 1)]);
}

void mmc2_power() {
    unsigned last = c.prg_pages / 2 - 1;
    cyc_cart_map_prg_8k(0, 0);
    for (unsigned k = 1; k < 4; k++) cyc_cart_map_prg_8k(k, last - 3 + k);
    c.chr0 = c.chr1 = 1;
    sync_chr();
}

void mmc4_power() {
    cyc_cart_map_uxrom();
    c.chr0 = c.chr1 = 1;
    sync_chr();
}

// $A000 selects the switchable PRG bank (8 KB on MMC2, 16 KB on MMC4),
// $B000-$EFFF the four CHR banks, $F000 the mirroring; $8000-$9FFF are not
// decoded.
void reg_write(uint16_t address, uint8_t v) {
    if (address >= 0xF000) {
        c.mirroring = (v & 1) ? 0 : 1;
    } else if (address >= 0xB000) {
        c.reg[(address >> 12) - 11] = v & 0x1F;
        sync_chr();
    } else if (address >= 0xA000) {
        c.prg = v & 0x0F;
        if (c.mapper == 9) cyc_cart_map_prg_8k(0, c.prg);
        else cyc_cart_map_prg_16k(0, c.prg);
    }
}

uint8_t chr_read(uint16_t address) {
    if (!c.pattern_pending) {
        c.pattern_pending = 1;
        c.pattern_addr = address;
    }
    return c.chr[cyc_cart_chr_offset(address)];
}

// MMC2 decodes the low half's trigger addresses in full (only the first
// row's upper plane of the tile), the high half's and all of MMC4's by tile.
void fetch_done(uint8_t rd) {
    if (rd || !c.pattern_pending) return;
    c.pattern_pending = 0;
    uint16_t a = c.pattern_addr;
    uint16_t key = c.mapper == 9 && a < 0x1000 ? a : uint16_t(a & 0x1FF8);
    switch (key) {
    case 0x0FD8: c.chr0 = 0; break;
    case 0x0FE8: c.chr0 = 1; break;
    case 0x1FD8: c.chr1 = 0; break;
    case 0x1FE8: c.chr1 = 1; break;
    default: return;
    }
    sync_chr();
}

constexpr cyc_board_ops mmc2_ops = {
    .power_on = mmc2_power,
    .reg_write = reg_write,
    .ppu_fetch_done = fetch_done,
    .chr_read = chr_read,
};

constexpr cyc_board_ops mmc4() {
    cyc_board_ops ops = mmc2_ops;
    ops.power_on = mmc4_power;
    return ops;
}

}  // namespace

const cyc_board_ops cyc_mmc2_ops = mmc2_ops;
const cyc_board_ops cyc_mmc4_ops = mmc4();
