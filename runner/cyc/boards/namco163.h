// The Namco 163 / 175 / 340 block of the cartridge record (cyc_cart.n163).
// The 163's sound channels live in its 128 bytes of internal RAM, the
// record's exram (see namco163.cpp).
#pragma once
#include <cstdint>

struct cyc_n163_block {
    uint8_t regs[16];      // one per 2 KB of $8000-$FFFF
    uint8_t ram_enable;    // Namco 175: work RAM on (bit 0)
    uint8_t ram_addr;      // internal-RAM port address, 0-127
    uint8_t auto_inc;      // the port address advances after each access
    uint8_t sound_cycle;   // CPU cycles since the last channel update, 0-14
    uint8_t channel;       // channel updated next, 7 down to the lowest active
    uint16_t irq_counter;  // bit 15 enable, bits 0-14 count
    int16_t output;        // the last channel sample
};
