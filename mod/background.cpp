/*
 * Reduces palette entries to brightness and matches tiles by fingerprint.
 */
#include "background.h"

int ombrel_entry_max(int n) { return ombrel_max3(ombrel_rgb_of(ombrel_ppu_snapshot.palette[n & 31])); }

// Gives 0 when first exceeds last.
int ombrel_entries_max(int first, int last) {
    int m = 0;
    for (int n = first; n <= last; n++) m = std::max(m, ombrel_entry_max(n));
    return m;
}

// Fingerprints count $1000-table tiles from 256, so tile 3 is 259.
void ombrel_known_tiles(const uint32_t* table, int first, int count, uint8_t* known) {
    for (int i = 0; i < count; i++) known[i] = ombrel_fingerprint_is(256 + first + i, table[i]);
}
