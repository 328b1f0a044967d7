// The generated program descriptor and dispatch tables: constants the
// translator emits into each program (native/), telling the runtime which
// game the native code was made from and how to reach that code. Every
// program links exactly one set of them.
//
// What the generated data must meet: every set entry bit lies in a quarter
// whose handler exists and starts an instruction at that PC; every hook-site
// address is an instruction start whose unit case carries the site test; the
// hashes and site CRC-32s come from the ROM the code was made from (the
// runtime only compares them). A unit serves one PRG page (0-31) at one CPU
// window; the same page at another window has an empty row.
#pragma once
#include <cstdint>

struct cyc_hook_site {
    const char* name;        // plugin name that binds here; null binds any plugin at the address
    uint16_t address;        // first byte of the hooked instruction
    uint8_t verify_length;   // ROM bytes that must match; 0 verifies nothing, >16 never matches
    uint32_t crc32;          // CRC-32 of those bytes as the translator saw them
};

struct ram_view_chunk {
    uint16_t start;
    uint16_t length;
};

struct ram_view {
    void (*code)();
    const uint16_t* entries;
    const ram_view_chunk* chunks;
    const uint8_t* bytes;  // every chunk's expected bytes, one after the other
    uint16_t entry_count;
    uint16_t chunk_count;
    uint32_t hash;
    uint32_t image;
};

using native_handler = void (*)();

struct native_page {
    const uint8_t* native_entry_bitmap;              // 512 bytes, or null: no native code here
    const native_handler* native_quarter_table;      // four handlers, by (PC & $FFF) >> 10
};

struct cyc_program_descriptor {
    uint32_t meta_hash;        // FNV-1a-32 of the cartridge metadata record
    uint32_t disk_bios_crc;    // 0 for a cartridge program
    const char* title;
    uint8_t default_console;   // 0 board default, 1 nes, 2 famicom
    const char* short_id;      // null: no compiled-program checks
    uint32_t prg_hash;         // FNV-1a-32 of the whole PRG ROM
    const char* default_image; // may be null
    const char* disk_bios_path;
    const char* disk_hle_words;
};

constexpr int NATIVE_PAGE_ROWS = 256;  // 32 PRG pages x 8 CPU windows

extern const cyc_program_descriptor cyc_program_info;
extern const native_page native_page_table[NATIVE_PAGE_ROWS];
extern const cyc_hook_site cyc_hook_sites[];
extern const uint32_t cyc_hook_site_count;
extern const ram_view* const ram_view_table[];
extern const uint32_t ram_view_count;
