// Interim definitions behind interim.h, in their simplest correct form for
// the boards that exist today: every save region is PRG NVRAM then CHR
// NVRAM, no board reads a barcode, and the fix-up table holds the rows whose
// keys are known here.
#include "interim.h"

#include <cstring>

#include "../apu/audio.h"
#include "../cart/cart.h"
#include "../machine/hash.h"

const cyc_ines_fixup cyc_ines_fixups[] = {
    {0x077A9F0Eu, 210, 19, 1, 2, 1, 0, 0},
    {0xC247CC80u, 210, 19, 1, 2, 1, 0, 2048},
    {0x043268BBu, 48, 33, 0, 0, 0, 0, 0},
    {0x0F05FF0Au, 185, 185, 4, 0, 0, 0, 0},
    {0x03E78D60u, 16, 16, 4, 0, 1, 0, 0},
    {0x136CA449u, 16, 16, 5, 0, 1, 0, 256},
};
const uint32_t cyc_ines_fixup_count = sizeof cyc_ines_fixups / sizeof cyc_ines_fixups[0];

uint8_t cyc_native_mode = 1;
void cyc_ring_dump_env() {}

uint32_t cyc_prg_hash() { return cyc_fnv1a32(cyc_cart.prg_rom, cyc_cart.prg_rom_size); }
void cyc_set_console(int console) { cyc_audio_set_console(console); }

namespace {

struct region_part {
    uint8_t* bytes;
    uint32_t size;
};

// Region 0 is PRG NVRAM (after the volatile PRG RAM) then CHR NVRAM (after
// the CHR RAM); region 1 is empty.
void region_parts(unsigned region, region_part parts[2]) {
    const auto& c = cyc_cart;
    bool cart = region == 0;
    parts[0] = {cyc_cart.prg_ram + c.sizes[2], cart ? c.sizes[3] : 0};
    parts[1] = {c.chr ? c.chr + c.sizes[4] : nullptr, cart && c.chr ? c.sizes[5] : 0};
}

// Copies the region out of the machine (out) or into it; refuses any size
// but the region's own.
bool move_region(unsigned region, uint8_t* buffer, size_t size, bool out) {
    region_part parts[2];
    region_parts(region, parts);
    if (size != size_t(parts[0].size) + parts[1].size || (!buffer && size)) return false;
    for (const region_part& p : parts) {
        if (p.size) std::memcpy(out ? buffer : p.bytes, out ? p.bytes : buffer, p.size);
        buffer += p.size;
    }
    return true;
}

}  // namespace

uint32_t cyc_save_region_size(unsigned region) {
    region_part parts[2];
    region_parts(region, parts);
    return parts[0].size + parts[1].size;
}

bool cyc_save_region_export(unsigned region, uint8_t* buffer, size_t size) {
    return move_region(region, buffer, size, true);
}

bool cyc_save_region_import(unsigned region, const uint8_t* buffer, size_t size) {
    return move_region(region, const_cast<uint8_t*>(buffer), size, false);
}

bool cyc_datach_set_barcode(const char*, uint32_t) { return false; }
