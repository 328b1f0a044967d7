// The RAMBO-1's block of the cartridge record (cyc_cart.rambo); the other
// boards of the MMC3 family use the record's shared registers (see mmc3.cpp).
#pragma once
#include <cstdint>

// R0-R15; the IRQ counts CPU cycles (by fours) instead of A12 edges; the IRQ
// output's delay; bit 7 of the CHR bank of each pattern window (CIRAM A10 on
// mapper 158). The state hash folds the block's bytes in order.
struct cyc_rambo_block {
    uint8_t regs[16];
    uint8_t cycle_mode;
    uint8_t prescaler;
    uint8_t irq_delay;
    uint8_t nt[8];
};
