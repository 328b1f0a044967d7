/*
 * Powers the machine on and gives outside code its way in: memory peeks, pictures, memory regions,
 * sound settings and the cartridge's save data. Power-on clears the shared clock record, fills
 * RAM, then starts the cartridge, PPU and APU and leaves the clock at tick 1. The region accessors
 * hand out live memory, so writes through them change the running machine.
 */
#include "machine.h"

#include <cstring>
#include <iterator>

#include "../apu/apu.h"
#include "../apu/audio.h"
#include "../apu/pad.h"
#include "../cart/cart.h"
#include "../diag/ring.h"
#include "../ppu/ppu.h"
#include "clock.h"
#include "../state/hash.h"
#include "../ppu/palette.h"

int32_t cyc_ram_init_mode;
uint8_t cyc_palette_built;
uint32_t cyc_pic_argb[256 * 240];

namespace {

// The power-on pattern repeats every 32 bytes: four times F0 F0 0F 0F, then
// four times 0F 0F F0 F0.
uint8_t ram_fill(unsigned i) {
    if (cyc_ram_init_mode == 1) return 0x00;
    if (cyc_ram_init_mode == 2) return 0xFF;
    // Bit 1 of the index picks the byte and bit 4 flips the choice: 2 gives 0F, 16 gives 0F, 18
    // gives F0.
    return (((i >> 1) ^ (i >> 4)) & 1) ? 0x0F : 0xF0;
}

}  // namespace

void cyc_power_on(int alignment) {
    if (!cyc_palette_built) {
        cyc_palette_build();
        cyc_palette_built = 1;
    }
    // Wipes the whole record, so the alignment and the RAM pattern have to be set after it.
    std::memset(&cyc_hw, 0, sizeof cyc_hw);
    cyc_hw.align = uint8_t(alignment & 3);
    cyc_ring_reset();
    for (unsigned i = 0; i < sizeof cyc_hw.ram; i++) cyc_hw.ram[i] = ram_fill(i);
    cyc_cart_power_on();
    cyc_ppu_power_on();
    cyc_apu_power_on();
    cyc_frame_done = 0;
    cyc_dma_stall_cycles = 0;
    // A count left from an earlier run would make the first cycles skip their tick work.
    cyc_clock_plain = 0;
    // At alignment 2 the second half-dot falls on tick 0 (0 + 2 = 2). It and the APU step are made
    // here because the clock starts at tick 1.
    if (cyc_hw.align == 2) cyc_ppu_half_dot_second();
    cyc_apu_step();
    cyc_hw.tick = 1;
}

// Looks memory up directly instead of through the bus decode. It returns false and leaves `out`
// alone where it has no memory to show, such as $2000-$5FFF.
bool cyc_peek(uint16_t address, uint8_t* out) {
    const auto& c = cyc_cart;
    if (address < 0x2000) {
        *out = cyc_hw.ram[address & 0x7FF];
        return true;
    }
    if (address >= 0x8000) {
        // $C123 picks window 4 and offset $123.
        uint32_t entry = c.prg_off[(address >> 12) & 7];
        if (entry & CYC_PRG_UNMAPPED) return false;
        *out = entry & CYC_PRG_RAM ? c.prg_ram[(entry | (address & 0xFFF)) & 0x1FFFF]
                                   : c.prg_rom[entry | (address & 0xFFF)];
        return true;
    }
    // The size test also guards the modulo: with 2048 bytes and offset 0, $6900 reads byte $100.
    if (address >= 0x6000 && c.wram_size && c.has_wram) {
        *out = cyc_board_active.wram_peek ? cyc_board_active.wram_peek(address)
                                          : c.prg_ram[((address & 0x1FFFu) + c.wram_offset) % c.wram_size];
        return true;
    }
    return false;
}

