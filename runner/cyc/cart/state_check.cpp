// Whether a saved cartridge record may replace the running one. A save
// state is outside input, and the record's windows and sizes decide where
// the bus, the PPU and the boards read and write: the fields the image and
// the board fixed at power-on must be the running ones, and every window
// must lie inside the buffer it indexes. Register values need no check:
// every bank number enters a window through the page masks, and the boards
// mask every index they take from their registers.
#include <cstring>

#include "../state/field.h"
#include "cart.h"

namespace {

#define CYC_FIXED(f) {#f, offsetof(cyc_cart_t, f), sizeof(cyc_cart_t::f)}
constexpr cyc_field fixed_fields[] = {
    CYC_FIXED(prg_rom_size),   CYC_FIXED(prg_pages),   CYC_FIXED(chr_size),      CYC_FIXED(chr_pages),
    CYC_FIXED(chr_is_ram),     CYC_FIXED(chr_ram_offset), CYC_FIXED(chr_ram_size), CYC_FIXED(sizes),
    CYC_FIXED(header_mapper),  CYC_FIXED(submapper),   CYC_FIXED(nes2),          CYC_FIXED(four_screen),
    CYC_FIXED(header_vertical), CYC_FIXED(battery),    CYC_FIXED(trainer),       CYC_FIXED(timing),
    CYC_FIXED(console_type),   CYC_FIXED(data_offset), CYC_FIXED(wram_size),     CYC_FIXED(mapper),
    CYC_FIXED(watches_ppu_bus), CYC_FIXED(needs_m2_tick), CYC_FIXED(is_fds),     CYC_FIXED(has_wram),
};
#undef CYC_FIXED

bool fixed_fields_match(const cyc_cart_t& saved) {
    const auto* a = reinterpret_cast<const uint8_t*>(&saved);
    const auto* b = reinterpret_cast<const uint8_t*>(&cyc_cart);
    for (const cyc_field& f : fixed_fields)
        if (std::memcmp(a + f.offset, b + f.offset, f.size) != 0) return false;
    return true;
}

// A window's last byte is its offset with the low bits set (the bus ORs the
// address in).
bool window_inside(uint32_t offset, uint32_t low_bits, uint64_t size) { return uint64_t(offset | low_bits) < size; }

// Open bus, work RAM inside the board's, or ROM inside the PRG buffer.
bool prg_window_fits(uint32_t entry) {
    const auto& c = cyc_cart;
    if (entry & CYC_PRG_UNMAPPED) return true;
    if (entry & CYC_PRG_RAM) return window_inside(entry & ~CYC_PRG_RAM, 0xFFF, c.wram_size);
    return window_inside(entry, 0xFFF, uint64_t(c.prg_pages) * 4096);
}

// The CHR buffer: the power-of-two part, then any CHR RAM after CHR ROM.
uint64_t chr_buffer_size() {
    const auto& c = cyc_cart;
    uint64_t main = uint64_t(c.chr_pages) * 1024, ram_end = uint64_t(c.chr_ram_offset) + c.chr_ram_size;
    return main > ram_end ? main : ram_end;
}

// A pattern window the PPU may store into: CHR RAM, never CHR ROM. A window
// the board maps onto CIRAM stores there instead.
bool chr_window_fits(const cyc_cart_t& saved, unsigned w) {
    const auto& c = cyc_cart;
    uint32_t offset = saved.chr_off[w];
    if (!window_inside(offset, 0x3FF, chr_buffer_size())) return false;
    bool stores = saved.chr_writable[w] && !((saved.ciram_windows >> w) & 1);
    if (!stores || c.chr_is_ram) return true;
    return c.chr_ram_size && offset >= c.chr_ram_offset &&
           window_inside(offset - c.chr_ram_offset, 0x3FF, c.chr_ram_size);
}

}  // namespace

bool cyc_cart_state_check(const cyc_cart_t& saved) {
    if (!fixed_fields_match(saved)) return false;
    for (uint32_t entry : saved.prg_off)
        if (!prg_window_fits(entry)) return false;
    for (unsigned w = 0; w < 8; w++)
        if (!chr_window_fits(saved, w)) return false;
    for (unsigned i = 0; i < 2; i++)
        if (!cyc_eeprom_state_check(saved.eeprom[i], cyc_cart.eeprom[i])) return false;
    return true;
}
