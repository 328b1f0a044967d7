/*
 * Holds the single cartridge record and answers the CPU's reads and writes for it, either through
 * the running board's callbacks or through a generic path. Power-on looks the mapper up in the
 * board table, copies that row's callbacks and then lets the board draw its first memory map;
 * reads and writes depend on that having run. The mapping helpers turn bank numbers into the
 * window offsets that later ROM lookups index directly. Boards call back into the same helpers and
 * into the generic write path, so both sides share one state.
 */
#include "cart.h"

#include <cstring>

#include "../boards/boards.h"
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

namespace {

// Boards rely on this: their power-on sets just the registers that start nonzero, as the VRC7 does
// with reg[1] and reg[2] while reg[0] stays 0.
void clear_board_state() {
    size_t from = offsetof(cyc_cart_t, shift);
    std::memset(reinterpret_cast<uint8_t*>(&cyc_cart) + from, 0, sizeof(cyc_cart_t) - from);
}

void power_on_work_ram(const cyc_board* row) {
    auto& c = cyc_cart;
    // With a PRG ROM size recorded, wram_size is taken as it stands. Otherwise the board row
    // decides between 8 KB and none, and mapper 34 gets RAM when CHR exceeds 8 pages of 1 KB.
    if (c.sizes[0] != 0) {
        c.has_wram = c.wram_size != 0;
    } else {
        c.has_wram = row && (row->mapper == 34 ? c.chr_pages > 8 : row->wram_default);
        c.wram_size = c.has_wram ? 8192 : 0;
    }
    c.wram_readable = c.wram_writable = c.has_wram;
    // The battery-backed part lies after the volatile part and survives.
    if (c.sizes[3] != 0)
        std::memset(c.prg_ram, 0, c.sizes[2] < sizeof c.prg_ram ? c.sizes[2] : sizeof c.prg_ram);
    else
        std::memset(c.prg_ram, 0, sizeof c.prg_ram);
    // These boards' $6000 space is the EEPROM port.
    if (c.mapper == 16 || c.mapper == 157 || c.mapper == 159)
        c.has_wram = c.wram_readable = c.wram_writable = 0;
}

// Fields ahead of scl keep their values over a power cycle; the rest is zeroed and both lines are
// left high.
void eeprom_to_idle(cyc_eeprom& e) {
    size_t from = offsetof(cyc_eeprom, scl);
    std::memset(reinterpret_cast<uint8_t*>(&e) + from, 0, sizeof e - from);
    e.scl = e.sda = 1;
}

}  // namespace

uint8_t cyc_cart_m2_idle;

void cyc_cart_power_on() {
    auto& c = cyc_cart;
    const cyc_board* row = cyc_cart_board_row(c.mapper);
    clear_board_state();
    if (!c.battery && c.sizes[3] == 0) std::memset(c.exram, 0, sizeof c.exram);
    std::memset(c.prg_off, 0, sizeof c.prg_off);
    std::memset(c.chr_off, 0, sizeof c.chr_off);
    std::memset(c.chr_writable, c.chr_is_ram, sizeof c.chr_writable);
    c.ciram_windows = 0;
    // A mapper without a row or callbacks gets an all-null set, so its register writes are ignored
    // and it runs on the NROM layout.
    cyc_board_active = row && row->ops ? *row->ops : cyc_board_ops{};
    c.watches_ppu_bus = row ? row->watches_ppu_bus : 0;
    c.needs_m2_tick = cyc_board_active.m2_tick != nullptr;
    c.mirroring = c.header_vertical ? 1 : 0;
    c.wram_offset = 0;
    power_on_work_ram(row);
    eeprom_to_idle(c.eeprom[0]);
    eeprom_to_idle(c.eeprom[1]);
    c.datach = {};
    // Called for every mapper, since it also deletes the core a previous cartridge left behind.
    cyc_vrc7_init(true);
    c.is_fds = c.mapper == 20;
    // The board goes last because its sync may override the defaults above: the VRC6 and VRC7 set
    // the work-RAM flags from ctrl, replacing those of power_on_work_ram.
    if (cyc_board_active.power_on)
        cyc_board_active.power_on();
    else
        cyc_cart_map_nrom();
}

void cyc_cart_cpu_write(uint16_t address, uint8_t value) {
    if (cyc_board_active.cpu_write)
        cyc_board_active.cpu_write(address, value);
    else
        cyc_cart_write_generic(address, value);
}

