/*
 * Reduces the running machine to 64-bit hashes and prints it as text. The memory side gathers
 * pointers to the live regions in one struct, which the hash and the dump then walk in the same
 * order, skipping absent regions. The hash also takes in the EEPROMs and the board's own hash
 * hook, which have no lines in the dump. The hardware side hands its running hash, or the open
 * file, on to the cartridge, PPU and APU in turn.
 */
#include "dump.h"

#include <initializer_list>

#include "../apu/apu.h"
#include "../cart/cart.h"
#include "../ppu/ppu.h"
#include "../machine/clock.h"
#include "hash.h"

namespace {

constexpr size_t picture_size = size_t(CYC_PIC_W) * CYC_PIC_H;

uint64_t hash_oam_and_palette(const cyc_machine_memory& m) {
    uint64_t h = cyc_hash_bytes(0, m.oam, 256);
    for (int i = 0; i < 32; i++) h = h * 131 + (m.palette[i] & 0x3F);
    return h;
}

uint64_t hash_picture(const uint16_t* picture) {
    uint64_t h = 0;
    // Each pixel enters as one 16-bit value, so hashing the same memory byte by byte would give
    // another result.
    for (size_t i = 0; i < picture_size; i++) h = h * 131 + picture[i];
    return h;
}

// Board-internal RAM that belongs to the memory hash and dump (MMC5 ExRAM,
// the Namco 163's first 128 bytes), as the board says.
size_t internal_ram_bytes() { return cyc_board_active.exram_size; }

uint64_t mix_each(uint64_t h, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++) h = cyc_hash_mix(h, bytes[i]);
    return h;
}

void dump_region(FILE* file, const char* name, const uint8_t* bytes, size_t size, uint8_t mask = 0xFF) {
    for (size_t line = 0; line < size; line += 32) {
        std::fprintf(file, "%s %04X:", name, unsigned(line));
        for (size_t i = line; i < size && i < line + 32; i++) std::fprintf(file, " %02X", bytes[i] & mask);
        std::fputc('\n', file);
    }
}

}  // namespace

// The pointers lead into the live records, not to copies, so the contents change once the machine
// runs on.
cyc_machine_memory cyc_machine_memory_regions() {
    cyc_ppu_check_in_step();
    const auto& c = cyc_cart;
    // Zeroed, so that CHR RAM and work RAM stay null with size 0 unless the cartridge has them.
    cyc_machine_memory m{};
    m.ram = cyc_hw.ram;
    m.ciram = cyc_ppu.ciram;
    m.ciram_size = c.four_screen ? 4096 : 2048;
    m.oam = cyc_ppu.oam;
    m.palette = cyc_ppu.palette_ram;
    if (c.chr_ram_size) {
        m.chr_ram = c.chr + c.chr_ram_offset;
        m.chr_ram_size = c.chr_ram_size;
    }
    if (c.has_wram) {
        m.wram = c.prg_ram;
        m.wram_size = c.wram_size;
    }
    m.picture = cyc_pic_index;
    return m;
}

uint64_t cyc_hash_machine_memory(uint64_t seed, const cyc_machine_memory& m) {
    // Each region is hashed from 0 and then mixed in, so the order of these steps is part of the
    // result.
    uint64_t a = cyc_hash_mix(seed, cyc_hash_bytes(0, m.ram, 2048));
    a = cyc_hash_mix(a, cyc_hash_bytes(0, m.ciram, m.ciram_size));
    a = cyc_hash_mix(a, hash_oam_and_palette(m));
    if (m.chr_ram) a = cyc_hash_mix(a, cyc_hash_bytes(0, m.chr_ram, m.chr_ram_size));
    if (m.wram) a = cyc_hash_mix(a, cyc_hash_bytes(0, m.wram, m.wram_size));
    return cyc_hash_mix(a, hash_picture(m.picture));
}

