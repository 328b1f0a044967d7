// iNES / NES 2.0 image loader: parses the header, refuses what the machine
// does not support, copies PRG and CHR into power-of-two buffers and powers
// the board. A refusal leaves the installed cartridge untouched.
#include <cstring>
#include <vector>

#include "cart.h"

namespace {

// The buffers behind cyc_cart.prg_rom and cyc_cart.chr.
std::vector<uint8_t> prg_buffer;
std::vector<uint8_t> chr_buffer;

size_t pow2_at_least(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

struct header {
    uint32_t mapper = 0;
    uint8_t submapper = 0;
    bool nes2 = false, battery = false, trainer = false, four_screen = false, vertical = false;
    uint8_t timing = 0;
    uint64_t prg = 0, chr = 0;
    uint32_t prg_ram = 0, prg_nvram = 0, chr_ram = 0, chr_nvram = 0;
};

bool parse(const uint8_t* d, size_t size, header& h) {
    if (!d || size < 16 || std::memcmp(d, "NES\x1A", 4) != 0) return false;
    h.mapper = (d[7] & 0xF0) | (d[6] >> 4);
    h.battery = d[6] & 2;
    h.trainer = d[6] & 4;
    h.four_screen = d[6] & 8;
    h.vertical = d[6] & 1;
    h.nes2 = (d[7] & 0x0C) == 0x08;
    if (h.nes2) {
        if ((d[9] & 0x0F) == 0x0F || (d[9] >> 4) == 0x0F) return false;
        h.prg = (d[4] + 256u * (d[9] & 0x0F)) * 16384ull;
        h.chr = (d[5] + 256u * (d[9] >> 4)) * 8192ull;
        h.mapper += 256u * (d[8] & 0x0F);
        h.submapper = d[8] >> 4;
        auto shift = [](unsigned n) { return n ? 64u << n : 0u; };
        h.prg_ram = shift(d[10] & 0x0F);
        h.prg_nvram = shift(d[10] >> 4);
        h.chr_ram = shift(d[11] & 0x0F);
        h.chr_nvram = shift(d[11] >> 4);
        h.timing = d[12] & 3;
    } else {
        h.prg = d[4] * 16384ull;
        h.chr = d[5] * 8192ull;
        uint32_t wram = d[8] * 8192u;
        (h.battery ? h.prg_nvram : h.prg_ram) = wram;
        h.chr_ram = h.chr ? 0 : 8192;
    }
    return true;
}

bool acceptable(const header& h, size_t size) {
    size_t offset = h.trainer ? 528 : 16;
    if (h.prg < 4096) return false;
    if (size < offset + h.prg + h.chr) return false;
    if (!cyc_cart_board_supported(h.mapper)) return false;
    if (h.nes2 && (h.timing & 1)) return false;
    if (h.prg_ram + h.prg_nvram > 131072) return false;
    if (h.chr_ram + h.chr_nvram > 1048576) return false;
    if ((h.chr != 0) == (h.chr_ram + h.chr_nvram != 0)) return false;
    return true;
}

}  // namespace

bool cyc_cart_load_ines(const uint8_t* data, size_t size) {
    header h;
    if (!parse(data, size, h) || !acceptable(h, size)) return false;
    size_t offset = h.trainer ? 528 : 16;

    std::vector<uint8_t> prg(pow2_at_least(h.prg), 0);
    std::memcpy(prg.data(), data + offset, h.prg);
    uint32_t chr_total = h.chr ? uint32_t(h.chr) : h.chr_ram + h.chr_nvram;
    std::vector<uint8_t> chr(pow2_at_least(chr_total < 4096 ? 4096 : chr_total), 0);
    if (h.chr) std::memcpy(chr.data(), data + offset + h.prg, h.chr);

    prg_buffer.swap(prg);
    chr_buffer.swap(chr);
    auto& c = cyc_cart;
    std::memset(&c.chr_is_ram, 0, sizeof(cyc_cart_t) - offsetof(cyc_cart_t, chr_is_ram));
    c.chr_is_ram = h.chr == 0;
    c.sizes[0] = uint32_t(h.prg);
    c.sizes[1] = uint32_t(h.chr);
    c.sizes[2] = h.prg_ram;
    c.sizes[3] = h.prg_nvram;
    c.sizes[4] = h.chr_ram;
    c.sizes[5] = h.chr_nvram;
    c.header_mapper = uint16_t(h.mapper);
    c.submapper = h.submapper;
    c.nes2 = h.nes2;
    c.four_screen = h.four_screen;
    c.header_vertical = h.vertical;
    c.battery = h.battery;
    c.trainer = h.trainer;
    c.timing = h.timing;
    c.data_offset = offset;
    c.prg_rom = prg_buffer.data();
    c.prg_rom_size = uint32_t(h.prg);
    c.prg_pages = uint32_t(prg_buffer.size() / 4096);
    c.chr = chr_buffer.data();
    c.chr_size = chr_total;
    c.chr_pages = uint32_t(chr_buffer.size() / 1024);
    c.chr_ram_size = h.chr ? 0 : chr_total;
    c.mapper = uint16_t(h.mapper);
    c.wram_size = h.prg_ram + h.prg_nvram;
    c.mirroring = h.vertical;
    cyc_cart_power_on();
    return true;
}
