// CPU address decode and open bus.
//
// Turns one CPU (or DMA) access into RAM, PPU registers, APU and controller
// ports or the cartridge. data_bus keeps the last driven value so undriven
// reads return it; $4015-$4017 are selected by the CPU's own address even
// while a DMA unit reads elsewhere.
#pragma once
#include <cstdint>

using cyc_store_watch_fn = void (*)(uint32_t index, uint8_t value);

constexpr uint32_t CYC_WATCH_COUNT = 34816;
extern cyc_store_watch_fn cyc_store_watch;
extern uint8_t cyc_watch_flags[CYC_WATCH_COUNT];
extern uint64_t cyc_device_writes;

uint8_t cyc_bus_read(uint16_t address);
uint8_t cyc_bus_read_decode(uint16_t address);
uint8_t cyc_bus_read_known(uint16_t address, uint8_t value);
void cyc_bus_write(uint16_t address, uint8_t value);
void cyc_bus_write_decode(uint16_t address, uint8_t value);
void cyc_store_watch_none(uint32_t index, uint8_t value);
