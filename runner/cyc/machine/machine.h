// The machine's outward face: power-on of the whole console and the small
// API the runner, the host and the game mod use to drive and inspect it.
#pragma once
#include <cstdint>

extern int32_t cyc_ram_init_mode;  // 0 pattern, 1 zeros, 2 ones

void cyc_power_on(int alignment);
uint64_t cyc_cycles();
uint8_t* cyc_ram();
bool cyc_peek(uint16_t address, uint8_t* out);
