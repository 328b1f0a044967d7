#include "machine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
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
    return (((i >> 1) ^ (i >> 4)) & 1) ? 0x0F : 0xF0;
}

}  // namespace

void cyc_power_on(int alignment) {
    if (!cyc_palette_built) {
        cyc_palette_build();
        cyc_palette_built = 1;
    }
    std::memset(&cyc_hw, 0, sizeof cyc_hw);
    cyc_hw.align = uint8_t(alignment & 3);
    cyc_ring_reset();
    for (unsigned i = 0; i < sizeof cyc_hw.ram; i++) cyc_hw.ram[i] = ram_fill(i);
    cyc_cart_power_on();
    cyc_ppu_power_on();
    cyc_apu_power_on();
    cyc_frame_done = 0;
    cyc_dma_stall_cycles = 0;
    if (cyc_hw.align == 2) cyc_ppu_half_dot_second();
    cyc_apu_step();
    cyc_hw.tick = 1;
}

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

void cyc_set_pad(int port, uint8_t buttons) { cyc_pad_set_buttons(port, buttons); }
uint64_t cyc_cycles() { return cyc_hw.cycles; }
uint8_t* cyc_ram() { return cyc_hw.ram; }
const uint16_t* cyc_frame_pixels() {
    cyc_ppu_check_in_step();
    return cyc_pic_index;
}

const uint32_t* cyc_frame_argb() {
    cyc_ppu_check_in_step();
    for (size_t i = 0; i < std::size(cyc_pic_argb); i++)
        cyc_pic_argb[i] = cyc_palette[cyc_pic_index[i] & 511];
    return cyc_pic_argb;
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

// Save regions: plain byte strings of up to three parts of the machine.
namespace {

struct region_part {
    uint8_t* data;
    size_t size;
};

struct region_parts {
    region_part part[3];
    int count = 0;
    void add(uint8_t* data, size_t size) {
        if (size) part[count++] = {data, size};
    }
    size_t total() const {
        size_t n = 0;
        for (int i = 0; i < count; i++) n += part[i].size;
        return n;
    }
};

size_t eeprom_bytes(const cyc_eeprom& e) { return std::min<size_t>(e.size, sizeof e.mem); }

region_parts parts_of(int region) {
    auto& c = cyc_cart;
    region_parts r;
    if (c.mapper == 157) {
        cyc_eeprom& e = c.eeprom[region == 0 ? 1 : 0];
        if (region == 0 || region == 1) r.add(e.mem, eeprom_bytes(e));
        return r;
    }
    if (region != 0) return r;
    if (c.mapper == 16 || c.mapper == 159) {
        r.add(c.eeprom[0].mem, eeprom_bytes(c.eeprom[0]));
        return r;
    }
    r.add(c.prg_ram + c.sizes[2], c.sizes[3]);
    r.add(c.chr + c.sizes[4], c.chr ? c.sizes[5] : 0);
    if (c.mapper == 19 && (c.battery || c.submapper == 1)) r.add(c.exram, 128);
    if (c.mapper == 5 && (c.battery || c.sizes[3])) r.add(c.exram, sizeof c.exram);
    return r;
}

}  // namespace

size_t cyc_save_region_size(int region) { return parts_of(region).total(); }

bool cyc_save_region_export(int region, uint8_t* buffer, size_t size) {
    region_parts r = parts_of(region);
    if (size != r.total() || (!buffer && size)) return false;
    for (int i = 0; i < r.count; i++) {
        std::memcpy(buffer, r.part[i].data, r.part[i].size);
        buffer += r.part[i].size;
    }
    return true;
}

bool cyc_save_region_import(int region, const uint8_t* buffer, size_t size) {
    region_parts r = parts_of(region);
    if (size != r.total() || (!buffer && size)) return false;
    for (int i = 0; i < r.count; i++) {
        std::memcpy(r.part[i].data, buffer, r.part[i].size);
        buffer += r.part[i].size;
    }
    return true;
}

// Datach barcodes: EAN-13 (UPC-A as EAN-13 with a leading 0) and EAN-8,
// queued as module levels (1 space, 0 bar) for the reader.
namespace {

constexpr uint8_t ean_l[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
// The L/G choice of EAN-13 digits 2-7 (bit 5 first, 1 = G), by the first digit.
constexpr uint8_t ean_parity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// The G pattern: the L pattern complemented and read backwards.
uint8_t ean_g(uint8_t l) {
    uint8_t g = 0;
    for (int b = 0; b < 7; b++) g |= uint8_t((((~l) >> b) & 1) << (6 - b));
    return g;
}

bool check_digit_ok(const char* digits, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++) sum += unsigned(digits[n - 1 - i] - '0') * (i % 2 ? 3 : 1);
    return sum % 10 == 0;
}

struct module_writer {
    cyc_datach_reader& reader;
    void level(uint8_t v) {
        if (reader.bit_count < sizeof reader.bits) reader.bits[reader.bit_count++] = v;
    }
    void repeat(uint8_t v, int n) {
        while (n--) level(v);
    }
    void pattern(uint8_t bits, bool complement) {
        for (int b = 6; b >= 0; b--) level(uint8_t(((bits >> b) & 1) ^ complement));
    }
    void guard(std::initializer_list<uint8_t> levels) {
        for (uint8_t v : levels) level(v);
    }
};

}  // namespace

bool cyc_datach_set_barcode(const char* text, int cycles_per_module) {
    if (cyc_cart.mapper != 157 || !text || cycles_per_module < 1 || cycles_per_module > 1000000)
        return false;
    size_t n = std::strlen(text);
    if (n != 8 && n != 12 && n != 13) return false;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    if (!check_digit_ok(text, n)) return false;
    char digits[14] = "0";
    std::memcpy(digits + (n == 12 ? 1 : 0), text, n);
    if (n == 12) n = 13;
    auto digit = [&](size_t i) { return unsigned(digits[i] - '0'); };

    cyc_datach_reader& reader = cyc_cart.datach;
    reader = {};
    reader.cycles_per_bit = uint32_t(cycles_per_module);
    reader.start_cycle = cyc_hw.cycles;
    module_writer out{reader};
    size_t half = n == 13 ? 6 : 4;
    size_t first = n == 13 ? 1 : 0;  // the EAN-13 first digit is carried by the parity
    out.repeat(1, 33);
    out.guard({0, 1, 0});
    for (size_t i = 0; i < half; i++) {
        uint8_t l = ean_l[digit(first + i)];
        bool g = n == 13 && ((ean_parity[digit(0)] >> (5 - i)) & 1);
        out.pattern(g ? ean_g(l) : l, true);
    }
    out.guard({1, 0, 1, 0, 1});
    for (size_t i = 0; i < half; i++) out.pattern(ean_l[digit(first + half + i)], false);
    out.guard({0, 1, 0});
    out.repeat(1, 32);
    return true;
}
