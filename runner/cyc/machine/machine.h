// The machine's outward face: power-on of the whole console and the small
// API the runner, the host and the game mod use to drive and inspect it.
//
// Nothing here changes the machine's course except cyc_power_on, the pads,
// the audio settings, a save-region import and a queued barcode: peeks and
// region accessors have no side effects (cyc_frame_argb only rewrites
// cyc_pic_argb). Save regions move exact sizes or nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../boards/datach.h"

extern int32_t cyc_ram_init_mode;  // 0 pattern, 1 zeros, 2 ones (any other value: pattern)
extern uint8_t cyc_palette_built;
extern uint32_t cyc_pic_argb[256 * 240];

// Powers the console on at a CPU/PPU alignment (taken modulo 4); the CPU's
// own power-on (cyc_cpu_power_on) follows separately.
void cyc_power_on(int alignment);
// Side-effect-free read of RAM, work RAM and PRG; false for everything else.
bool cyc_peek(uint16_t address, uint8_t* out);
void cyc_set_pad(int port, uint8_t buttons);
uint64_t cyc_cycles();
uint8_t* cyc_ram();
const uint16_t* cyc_frame_pixels();  // 256 x 240 palette indices with emphasis
const uint32_t* cyc_frame_argb();    // the same through the palette
// 256 x 240 bytes, nonzero where the frame's background pixel was opaque.
const uint8_t* cyc_ppu_bg_opaque();

uint8_t* cyc_wram_region(size_t* size);
uint8_t* cyc_ciram_region(size_t* size);
uint8_t* cyc_palette_ram();
uint8_t* cyc_oam();
uint8_t* cyc_chr_ram_region(size_t* size);

bool cyc_audio_enable(int rate);
int cyc_audio_read(int16_t* buffer, int count);
void cyc_set_console(int console);  // 0 default, 1 nes, 2 famicom
int cyc_console();                  // the effective console, 1 or 2
const char* cyc_console_name(int console);
const char* cyc_backend_id();

uint32_t cyc_prg_hash();  // FNV-1a-32 of the PRG ROM

// Region 0: the cartridge's nonvolatile memory; 1: the Datach unit's EEPROM.
size_t cyc_save_region_size(int region);
bool cyc_save_region_export(int region, uint8_t* buffer, size_t size);
bool cyc_save_region_import(int region, const uint8_t* buffer, size_t size);

// cyc_datach_set_barcode (boards/datach.h, included here) queues a barcode
// for the Datach reader.
