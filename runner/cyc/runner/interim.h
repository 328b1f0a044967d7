// Interim: what the runner calls of the machine API, the loader's fix-up
// table, the frame loop and the event ring while those are being finished
// elsewhere. Each name here is the one its owner defines; when the owner's
// header carries it, this header and interim.cpp go, and the includes of
// interim.h become includes of the owners' headers.
#pragma once
#include <cstddef>
#include <cstdint>

// The loader's header fix-up table (cartridge loader).
struct cyc_ines_fixup {
    uint32_t crc32;      // CRC-32 of the image's PRG and CHR data
    uint16_t mapper;     // board the image is loaded as
    uint16_t alias;      // header mapper number that also matches the row
    uint8_t submapper;
    uint8_t mirroring;   // 0 keep the header's, 2 vertical, other horizontal
    uint8_t ram_override;
    uint16_t prg_ram;
    uint16_t prg_nvram;
};
extern const cyc_ines_fixup cyc_ines_fixups[];
extern const uint32_t cyc_ines_fixup_count;

// Machine API.
uint32_t cyc_prg_hash();
void cyc_set_console(int console);
uint32_t cyc_save_region_size(unsigned region);
bool cyc_save_region_export(unsigned region, uint8_t* buffer, size_t size);
bool cyc_save_region_import(unsigned region, const uint8_t* buffer, size_t size);
bool cyc_datach_set_barcode(const char* digits, uint32_t cycles_per_module);

// Frame loop and event ring.
extern uint8_t cyc_native_mode;
void cyc_ring_dump_env();
