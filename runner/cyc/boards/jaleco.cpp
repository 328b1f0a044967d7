// Jaleco SS88006 (mapper 18): every bank register is written a nibble at a
// time. Registers sit at $8000, $8002, $9000, $9002, ... $F002 (index
// (A >> 11 & 14) | (A >> 1 & 1)); A0 picks the low or the high nibble.
//
// The IRQ counter counts down over 4, 8, 12 or 16 of its bits; the bits
// above the chosen width keep their value.
#include "../cart/cart.h"
#include "../state/hash.h"
#include "boards.h"
#include "jaleco.h"

namespace {

auto& c = cyc_cart;

void sync() {
    for (unsigned slot = 0; slot < 3; slot++) cyc_cart_map_prg_8k(slot, c.ss.prg[slot] & 0x3F);
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    for (unsigned w = 0; w < 8; w++) c.chr_off[w] = cyc_cart_chr_page_offset(c.ss.chr[w]);
    c.mirroring = c.ss.mirror & 3;  // the codes are the record's own
    c.wram_readable = c.has_wram && (c.ss.ram_ctrl & 1);
    c.wram_writable = c.has_wram && (c.ss.ram_ctrl & 3) == 3;
}

void nibble_write(uint8_t& target, uint16_t address, uint8_t value) {
    target = address & 1 ? uint8_t((target & 0x0F) | value << 4) : uint8_t((target & 0xF0) | (value & 0x0F));
}

void irq_write(uint16_t address, uint8_t value) {
    switch (address & 3) {
    case 0:
        c.ss.counter = uint16_t(c.ss.reload[0] | c.ss.reload[1] << 4 | c.ss.reload[2] << 8 | c.ss.reload[3] << 12);
        c.irq_out = 0;
        break;
    case 1:
        c.ss.irq_ctrl = value & 15;
        c.irq_out = 0;
        break;
    case 2: c.ss.mirror = value & 3; break;
    default: break;
    }
}

void reg_write(uint16_t address, uint8_t value) {
    unsigned index = ((address >> 11) & 14) | ((address >> 1) & 1);
    if (index < 3) {
        nibble_write(c.ss.prg[index], address, value);
    } else if (index == 3) {
        if (!(address & 1)) c.ss.ram_ctrl = value & 15;  // $9003 is not decoded
    } else if (index < 12) {
        nibble_write(c.ss.chr[index - 4], address, value);
    } else if (index < 14) {
        c.ss.reload[address & 3] = value & 15;
    } else {
        irq_write(address, value);
    }
    sync();
}

// Bits of the counter that count: 4 (ctrl bit 3), 8 (bit 2), 12 (bit 1) or all 16.
uint16_t counter_mask() {
    uint8_t ctrl = c.ss.irq_ctrl;
    return ctrl & 8 ? 0x000F : ctrl & 4 ? 0x00FF : ctrl & 2 ? 0x0FFF : 0xFFFF;
}

void m2_tick() {
    if (!(c.ss.irq_ctrl & 1)) return;
    uint16_t mask = counter_mask();
    uint16_t counter = c.ss.counter;
    if (!(counter & mask)) c.irq_out = 1;
    c.ss.counter = uint16_t((counter & ~mask) | ((counter - 1) & mask));
}

uint64_t hash(uint64_t h) {
    h = cyc_hash_bytes(h, c.ss.prg, sizeof c.ss.prg);
    h = cyc_hash_bytes(h, c.ss.chr, sizeof c.ss.chr);
    h = h * 131 + c.ss.ram_ctrl;
    h = cyc_hash_bytes(h, c.ss.reload, sizeof c.ss.reload);
    const uint8_t rest[] = {c.ss.irq_ctrl, c.ss.mirror, uint8_t(c.ss.counter), uint8_t(c.ss.counter >> 8)};
    return cyc_hash_bytes(h, rest, sizeof rest);
}

}  // namespace

const cyc_board_ops cyc_ss88006_ops = {
    .power_on = sync,
    .reg_write = reg_write,
    .m2_tick = m2_tick,
    .hash = hash,
};
