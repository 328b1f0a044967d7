// The VRC6's block of the cartridge record (cyc_cart.vrc6): its sound, two
// pulses and a sawtooth (see vrc6.cpp).
#pragma once
#include <cstdint>

// Channel n's registers are regs[3n .. 3n + 2] ($9000-$9002, $A000-$A002,
// $B000-$B002).
struct cyc_vrc6_audio {
    uint8_t regs[9];
    uint8_t control;      // $9003: bit 0 halt, bit 1 frequency x16, bit 2 x256
    uint8_t step[3];      // pulse steps count down 15..0, the sawtooth's up 0..13
    uint8_t accumulator;  // sawtooth
    uint16_t timer[3];
};
static_assert(sizeof(cyc_vrc6_audio) == 20);