void cyc_cart_write_generic(uint16_t address, uint8_t value) {
    const auto& ops = cyc_board_active;
    if (address >= 0x8000) {
        if (!ops.reg_write) return;
        bool conflict = ops.conflict == CYC_CONFLICT_ALWAYS ||
                        (ops.conflict == CYC_CONFLICT_SUBMAPPER_2 && cyc_cart.submapper == 2);
        // In a conflict a bit stays 1 only if both CPU and cartridge drive 1: writing $0F over a
        // ROM byte of $3C stores $0C.
        ops.reg_write(address, conflict ? uint8_t(value & cyc_cart_driven_byte(address)) : value);
    } else if (address >= 0x6000) {
        cyc_cart_wram_write(address, value);
    }
}

bool cyc_cart_cpu_read(uint16_t address, uint8_t* value) {
    if (cyc_board_active.cpu_read) return cyc_board_active.cpu_read(address, value);
    return cyc_cart_wram_read(address, value);
}

bool cyc_cart_native_allowed() {
    return !cyc_board_active.native_allowed || cyc_board_active.native_allowed();
}

// A size of zero adds no piece, so a cartridge without battery-backed memory yields an empty list.
void cyc_cart_nvram_parts(int region, cyc_save_parts& parts) {
    auto& c = cyc_cart;
    if (region != 0) return;
    parts.add(c.prg_ram + c.sizes[2], c.sizes[3]);
    parts.add(c.chr + c.sizes[4], c.chr ? c.sizes[5] : 0);
}

void cyc_cart_save_parts(int region, cyc_save_parts& parts) {
    if (cyc_board_active.save_parts)
        cyc_board_active.save_parts(region, parts);
    else
        cyc_cart_nvram_parts(region, parts);
}

bool cyc_cart_has_famicom_audio() {
    switch (cyc_cart.mapper) {
    case 19: case 20: case 24: case 26: case 85: return true;
    default: return false;
    }
}

// Callers test has_wram first, which power-on sets only with a nonzero wram_size, as the modulo
// needs. Small RAM repeats: with 2 KB, $6900 gives $900 % $800 = $100.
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

// Page offsets have their low 12 bits clear, so OR adds the address within the page. For RAM the
// mask also strips the flag bit and keeps the index inside the 128 KB buffer.
uint8_t cyc_cart_driven_byte(uint16_t address) {
    uint32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if (entry & CYC_PRG_UNMAPPED) return cyc_hw.data_bus;
    if (entry & CYC_PRG_RAM) return cyc_cart.prg_ram[(entry | (address & 0xFFF)) & 0x1FFFF];
    return cyc_cart.prg_rom[entry | (address & 0xFFF)];
}

// With 32 pages, page 35 becomes 35 & 31 = 3, offset $3000.
uint32_t cyc_cart_prg_page_offset(unsigned page) { return (page & (cyc_cart.prg_pages - 1)) << 12; }
uint32_t cyc_cart_chr_page_offset(unsigned page) { return (page & (cyc_cart.chr_pages - 1)) << 10; }

void cyc_cart_map_prg_32k(unsigned bank) {
    for (unsigned k = 0; k < 8; k++) cyc_cart.prg_off[k] = cyc_cart_prg_page_offset(8 * bank + k);
}

// Half 0 is $8000 and half 1 is $C000: bank 3 in half 1 puts pages 12-15 in windows 4-7.
void cyc_cart_map_prg_16k(unsigned half, unsigned bank) {
    for (unsigned k = 0; k < 4; k++)
        cyc_cart.prg_off[4 * half + k] = cyc_cart_prg_page_offset(4 * bank + k);
}

void cyc_cart_map_chr_8k(unsigned bank) {
    for (unsigned k = 0; k < 8; k++) cyc_cart.chr_off[k] = cyc_cart_chr_page_offset(8 * bank + k);
}

void cyc_cart_map_chr_4k(unsigned half, unsigned bank) {
    for (unsigned k = 0; k < 4; k++)
        cyc_cart.chr_off[4 * half + k] = cyc_cart_chr_page_offset(4 * bank + k);
}

void cyc_cart_map_prg_8k(unsigned slot, unsigned bank) {
    for (unsigned k = 0; k < 2; k++)
        cyc_cart.prg_off[2 * slot + k] = cyc_cart_prg_page_offset(2 * bank + k);
}

void cyc_cart_map_chr_2k(unsigned pair, unsigned bank) {
    for (unsigned k = 0; k < 2; k++)
        cyc_cart.chr_off[2 * pair + k] = cyc_cart_chr_page_offset(2 * bank + k);
}

void cyc_cart_map_nrom() {
    cyc_cart_map_prg_32k(0);
    cyc_cart_map_chr_8k(0);
}

// Starts with bank 0 at $8000, then replaces the upper half with the last 16 KB; with 32 pages,
// windows 4-7 get pages 28-31.
void cyc_cart_map_uxrom() {
    cyc_cart_map_nrom();
    for (unsigned k = 0; k < 4; k++)
        cyc_cart.prg_off[4 + k] = cyc_cart_prg_page_offset(cyc_cart.prg_pages - 4 + k);
}
