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

// The AccuracyCoin driver gives up (done, timed out, and gave_up saying
// why) when the image does not behave like AccuracyCoin: its menu never
// comes up, or this many presses of START never start the tests. Every
// other wait of the driver has its own bound, so a run always ends.
constexpr int32_t CYC_ACCCOIN_START_PRESSES = 10;

enum : uint8_t { CYC_ACCCOIN_NO_MENU = 1, CYC_ACCCOIN_NEVER_STARTED = 2 };

struct cyc_acccoin_state {
    int32_t step;
    int32_t frames_in_step;
    int32_t stable_frames;
    uint8_t done;
    uint8_t timed_out;
    uint8_t gave_up;  // 0, or why: CYC_ACCCOIN_NO_MENU, CYC_ACCCOIN_NEVER_STARTED
    int32_t presses;  // START presses that did not start the tests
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
// After a save-state load: a suite already under way is waited for (it was
// started before the state was saved); otherwise the driver starts afresh.
void cyc_acccoin_resume(cyc_acccoin_state* state, const uint8_t* ram);
uint8_t cyc_acccoin_step(cyc_acccoin_state* state, const uint8_t* ram);
// Why the driver gave up, as a sentence for the user; null when it did not.
const char* cyc_acccoin_gave_up_text(const cyc_acccoin_state& state);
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
