#include "ines.h"

#include <cstring>

#include "../state/hash.h"

// Images whose headers are known to be wrong. Only rows whose CRC keys are
// known are listed; an image no row names keeps its header.
const cyc_ines_fixup cyc_ines_fixups[] = {
    {0x077A9F0Eu, 210, 19, 1, 2, 1, 0, 0},
    {0xC247CC80u, 210, 19, 1, 2, 1, 0, 2048},
    {0x043268BBu, 48, 33, 0, 0, 0, 0, 0},
    {0x0F05FF0Au, 185, 185, 4, 0, 0, 0, 0},
    {0x03E78D60u, 16, 16, 4, 0, 1, 0, 0},
    {0x136CA449u, 16, 16, 5, 0, 1, 0, 256},
};
const int cyc_ines_fixup_count = int(sizeof cyc_ines_fixups / sizeof cyc_ines_fixups[0]);

const cyc_ines_fixup* cyc_ines_fixup_find(uint32_t crc, uint32_t mapper) {
    for (int i = 0; i < cyc_ines_fixup_count; i++) {
        const cyc_ines_fixup& row = cyc_ines_fixups[i];
        if (row.crc32 == crc && (row.alias == mapper || row.mapper == mapper)) return &row;
    }
    return nullptr;
}

namespace {

enum : int { PRG_ROM, CHR_ROM, PRG_RAM, PRG_NVRAM, CHR_RAM, CHR_NVRAM };

constexpr uint64_t max_rom = 64ull << 20;

// A NES 2.0 ROM size: units counted by the low byte and a nibble, or, with
// the nibble $F, an exponent form. False when it cannot be encoded.
bool nes2_rom_size(uint8_t low, unsigned nibble, uint64_t unit, uint64_t* out) {
    if (nibble != 0xF) {
        *out = (low + 256u * nibble) * unit;
        return true;
    }
    if (low >= 108) return false;
    *out = uint64_t(2 * (low & 3) + 1) << (low >> 2);
    return *out <= max_rom;
}

uint32_t ram_shift(unsigned n) { return n ? 64u << n : 0; }

bool read_nes2(const uint8_t* d, cyc_ines_header& h) {
    uint64_t prg, chr;
    if (!nes2_rom_size(d[4], d[9] & 0x0F, 16384, &prg) || !nes2_rom_size(d[5], d[9] >> 4, 8192, &chr))
        return false;
    h.sizes[PRG_ROM] = uint32_t(prg);
    h.sizes[CHR_ROM] = uint32_t(chr);
    h.mapper = uint16_t(h.mapper + 256 * (d[8] & 0x0F));
    h.submapper = d[8] >> 4;
    h.sizes[PRG_RAM] = ram_shift(d[10] & 0x0F);
    h.sizes[PRG_NVRAM] = ram_shift(d[10] >> 4);
    h.sizes[CHR_RAM] = ram_shift(d[11] & 0x0F);
    h.sizes[CHR_NVRAM] = ram_shift(d[11] >> 4);
    h.timing = d[12] & 3;
    return true;
}

// iNES 1.0 work RAM when byte 8 does not say, and the boards whose size
// is fixed whatever byte 8 says.
enum wram_kind : uint8_t {
    WRAM_DEFAULT,          // byte 8, else the default
    WRAM_DEFAULT_BATTERY,  // byte 8, else the default with a battery only
    WRAM_BATTERY_ONLY,     // none without a battery; with one byte 8, else the default
    WRAM_BIG_CHR,          // byte 8, else the default with 16 KB of CHR ROM or more
    WRAM_FIXED,            // the default (byte 8 ignored)
    WRAM_FIXED_NVRAM,      // the default as NVRAM, whatever the battery bit
    WRAM_BATTERY_NVRAM,    // the default as NVRAM with a battery, else none
};

struct wram_rule {
    uint16_t mapper;
    uint32_t bytes;
    wram_kind kind;
};

constexpr wram_rule wram_rules[] = {
    {1, 32768, WRAM_DEFAULT},         {155, 32768, WRAM_DEFAULT},
    {4, 8192, WRAM_DEFAULT},          {68, 8192, WRAM_DEFAULT},
    {69, 8192, WRAM_DEFAULT},         {118, 8192, WRAM_DEFAULT},
    {10, 8192, WRAM_DEFAULT},         {21, 8192, WRAM_DEFAULT},
    {23, 8192, WRAM_DEFAULT},         {24, 8192, WRAM_DEFAULT},
    {25, 8192, WRAM_DEFAULT},         {26, 8192, WRAM_DEFAULT},
    {73, 8192, WRAM_DEFAULT},         {85, 8192, WRAM_DEFAULT},
    {18, 8192, WRAM_DEFAULT_BATTERY}, {19, 8192, WRAM_DEFAULT_BATTERY},
    {206, 8192, WRAM_DEFAULT_BATTERY}, {210, 8192, WRAM_BATTERY_ONLY},
    {34, 8192, WRAM_BIG_CHR},         {5, 65536, WRAM_DEFAULT},
    {16, 256, WRAM_BATTERY_NVRAM},    {157, 128, WRAM_BATTERY_NVRAM},
    {153, 8192, WRAM_FIXED_NVRAM},    {159, 128, WRAM_FIXED_NVRAM},
    {80, 128, WRAM_FIXED},            {207, 128, WRAM_FIXED},
    {82, 5120, WRAM_FIXED},
};

void ines1_work_ram(uint8_t byte8, cyc_ines_header& h) {
    const wram_rule* rule = nullptr;
    for (const wram_rule& r : wram_rules)
        if (r.mapper == h.mapper) rule = &r;
    uint32_t given = byte8 * 8192u;
    uint32_t size = given;
    switch (rule ? rule->kind : WRAM_DEFAULT) {
    case WRAM_DEFAULT: size = given ? given : rule ? rule->bytes : 0; break;
    case WRAM_DEFAULT_BATTERY: size = given ? given : h.battery ? rule->bytes : 0; break;
    case WRAM_BATTERY_ONLY: size = !h.battery ? 0 : given ? given : rule->bytes; break;
    case WRAM_BIG_CHR: size = given ? given : h.sizes[CHR_ROM] >= 16384 ? rule->bytes : 0; break;
    case WRAM_FIXED: size = rule->bytes; break;
    case WRAM_FIXED_NVRAM: h.sizes[PRG_NVRAM] = rule->bytes; return;
    case WRAM_BATTERY_NVRAM: h.sizes[PRG_NVRAM] = h.battery ? rule->bytes : 0; return;
    }
    h.sizes[h.battery ? PRG_NVRAM : PRG_RAM] = size;
}

void read_ines1(const uint8_t* d, cyc_ines_header& h) {
    h.sizes[PRG_ROM] = d[4] * 16384u;
    h.sizes[CHR_ROM] = d[5] * 8192u;
    ines1_work_ram(d[8], h);
    if (h.sizes[CHR_ROM] == 0) h.sizes[CHR_RAM] = h.mapper == 13 ? 16384 : h.mapper == 96 ? 32768 : 8192;
    // These boards carry CHR RAM beside their CHR ROM.
    if (h.mapper == 77 || h.mapper == 119) h.sizes[CHR_RAM] = 8192;
    if (h.mapper == 77) h.four_screen = 1;
}

void apply_fixup(const cyc_ines_fixup& row, cyc_ines_header& h) {
    h.mapper = row.mapper;
    h.submapper = row.submapper;
    if (row.mirroring != 0) h.header_vertical = row.mirroring == 2;
    if (row.ram_override) {
        h.sizes[PRG_RAM] = row.prg_ram;
        h.sizes[PRG_NVRAM] = row.prg_nvram;
        h.battery = row.prg_nvram != 0;
    }
    h.four_screen = 0;
}

// Header corrections for images no fix-up row names.
void apply_board_rules(cyc_ines_header& h) {
    if (h.mapper == 78 && !h.nes2 && h.four_screen && h.submapper == 0) {
        h.submapper = 3;
        h.four_screen = 0;
    }
    bool x1 = h.mapper == 80 || h.mapper == 82 || h.mapper == 207 || h.mapper == 552;
    if (x1 && h.sizes[PRG_RAM] == 0 && h.sizes[PRG_NVRAM] == 0)
        h.sizes[PRG_RAM] = h.mapper == 82 || h.mapper == 552 ? 5120 : 128;
    if (h.mapper == 210 && h.submapper == 0) h.submapper = h.battery ? 1 : 2;
}

void correct(const uint8_t* data, cyc_ines_header& h) {
    bool nes2_ambiguous = (h.mapper == 185 || h.mapper == 210) && h.submapper == 0;
    bool lookup = !h.nes2 || nes2_ambiguous;
    if (lookup) {
        uint32_t crc = cyc_crc32(data + h.data_offset, size_t(h.sizes[PRG_ROM]) + h.sizes[CHR_ROM]);
        if (const cyc_ines_fixup* row = cyc_ines_fixup_find(crc, h.mapper)) {
            apply_fixup(*row, h);
            return;
        }
    }
    // NES 2.0 headers of the larger board numbers are taken as they stand.
    if (lookup || h.mapper <= 184 || h.mapper == 207 || h.mapper == 552) apply_board_rules(h);
}

}  // namespace

bool cyc_ines_read_header(const uint8_t* d, size_t size, cyc_ines_header* out) {
    if (!d || size < 16 || std::memcmp(d, "NES\x1A", 4) != 0) return false;
    cyc_ines_header h{};
    h.mapper = uint16_t((d[7] & 0xF0) | (d[6] >> 4));
    h.header_vertical = d[6] & 1;
    h.battery = (d[6] >> 1) & 1;
    h.trainer = (d[6] >> 2) & 1;
    h.four_screen = (d[6] >> 3) & 1;
    h.console_type = d[7] & 3;
    h.nes2 = (d[7] & 0x0C) == 0x08;
    h.data_offset = h.trainer ? 528 : 16;
    if (h.nes2) {
        if (!read_nes2(d, h)) return false;
    } else {
        read_ines1(d, h);
    }
    if (h.sizes[PRG_ROM] < 4096) return false;
    if (size < h.data_offset + uint64_t(h.sizes[PRG_ROM]) + h.sizes[CHR_ROM]) return false;
    correct(d, h);
    *out = h;
    return true;
}
