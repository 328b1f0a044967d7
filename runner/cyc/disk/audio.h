// The disk system's sound unit: one 64-step wavetable voice whose pitch a
// modulator with its own 64-entry table bends, a volume envelope and a
// modulator envelope clocked by a shared master speed, and a master volume.
// It advances once per CPU cycle from the drive's clock and hands its level
// to the console's mixer.
//
// Its registers live in the cartridge record right after the drive's (both
// are reset, saved and hashed together). Two rule sets: "mesen" and the
// revised one of "mesen2" and "hardware"; "hardware" also runs the output
// through a one-pole low-pass. What is not saved or hashed (the rule set,
// the filter, the per-frame step counts) lives here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cyc_fds_envelope {
    uint8_t speed;  // 0-63
    uint8_t gain;
    uint8_t off;    // bit 7 of its register: the envelope stands still
    uint8_t inc;    // bit 6: the gain rises
};

struct cyc_fds_audio {
    uint8_t wave[64];  // 6-bit samples
    uint8_t wave_write;  // $4089 bit 7: the wavetable is writable (the revised rules hold the output)
    uint8_t regs[11];    // the last value written to $4080-$408A
    cyc_fds_envelope vol, mod_env;
    uint16_t vol_freq;  // the wave's frequency, 12 bits
    uint16_t mod_freq;  // the modulator's, 12 bits
    uint32_t vol_timer;
    uint32_t mod_timer;
    uint8_t master_speed;  // $408A; 232 after reset
    uint8_t env_disabled;  // $4083 bit 6
    uint8_t halt;          // $4083 bit 7
    uint8_t master_vol;    // $4089 bits 0-1
    int8_t mod_counter;    // -64..63
    uint8_t mod_disabled;  // $4087 bit 7 (the table is writable)
    uint8_t mod_pos;       // 0-63
    uint8_t mod_table[64];  // entries 0-7
    uint8_t pad0;
    uint16_t mod_acc;
    uint16_t wave_acc;
    int32_t mod_out;  // the modulator's pitch offset
    uint8_t wave_pos;  // 0-63
    uint8_t out;       // the output level
    uint8_t pad1[2];
};
static_assert(sizeof(cyc_fds_audio) == 180 && offsetof(cyc_fds_audio, mod_table) == 103 &&
                  offsetof(cyc_fds_audio, mod_out) == 172,
              "the disk audio registers' saved layout");

constexpr size_t CYC_FDS_AUDIO_EXPORT_SIZE = 171;

// The rule set and the filter of a profile (0 mesen, 1 mesen2, 2 hardware).
void cyc_fds_audio_set_profile(int32_t profile);
// After the drive reset cleared the registers: master speed 232, no steps
// counted, the filter at rest.
void cyc_fds_audio_reset();
void cyc_fds_audio_clock();
void cyc_fds_audio_write(uint16_t address, uint8_t value);  // $4040-$408A
// $4040-$407F, $4090, $4092 drive the bus (the top two bits stay open bus).
bool cyc_fds_audio_read(uint16_t address, uint8_t* value);
double cyc_fds_audio_output();
// Once per frame: fds.audio with the steps counted since the last call.
void cyc_fds_audio_flush_events();
// The unit's state as the frame log's 171-byte block; returns 171.
size_t cyc_fds_audio_export_state(uint8_t* out);
void cyc_fds_audio_print_state(FILE* file);
