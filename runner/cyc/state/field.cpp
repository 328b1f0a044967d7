/*
 * Reads a record as raw bytes at the offsets and sizes its field table gives, to hash them or
 * print them.
 */
#include "field.h"

#include "hash.h"

uint64_t cyc_fields_hash(uint64_t seed, const void* record, const cyc_field* fields, int count) {
    const uint8_t* base = static_cast<const uint8_t*>(record);
    uint64_t h = 0;
    // h carries over from row to row, so reordering the table changes the hash.
    for (int i = 0; i < count; i++) h = cyc_hash_bytes(h, base + fields[i].offset, fields[i].size);
    return cyc_hash_mix(seed, h);
}

void cyc_fields_dump(FILE* file, const char* prefix, const void* record, const cyc_field* fields,
                     int count) {
    const uint8_t* base = static_cast<const uint8_t*>(record);
    for (int i = 0; i < count; i++) {
        std::fprintf(file, "%s%s", prefix, fields[i].name);
        for (uint64_t b = 0; b < fields[i].size; b++)
            std::fprintf(file, "%s%02X", b % 32 == 0 ? " " : "", base[fields[i].offset + b]);
        std::fputc('\n', file);
    }
}