uint64_t cyc_hash_memory() {
    const auto& c = cyc_cart;
    // The cycle count is the seed: equal memory at different cycle counts hashes differently.
    uint64_t h = cyc_hash_machine_memory(cyc_hw.cycles, cyc_machine_memory_regions());
    // The size is capped at the array, so no byte past mem is read.
    for (const cyc_eeprom& e : c.eeprom) h = mix_each(h, e.mem, e.size < sizeof e.mem ? e.size : sizeof e.mem);
    h = mix_each(h, c.exram, internal_ram_bytes());
    if (cyc_board_active.hash_memory) h = cyc_board_active.hash_memory(h);
    return h;
}

uint64_t cyc_hash_hw() {
    const auto& hw = cyc_hw;
    // Scanline 241 at dot 1 gives 0x100F1; tick and align go in above, from bits 32 and 40.
    uint64_t position = uint64_t(cyc_ppu.scanline) | uint64_t(cyc_ppu.dot) << 16;
    uint64_t seed = uint64_t(hw.align) << 40 | uint64_t(hw.tick) << 32 | position;
    uint64_t b = hw.cpu_addr;
    for (uint8_t v : {hw.cpu_reading, hw.data_bus, hw.internal_bus, hw.data_driven, hw.irq_line})
        b = b * 131 + v;
    uint64_t h = cyc_cart_hash(cyc_hash_mix(seed, b));
    return cyc_apu_hash(cyc_ppu_hash(h));
}

void cyc_dump_machine_memory(FILE* file, uint64_t cycles, const cyc_machine_memory& m) {
    std::fprintf(file, "cycles %llu\n", static_cast<unsigned long long>(cycles));
    dump_region(file, "ram", m.ram, 2048);
    dump_region(file, "ciram", m.ciram, m.ciram_size);
    dump_region(file, "oam", m.oam, 256);
    dump_region(file, "palette", m.palette, 32, 0x3F);
    if (m.chr_ram) dump_region(file, "chr_ram", m.chr_ram, m.chr_ram_size);
    if (m.wram) dump_region(file, "wram", m.wram, m.wram_size);
    for (int y = 0; y < CYC_PIC_H; y++) {
        std::fprintf(file, "frame %3d:", y);
        for (int x = 0; x < CYC_PIC_W; x++) std::fprintf(file, " %03X", m.picture[y * CYC_PIC_W + x]);
        std::fputc('\n', file);
    }
}

void cyc_dump_memory(FILE* file) {
    cyc_dump_machine_memory(file, cyc_hw.cycles, cyc_machine_memory_regions());
    size_t n = internal_ram_bytes();
    // Without internal RAM not even the label is printed.
    if (n == 0) return;
    std::fprintf(file, "exram %02X", cyc_cart.exram[0]);
    // Byte 0 went out with the first label, so a new line starts at bytes 32, 64 and so on.
    for (size_t i = 1; i < n; i++)
        std::fprintf(file, i % 32 ? " %02X" : "\nexram %02X", cyc_cart.exram[i]);
    std::fputc('\n', file);
}

void cyc_dump_hw(FILE* file) {
    const auto& hw = cyc_hw;
    std::fprintf(file, "hw.tick %02X\nhw.align %02X\n", hw.tick, hw.align);
    // Printed although cyc_hash_hw leaves it out, so equal hashes can come with dumps that differ
    // here.
    std::fprintf(file, "hw.cycles %llu\n", static_cast<unsigned long long>(hw.cycles));
    std::fprintf(file, "hw.cpu_addr %04X\nhw.cpu_reading %02X\n", hw.cpu_addr, hw.cpu_reading);
    std::fprintf(file, "hw.data_bus %02X\nhw.internal_bus %02X\n", hw.data_bus, hw.internal_bus);
    std::fprintf(file, "hw.data_driven %02X\nhw.irq_line %02X\n", hw.data_driven, hw.irq_line);
    cyc_cart_dump(file);
    cyc_ppu_dump(file);
    cyc_apu_dump(file);
}
