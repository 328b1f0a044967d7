// Audio output stage: the APU's per-cycle mix averaged over each output
// period, filtered like the console's output circuit ("nes": 90 Hz and
// 440 Hz high-pass, 14 kHz low-pass; "famicom": 37 Hz high-pass), scaled,
// clamped and stored in a sample ring.
//
// Nothing is produced while the output is disabled, and the APU's channel
// timing stands still then. The ring holds at most CYC_AUDIO_RING_SIZE - 1
// samples; a push onto a full ring drops the oldest. This record is not part
// of save states and power-on leaves it alone.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t CYC_AUDIO_RING_SIZE = 32768;
constexpr double CYC_CPU_HZ = 1789772.6666666667;

struct cyc_audio_out_t {
    int32_t console;  // 0 default, 1 nes, 2 famicom
    uint8_t enabled;
    int32_t filter;   // effective chain: 2 famicom, anything else nes
    double cycles_per_sample;
    uint8_t whole_phase;  // adding whole steps to the phase never rounds
    double phase;
    double sum;
    uint32_t sum_count;
    double nes_hp90_x, nes_hp90_y;
    double nes_hp440_x, nes_hp440_y;
    double nes_lp14k_y;
    double fc_hp37_x, fc_hp37_y;
    double nes_hp90_a, nes_hp440_a, nes_lp14k_k, fc_hp37_a;
};

struct cyc_audio_ring_t {
    int16_t samples[CYC_AUDIO_RING_SIZE];
    uint32_t write_pos;
    uint32_t read_pos;  // empty when equal to write_pos
};

extern cyc_audio_out_t cyc_audio_out;
extern cyc_audio_ring_t cyc_audio_ring;

// The non-linear mixer: pulse[p1 + p2] + tnd[3 tri + 2 noise + dmc].
extern const std::array<float, 31> cyc_pulse_table;
extern const std::array<float, 203> cyc_tnd_table;

// Turns the output on at a rate in Hz (off when the flag is false or the
// rate is not positive). Restarts the averaging; keeps the filter states
// and the ring.
void cyc_audio_configure(bool enable, int rate);
int cyc_audio_console();                  // effective chain: 1 nes, 2 famicom
void cyc_audio_set_console(int console);  // 0 default (by the board), 1 nes, 2 famicom
int cyc_audio_ring_read(int16_t* destination, int count);
inline bool cyc_audio_enabled() { return cyc_audio_out.enabled != 0; }

// One mix value per APU step; makes a sample at the end of each output period.
void cyc_audio_mix(double value);
// The same value for `steps` steps in a row, as as many calls would.
void cyc_audio_mix_repeat(double value, uint32_t steps);
// Filters, scales and stores one averaged value.
void cyc_audio_push_sample(double value);
