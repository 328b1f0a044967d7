// Record field tables: the PPU and APU records are dumped ("ppu.", "apu."
// lines) and hashed row by row through them.
#pragma once
#include <cstdint>
#include <cstdio>

struct cyc_field {
    const char* name;
    uint64_t offset;
    uint64_t size;
};

// h = h * 131 + byte over every field's bytes in table order, then mixed with seed.
uint64_t cyc_fields_hash(uint64_t seed, const void* record, const cyc_field* fields, int count);
// One line per row: prefix, name, then the bytes in hex, a blank before every 32nd.
void cyc_fields_dump(FILE* file, const char* prefix, const void* record, const cyc_field* fields,
                     int count);