void cyc_set_pad(int port, uint8_t buttons) { cyc_pad_set_buttons(port, buttons); }
uint64_t cyc_cycles() { return cyc_hw.cycles; }
uint8_t* cyc_ram() { return cyc_hw.ram; }
const uint16_t* cyc_frame_pixels() {
    cyc_ppu_check_in_step();
    return cyc_pic_index;
}

// Converts into one shared buffer that the next call overwrites.
const uint32_t* cyc_frame_argb() {
    cyc_ppu_check_in_step();
    for (size_t i = 0; i < std::size(cyc_pic_argb); i++)
        cyc_pic_argb[i] = cyc_palette[cyc_pic_index[i] & 511];
    return cyc_pic_argb;
}

const uint8_t* cyc_ppu_bg_opaque() {
    cyc_ppu_check_in_step();
    return cyc_pic_bg;
}

uint8_t* cyc_wram_region(size_t* size) {
    *size = cyc_cart.has_wram ? cyc_cart.wram_size : 0;
    return cyc_cart.has_wram ? cyc_cart.prg_ram : nullptr;
}

uint8_t* cyc_ciram_region(size_t* size) {
    cyc_ppu_check_in_step();
    *size = cyc_cart.four_screen ? 4096 : 2048;
    return cyc_ppu.ciram;
}

uint8_t* cyc_palette_ram() {
    cyc_ppu_check_in_step();
    return cyc_ppu.palette_ram;
}

uint8_t* cyc_oam() {
    cyc_ppu_check_in_step();
    return cyc_ppu.oam;
}

uint8_t* cyc_chr_ram_region(size_t* size) {
    *size = cyc_cart.chr_ram_size;
    return cyc_cart.chr_ram_size ? cyc_cart.chr + cyc_cart.chr_ram_offset : nullptr;
}

bool cyc_audio_enable(int rate) {
    cyc_audio_configure(rate > 0, rate);
    return rate > 0;
}

int cyc_audio_read(int16_t* buffer, int count) { return cyc_audio_ring_read(buffer, count); }
void cyc_set_console(int console) { cyc_audio_set_console(console); }
int cyc_console() { return cyc_audio_console(); }

const char* cyc_console_name(int console) {
    return console == 1 ? "nes" : console == 2 ? "famicom" : "default";
}

const char* cyc_backend_id() { return "zandrel"; }

uint32_t cyc_prg_hash() {
    if (!cyc_cart.prg_rom) return cyc_fnv1a32(nullptr, 0);
    return cyc_fnv1a32(cyc_cart.prg_rom, cyc_cart.prg_rom_size);
}

// Save regions: plain byte strings of up to three pieces of the cartridge.
namespace {

size_t total(const cyc_save_parts& parts) {
    size_t n = 0;
    for (int i = 0; i < parts.count; i++) n += parts.part[i].size;
    return n;
}

cyc_save_parts parts_of(int region) {
    cyc_save_parts parts;
    cyc_cart_save_parts(region, parts);
    return parts;
}

}  // namespace

size_t cyc_save_region_size(int region) { return total(parts_of(region)); }

// The size must equal the sum of the pieces: 8192 and 1024 need exactly 9216. A null buffer passes
// only for an empty region.
bool cyc_save_region_export(int region, uint8_t* buffer, size_t size) {
    cyc_save_parts r = parts_of(region);
    if (size != total(r) || (!buffer && size)) return false;
    for (int i = 0; i < r.count; i++) {
        std::memcpy(buffer, r.part[i].data, r.part[i].size);
        buffer += r.part[i].size;
    }
    return true;
}

// Copies straight into the cartridge's memory, in the piece order the export uses; a wrong size is
// refused before any byte changes.
bool cyc_save_region_import(int region, const uint8_t* buffer, size_t size) {
    cyc_save_parts r = parts_of(region);
    if (size != total(r) || (!buffer && size)) return false;
    for (int i = 0; i < r.count; i++) {
        std::memcpy(r.part[i].data, buffer, r.part[i].size);
        buffer += r.part[i].size;
    }
    return true;
}
