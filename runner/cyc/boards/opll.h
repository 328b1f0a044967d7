// YM2413-compatible FM synthesis core (OPLL), the VRC7 board's sound chip.
// Each channel is a modulator operator feeding a carrier; an instrument is
// eight patch bytes, fifteen of them built in and instrument 0 the user
// patch written at registers $00-$07. Nine channels on the plain chip, six on
// the VRC7. The chip makes one sample per 72 master clocks; a small
// resampler turns that into the rate given at creation.
//
// Invariants:
// - The record is plain data with no pointers and no padding; its bytes are
//   the state block that snapshots and save states carry. Any block that
//   cyc_opll_state_load accepts is safe to run: every table index is masked.
// - `inp_step` and `out_step` are the lengths of one chip sample and of one
//   output sample in the same unit; both lie in 1..2^31 and out_step is at
//   most 64 times inp_step, so one cyc_opll_calc runs at most 64 chip samples
//   (the board sets inp_step = out_step after every reset: exactly one).
// - `pm_phase` is the vibrato LFO (13 bits, 8 steps); `am_phase` counts the
//   amplitude LFO's samples and `am_level` is its current depth in 0.375 dB
//   units (0-13). The board may zero or restore these fields directly.
// - Envelope levels are attenuations in 0.375 dB units, 0-127; 127 is silent.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CYC_OPLL_CHIP_YM2413 = 0;
constexpr uint32_t CYC_OPLL_CHIP_VRC7 = 1;

struct cyc_opll_slot {
    uint32_t phase;     // 19-bit phase accumulator
    int16_t out[2];     // last two outputs, newest first (modulator feedback)
    uint8_t eg_state;   // damp, attack, decay, sustain, release
    uint8_t eg_level;   // 0-127
    uint8_t pad[2];
};
static_assert(sizeof(cyc_opll_slot) == 12);

struct cyc_opll {
    uint32_t clock;     // master clock, Hz
    uint32_t rate;      // output rate, Hz
    uint32_t inp_step;  // resampler: length of one chip sample
    uint32_t out_step;  // resampler: length of one output sample
    uint32_t out_time;  // resampler: time owed to the chip, < inp_step between calls
    uint32_t mask;      // bit n silences channel n
    uint32_t eg_counter;
    uint16_t pm_phase;
    uint16_t am_phase;
    uint8_t am_level;
    uint8_t chip_type;  // CYC_OPLL_CHIP_YM2413 or CYC_OPLL_CHIP_VRC7
    int16_t sample;     // last chip sample
    uint8_t regs[64];
    uint8_t patch[16][8];  // instrument 0 mirrors registers $00-$07
    cyc_opll_slot slot[18];  // modulator 2n, carrier 2n + 1 of channel n
};
static_assert(sizeof(cyc_opll) == 444, "the OPLL state block is 444 bytes");

// Null when the clock and rate are out of range or memory is short.
cyc_opll* cyc_opll_create(uint32_t clock, uint32_t rate);
void cyc_opll_delete(cyc_opll* opll);
// Silence: registers, user patch, mask, envelopes, LFOs and the resampler
// start again; the clock, rate, chip type and built-in tone set stay.
void cyc_opll_reset(cyc_opll* opll);
void cyc_opll_set_chip_type(cyc_opll* opll, uint32_t type);
// Loads the built-in instruments 1-15 of a chip type's tone set.
void cyc_opll_reset_patch(cyc_opll* opll, uint32_t type);
void cyc_opll_set_mask(cyc_opll* opll, uint32_t mask);
void cyc_opll_write_reg(cyc_opll* opll, uint32_t reg, uint8_t value);
int16_t cyc_opll_calc(cyc_opll* opll);

size_t cyc_opll_state_size();
void cyc_opll_state_save(const cyc_opll* opll, uint8_t* block);
// False, with the core unchanged, when the block breaks the resampler's
// bounds (which cyc_opll_state_check tells beforehand).
bool cyc_opll_state_check(const uint8_t* block);
bool cyc_opll_state_load(cyc_opll* opll, const uint8_t* block);
