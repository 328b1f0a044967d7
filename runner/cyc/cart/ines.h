// Reading an iNES / NES 2.0 header: the sizes an iNES 1.0 header cannot
// express come from per-board defaults, and known images are corrected by
// the fix-up table, keyed by the CRC-32 of their PRG and CHR data. The
// cartridge loader and the runner's metadata record read images through
// these same rules, so both see the same board and sizes.
#pragma once
#include <cstddef>
#include <cstdint>

struct cyc_ines_fixup {
    uint32_t crc32;     // CRC-32 of PRG ROM followed by CHR ROM
    uint16_t mapper;    // the board the image is loaded as
    uint16_t alias;     // a header mapper number that also matches
    uint8_t submapper;
    uint8_t mirroring;  // 0 keep the header's, 2 vertical, anything else horizontal
    uint8_t ram_override;  // 1: PRG RAM and NVRAM are the next two fields
    uint16_t prg_ram;
    uint16_t prg_nvram;
};

extern const cyc_ines_fixup cyc_ines_fixups[];
extern const int cyc_ines_fixup_count;

// The first row keyed by crc whose mapper or alias is the header's mapper.
const cyc_ines_fixup* cyc_ines_fixup_find(uint32_t crc, uint32_t mapper);

struct cyc_ines_header {
    uint32_t sizes[6];  // PRG ROM, CHR ROM, PRG RAM, PRG NVRAM, CHR RAM, CHR NVRAM
    uint16_t mapper;
    uint8_t submapper;
    uint8_t nes2;
    uint8_t four_screen;
    uint8_t header_vertical;
    uint8_t battery;
    uint8_t trainer;
    uint8_t timing;        // NES 2.0 byte 12 bits 0-1, else 0
    uint8_t console_type;  // byte 7 bits 0-1
    uint64_t data_offset;  // 16, or 528 with a trainer
};

// Parses the header, fills in the per-board defaults, checks that the PRG
// and CHR data are present and applies the fix-ups. Refuses (false) a short
// or foreign header, a size the header cannot encode, PRG under 4 KB and
// truncated data; it does not judge whether the machine supports the board.
bool cyc_ines_read_header(const uint8_t* data, size_t size, cyc_ines_header* out);
