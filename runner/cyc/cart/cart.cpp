#include "cart.h"

#include <cstring>

#include "../machine/clock.h"

cyc_cart_t cyc_cart;
cyc_board_ops cyc_board_active;

const cyc_board* cyc_cart_board_row(uint32_t mapper) {
    for (int i = 0; i < cyc_board_count; i++)
        if (cyc_board_table[i].mapper == mapper) return &cyc_board_table[i];
    return nullptr;
}

bool cyc_cart_board_supported(uint32_t mapper) { return cyc_cart_board_row(mapper) != nullptr; }

const char* cyc_cart_board_name(uint32_t mapper) {
    const cyc_board* row = cyc_cart_board_row(mapper);
    return row ? row->name : "unsupported";
}

static void clear_board_state() {
    size_t from = offsetof(cyc_cart_t, shift);
    std::memset(reinterpret_cast<uint8_t*>(&cyc_cart) + from, 0, sizeof(cyc_cart_t) - from);
}

static void power_on_work_ram(const cyc_board* row) {
    auto& c = cyc_cart;
    if (c.sizes[0] != 0) {
        c.has_wram = c.wram_size != 0;
    } else {
        c.has_wram = row && (row->mapper == 34 ? c.chr_pages > 8 : row->wram_default);
        c.wram_size = c.has_wram ? 8192 : 0;
    }
    c.wram_readable = c.wram_writable = c.has_wram;
    if (c.sizes[3] != 0)
        std::memset(c.prg_ram, 0, c.sizes[2] < sizeof c.prg_ram ? c.sizes[2] : sizeof c.prg_ram);
    else
        std::memset(c.prg_ram, 0, sizeof c.prg_ram);
}

static void eeprom_to_idle(cyc_eeprom& e) {
    uint16_t size = e.size;
    uint8_t mem[256];
    std::memcpy(mem, e.mem, sizeof mem);
    e = {};
    std::memcpy(e.mem, mem, sizeof mem);
    e.size = size;
    e.scl = e.sda = 1;
}

void cyc_cart_power_on() {
    auto& c = cyc_cart;
    const cyc_board* row = cyc_cart_board_row(c.mapper);
    clear_board_state();
    if (!c.battery && c.sizes[3] == 0) std::memset(c.exram, 0, sizeof c.exram);
    std::memset(c.prg_off, 0, sizeof c.prg_off);
    std::memset(c.chr_off, 0, sizeof c.chr_off);
    std::memset(c.chr_writable, c.chr_is_ram, sizeof c.chr_writable);
    c.ciram_windows = 0;
    cyc_board_active = row && row->ops ? *row->ops : cyc_board_ops{};
    c.watches_ppu_bus = row ? row->watches_ppu_bus : 0;
    c.needs_m2_tick = cyc_board_active.m2_tick != nullptr;
    c.mirroring = c.header_vertical ? 1 : 0;
    c.wram_offset = 0;
    power_on_work_ram(row);
    eeprom_to_idle(c.eeprom[0]);
    eeprom_to_idle(c.eeprom[1]);
    c.datach = {};
    c.is_fds = c.mapper == 20;
    if (cyc_board_active.power_on)
        cyc_board_active.power_on();
    else
        cyc_cart_map_nrom();
}

void cyc_cart_cpu_write(uint16_t address, uint8_t value) {
    if (cyc_board_active.cpu_write)
        cyc_board_active.cpu_write(address, value);
    else if (address >= 0x6000 && address < 0x8000)
        cyc_cart_wram_write(address, value);
}

bool cyc_cart_cpu_read(uint16_t address, uint8_t* value) {
    if (cyc_board_active.cpu_read) return cyc_board_active.cpu_read(address, value);
    return cyc_cart_wram_read(address, value);
}

void cyc_cart_m2_tick() {
    if (cyc_board_active.m2_tick) cyc_board_active.m2_tick();
}

void cyc_cart_disk_clock() {}

bool cyc_cart_native_allowed() { return true; }

bool cyc_cart_has_famicom_audio() {
    switch (cyc_cart.mapper) {
    case 19: case 20: case 24: case 26: case 85: return true;
    default: return false;
    }
}

static uint32_t wram_index(uint16_t address) {
    return ((address & 0x1FFFu) + cyc_cart.wram_offset) % cyc_cart.wram_size;
}

bool cyc_cart_wram_read(uint16_t address, uint8_t* value) {
    if (address < 0x6000 || address >= 0x8000 || !cyc_cart.has_wram || !cyc_cart.wram_readable)
        return false;
    *value = cyc_cart.prg_ram[wram_index(address)];
    return true;
}

void cyc_cart_wram_write(uint16_t address, uint8_t value) {
    if (address < 0x6000 || address >= 0x8000 || !cyc_cart.has_wram || !cyc_cart.wram_writable)
        return;
    cyc_cart.prg_ram[wram_index(address)] = value;
}

uint8_t cyc_cart_driven_byte(uint16_t address) {
    uint32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if (entry & CYC_PRG_UNMAPPED) return cyc_hw.data_bus;
    if (entry & CYC_PRG_RAM) return cyc_cart.prg_ram[(entry | (address & 0xFFF)) & 0x1FFFF];
    return cyc_cart.prg_rom[entry | (address & 0xFFF)];
}

static uint32_t prg_page(unsigned page) { return (page & (cyc_cart.prg_pages - 1)) << 12; }
static uint32_t chr_page(unsigned page) { return (page & (cyc_cart.chr_pages - 1)) << 10; }

void cyc_cart_map_prg_32k(unsigned bank) {
    for (unsigned k = 0; k < 8; k++) cyc_cart.prg_off[k] = prg_page(8 * bank + k);
}

void cyc_cart_map_prg_16k(unsigned half, unsigned bank) {
    for (unsigned k = 0; k < 4; k++) cyc_cart.prg_off[4 * half + k] = prg_page(4 * bank + k);
}

void cyc_cart_map_chr_8k(unsigned bank) {
    for (unsigned k = 0; k < 8; k++) cyc_cart.chr_off[k] = chr_page(8 * bank + k);
}

void cyc_cart_map_chr_4k(unsigned half, unsigned bank) {
    for (unsigned k = 0; k < 4; k++) cyc_cart.chr_off[4 * half + k] = chr_page(4 * bank + k);
}

void cyc_cart_map_nrom() {
    for (unsigned w = 0; w < 8; w++) {
        cyc_cart.prg_off[w] = prg_page(w);
        cyc_cart.chr_off[w] = chr_page(w);
    }
}

void cyc_cart_map_uxrom() {
    cyc_cart_map_nrom();
    for (unsigned k = 0; k < 4; k++) cyc_cart.prg_off[4 + k] = prg_page(cyc_cart.prg_pages - 4 + k);
}
