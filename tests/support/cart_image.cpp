/*
 * Builds images whose bytes name their own page, loads them into the global cartridge and reads
 * the page numbers back through the CPU and PPU windows. The prg and chr helpers build the
 * expected arrays in the same form as prg_seen and chr_seen, so a test can compare them directly.
 */
#include "support/cart_image.h"

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/machine.h"

namespace cyc_test {

namespace {

void append_numbered(std::vector<uint8_t>& out, uint32_t size, uint32_t page_size) {
    // Only the low byte is kept, so page 256 reads as 0 again.
    for (uint32_t i = 0; i < size; i++) out.push_back(uint8_t(i / page_size));
}

}  // namespace

std::vector<uint8_t> numbered_image(const cart_layout& s) {
    unsigned prg_units = s.prg / (16 * KB), chr_units = s.chr / (8 * KB);
    uint8_t byte7 = uint8_t((s.mapper & 0xF0) | (s.nes2 ? 0x08 : 0));
    std::vector<uint8_t> out = {'N', 'E', 'S', 0x1A, uint8_t(prg_units), uint8_t(chr_units),
                                uint8_t((s.mapper & 0x0F) << 4 | (s.flags6 & 0x0F)), byte7};
    if (s.nes2) {
        // Mapper bits 8-11 go in the low half and the submapper in the high half: mapper 0x105
        // with submapper 3 gives 0x31.
        out.push_back(uint8_t(s.submapper << 4 | ((s.mapper >> 8) & 0x0F)));
        // Holds the unit counts' upper bits: 8 MB of PRG is 512 units, so byte 4 is 0 and this
        // byte is 2.
        out.push_back(uint8_t((prg_units >> 8) | (chr_units >> 8) << 4));
        out.push_back(s.byte10);
        out.push_back(s.byte11);
    } else {
        out.insert(out.end(), {s.byte8, 0, 0, 0});
    }
    out.resize(16, 0);
    if (s.flags6 & 4) out.resize(16 + 512, 0xEE);
    append_numbered(out, s.prg, 4 * KB);
    append_numbered(out, s.chr, KB);
    return out;
}

bool boot_numbered(const cart_layout& layout) {
    std::vector<uint8_t> image = numbered_image(layout);
    if (!cyc_cart_load_ines(image.data(), image.size())) return false;
    auto& c = cyc_cart;
    for (uint32_t i = 0; i < c.chr_ram_size; i++) {
        uint32_t offset = c.chr_ram_offset + i;
        c.chr[offset] = uint8_t(offset / KB);
    }
    cyc_power_on(0);
    cyc_cpu_power_on();
    return true;
}

pages prg32(int bank) {
    pages p{};
    for (int i = 0; i < 8; i++) p[i] = bank * 8 + i;
    return p;
}

pages prg16(int low, int high) {
    pages p{};
    for (int i = 0; i < 4; i++) {
        // Each 16 KB bank covers four windows: prg16(0, 3) gives 0-3 and then 12-15.
        p[i] = low * 4 + i;
        p[4 + i] = high * 4 + i;
    }
    return p;
}

// CHR can share the PRG helpers because an 8 KB bank is also eight pages, of 1 KB each: chr8(2)
// gives 16-23.
pages chr8(int bank) { return prg32(bank); }
pages chr4(int low, int high) { return prg16(low, high); }

void write_cpu(const writes& list) {
    for (auto [address, value] : list) {
        cyc_hw.cycles += 2;
        cyc_bus_write(address, value);
    }
}

pages prg_seen() {
    pages p{};
    for (int w = 0; w < 8; w++) {
        uint8_t v;
        // Reads at $8800, $9800 and so on up to $F800, one address in each 4 KB window.
        p[w] = cyc_peek(uint16_t(0x8800 + w * 0x1000), &v) ? v : -1;
    }
    return p;
}

pages chr_seen() {
    pages p{};
    for (int w = 0; w < 8; w++) p[w] = cyc_cart_chr_read(uint16_t(w * 0x400 + 0x155));
    return p;
}

}  // namespace cyc_test
