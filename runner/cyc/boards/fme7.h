// The Sunsoft FME-7's block of the cartridge record (cyc_cart.fme7), with
// its 5B sound (see fme7.cpp).
#pragma once
#include <cstdint>

struct cyc_5b_sound {
    uint8_t regs[16];
    uint8_t address;
    uint8_t prescaler;    // 0-15
    uint8_t noise_half;   // toggles every 16 CPU cycles
    uint8_t noise_count;
    uint8_t tone_out;     // bits 0-2: current level of tones A, B, C
    uint8_t env_volume;   // 0-31
    uint8_t env_up;
    uint8_t env_hold;
    uint16_t tone_count[3];
    uint16_t env_count;
    uint32_t lfsr;        // 17 bits used
};

struct cyc_fme7_block {
    uint8_t command;
    uint8_t chr[8];
    uint8_t ram_reg;   // $6000: bits 0-5 bank, bit 6 RAM select, bit 7 RAM enable
    uint8_t prg[3];    // $8000, $A000, $C000
    uint8_t mirror;
    uint8_t irq_ctrl;  // bit 0 IRQ enable, bit 7 counter enable
    uint16_t counter;
    cyc_5b_sound s5b;
};
