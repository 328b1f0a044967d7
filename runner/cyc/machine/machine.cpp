#include "machine.h"

#include <cstring>

#include "../apu/apu.h"
#include "../cart/cart.h"
#include "../ppu/ppu.h"
#include "../runner/ring.h"
#include "clock.h"

int32_t cyc_ram_init_mode;

static void fill_ram() {
    for (int i = 0; i < 2048; i++) {
        uint8_t v;
        if (cyc_ram_init_mode == 1) v = 0x00;
        else if (cyc_ram_init_mode == 2) v = 0xFF;
        else v = (((i >> 1) ^ (i >> 4)) & 1) ? 0x0F : 0xF0;
        cyc_hw.ram[i] = v;
    }
}

void cyc_power_on(int alignment) {
    std::memset(&cyc_hw, 0, sizeof cyc_hw);
    cyc_hw.align = uint8_t(alignment & 3);
    cyc_ring_reset();
    fill_ram();
    cyc_cart_power_on();
    cyc_ppu_power_on();
    cyc_apu_power_on();
    cyc_frame_done = 0;
    cyc_dma_stall_cycles = 0;
    if (cyc_hw.align == 2) cyc_ppu_half_dot_second();
    cyc_apu_step();
    cyc_hw.tick = 1;
}

uint64_t cyc_cycles() { return cyc_hw.cycles; }
uint8_t* cyc_ram() { return cyc_hw.ram; }

bool cyc_peek(uint16_t address, uint8_t* out) {
    const auto& c = cyc_cart;
    if (address < 0x2000) {
        *out = cyc_hw.ram[address & 0x7FF];
        return true;
    }
    if (address >= 0x8000) {
        uint32_t entry = c.prg_off[(address >> 12) & 7];
        if (entry & CYC_PRG_UNMAPPED) return false;
        *out = entry & CYC_PRG_RAM ? c.prg_ram[(entry | (address & 0xFFF)) & 0x1FFFF]
                                   : c.prg_rom[entry | (address & 0xFFF)];
        return true;
    }
    if (address >= 0x6000 && c.wram_size && c.has_wram) {
        *out = c.mapper == 20 ? c.prg_ram[address - 0x6000]
                              : c.prg_ram[((address & 0x1FFFu) + c.wram_offset) % c.wram_size];
        return true;
    }
    return false;
}
