// Machine hashes and text dumps: the memory hash and dump (RAM, nametables,
// sprite and palette memory, CHR RAM, work RAM, the picture) and the
// hardware hash and dump (clock and bus, then the board, PPU and APU
// records). Palette bytes count only in their low six bits, as the PPU
// reads them. The hardware hash leaves out the cycle count and the RAM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The memory regions a memory hash or dump covers; chr_ram and wram may be
// absent (null).
struct cyc_machine_memory {
    const uint8_t* ram;  // 2048 bytes
    const uint8_t* ciram;
    size_t ciram_size;
    const uint8_t* oam;      // 256 bytes
    const uint8_t* palette;  // 32 bytes
    const uint8_t* chr_ram;
    size_t chr_ram_size;
    const uint8_t* wram;
    size_t wram_size;
    const uint16_t* picture;  // 256 x 240
};

// The live machine's regions.
cyc_machine_memory cyc_machine_memory_regions();

uint64_t cyc_hash_machine_memory(uint64_t seed, const cyc_machine_memory& memory);
uint64_t cyc_hash_memory();
uint64_t cyc_hash_hw();

void cyc_dump_machine_memory(FILE* file, uint64_t cycles, const cyc_machine_memory& memory);
void cyc_dump_memory(FILE* file);
void cyc_dump_hw(FILE* file);
