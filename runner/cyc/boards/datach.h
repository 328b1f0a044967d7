// The Datach unit's barcode reader: the code queued as bar levels, one per
// module, which the Bandai Datach board (bandai.cpp) reads as time passes.
#pragma once
#include <cstdint>

// Inside the cartridge record (cyc_cart.datach); the state hash folds its
// bytes, so the fields lie without gaps.
struct cyc_datach_reader {
    uint8_t bits[192];  // one bar level per module: 1 space, 0 bar
    uint32_t bit_count;
    uint32_t cycles_per_bit;
    uint64_t start_cycle;
};
static_assert(sizeof(cyc_datach_reader) == 208);

// Queues an EAN-13, UPC-A or EAN-8 code for the reader, starting now, one
// module per cycles_per_module CPU cycles. False, with nothing queued, on a
// board other than the Datach, a malformed code or a module time outside
// 1-1000000.
bool cyc_datach_set_barcode(const char* text, int cycles_per_module);

// The bar under the reader at CPU cycle `now`: 0 before the code starts and
// after its end.
uint8_t cyc_datach_bar_level(uint64_t now);
