// Test-ROM drivers for AccuracyCoin: the whole-suite driver (--acccoin),
// which starts every test from the menu and reports the results from the
// ROM's own tables, and the row runner (--spam), which presses buttons at
// random on one row to shake out input-timing failures. Each returns the
// controller byte for port 0 once per frame, before the frame runs.
//
// The tables are read from the image's PRG data: CPU address A ($8000 and
// up) at offset (A - $8000) & (PRG size - 1), so no table value can reach
// outside the data. Every walk over them is bounded (pages, rows per page,
// bytes per name), so an image that is not AccuracyCoin gives a short,
// meaningless report instead of a hang. Results are read from CPU RAM at
// (address & $7FF).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cyc_acccoin_state {
    int32_t step;
    int32_t frames_in_step;
    int32_t stable_frames;
    uint8_t done;
    uint8_t timed_out;
};

struct cyc_acccoin_result {
    int32_t passed;
    int32_t failed;
    int32_t skipped;
    int32_t not_run;
    int32_t total;
};

struct cyc_spam_state {
    uint32_t step;
    uint32_t frames_in_step;
    int32_t page;
    int32_t row;
    uint32_t rng;  // xorshift32, never 0
    uint16_t result_addr;
    uint16_t next_result_addr;
    uint8_t last[2];  // last value of each result byte
    uint32_t results;
    uint32_t passed;
    uint32_t frames;
    uint8_t dpad;
};

void cyc_acccoin_init(cyc_acccoin_state* state);
uint8_t cyc_acccoin_step(cyc_acccoin_state* state, const uint8_t* ram);
// Fills the result and prints the report (failed and not-run rows, then the
// "AccuracyCoin:" line; every row with verbose).
void cyc_acccoin_report(cyc_acccoin_result* result, const uint8_t* prg, size_t prg_size, const uint8_t* ram,
                        FILE* stream, bool verbose);

void cyc_spam_init(cyc_spam_state* state, const uint8_t* prg, size_t prg_size, int page, int row, uint32_t seed,
                   bool dpad);
// The row's result address, 0 when the page ends before the row.
uint16_t cyc_spam_result_addr(const uint8_t* prg, size_t prg_size, int page, int row);
// Prints its progress and failures on the stream (none: silent).
uint8_t cyc_spam_step(cyc_spam_state* state, const uint8_t* ram, FILE* stream);
