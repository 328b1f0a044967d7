// The Jaleco SS88006's block of the cartridge record (cyc_cart.ss); the
// other Jaleco boards use the record's shared registers (see jaleco.cpp).
#pragma once
#include <cstdint>

struct cyc_ss88006_block {
    uint8_t prg[3];
    uint8_t chr[8];
    uint8_t ram_ctrl;   // bit 0 RAM enable, bit 1 write enable
    uint8_t reload[4];  // counter reload, one nibble each
    uint8_t irq_ctrl;   // bit 0 count enable, bits 1-3 width
    uint8_t mirror;
    uint16_t counter;
};
