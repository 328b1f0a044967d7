// The audio unit: channels, frame counter and IRQ.
#pragma once
#include <cstdint>
#include <cstdio>

void cyc_apu_power_on();
void cyc_apu_step();
void cyc_apu_update_irq_line();
void cyc_apu_cpu_write(uint16_t address, uint8_t value);
uint8_t cyc_apu_read_status();
uint64_t cyc_apu_hash(uint64_t seed);
void cyc_apu_dump(FILE* file);
