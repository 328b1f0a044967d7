// Multicart latches: an outer game select and an inner bank register.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

// Caltron 6-in-1: the outer register is the address of a $6000-$67FF write;
// the inner CHR register at $8000-$FFFF answers only while outer bit 2 is set.
void caltron_sync() {
    cyc_cart_map_prg_32k(c.prg);
    cyc_cart_map_chr_8k(c.chr0 * 4u + c.latch);
}

void caltron_power() {
    caltron_sync();
    c.mirroring = 1;
}

void caltron_write(uint16_t address, uint8_t v) {
    if (address >= 0x6000 && address < 0x6800) {
        c.prg = address & 7;
        c.chr0 = (address >> 3) & 3;
        c.mirroring = (address & 0x20) ? 0 : 1;
    } else if (address >= 0x8000 && (c.prg & 4)) {
        c.latch = (v & cyc_cart_driven_byte(address)) & 3;
    } else {
        return;
    }
    caltron_sync();
}

// Active Enterprises: the address carries the PRG page, chip, mode, mirroring
// and CHR high bits; the value the CHR low bits. On a 1.5 MB image chip 3
// sits where chip 2 would be, and chip 2 is absent.
void active_sync() {
    unsigned address = unsigned(c.chr1) << 8 | c.latch;
    unsigned chip = (address >> 11) & 3;
    bool three_chips = c.prg_rom_size == 1536u * 1024;
    if (three_chips && chip == 2) {
        for (auto& off : c.prg_off) off = CYC_PRG_UNMAPPED;
    } else {
        if (three_chips && chip == 3) chip = 2;
        unsigned bank = chip * 32 + ((address >> 6) & 31);
        if (address & 0x20) {
            cyc_cart_map_prg_16k(0, bank);
            cyc_cart_map_prg_16k(1, bank);
        } else {
            cyc_cart_map_prg_32k(bank >> 1);
        }
    }
    cyc_cart_map_chr_8k(((address & 15) << 2) | c.chr0);
    c.mirroring = (address & 0x2000) ? 0 : 1;
}

void active_write(uint16_t address, uint8_t v) {
    c.latch = uint8_t(address);
    c.chr1 = uint8_t(address >> 8);
    c.chr0 = v & 3;
    active_sync();
}

void active_power() { active_write(0x8000, 0); }

// Camerica Quattro: a 64 KB outer block below $C000, the inner 16 KB bank
// above; $C000-$FFFF always shows the block's last bank.
void quattro_sync() {
    cyc_cart_map_prg_16k(0, c.ctrl | c.prg);
    cyc_cart_map_prg_16k(1, c.ctrl | 3u);
}

void quattro_power() {
    quattro_sync();
    cyc_cart_map_chr_8k(0);
}

void quattro_write(uint16_t address, uint8_t v) {
    c.latch = v;
    if (address >= 0xC000)
        c.prg = v & 3;
    else if (c.submapper == 1)
        c.ctrl = uint8_t(((v >> 3) & 1) * 8 + ((v >> 4) & 1) * 4);
    else
        c.ctrl = uint8_t(((v >> 3) & 3) * 4);
    quattro_sync();
}

}  // namespace

const cyc_board_ops cyc_caltron_ops = {.power_on = caltron_power, .cpu_write = caltron_write};
const cyc_board_ops cyc_active_ops = {.power_on = active_power, .reg_write = active_write};
const cyc_board_ops cyc_quattro_ops = {.power_on = quattro_power, .reg_write = quattro_write};
