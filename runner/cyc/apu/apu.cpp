// Placeholder until the audio unit lands: no channel, no IRQ source other
// than the cartridge.
#include "apu.h"

#include "../cart/cart.h"
#include "../machine/clock.h"

void cyc_apu_power_on() {}
void cyc_apu_step() {}
void cyc_apu_update_irq_line() { cyc_hw.irq_line = cyc_cart_irq_out(); }
void cyc_apu_cpu_write(uint16_t, uint8_t) {}
uint8_t cyc_apu_read_status() { return 0; }
uint64_t cyc_apu_hash(uint64_t seed) { return seed; }
void cyc_apu_dump(FILE*) {}
