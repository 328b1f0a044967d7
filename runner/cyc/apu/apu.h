// The audio unit: two pulses, triangle, noise and delta modulation, the
// frame counter with its IRQ, and the request flags of the DMA units and the
// controller port, all in one record that is also the "APU " save-state
// section (saved as a raw image).
//
// The unit is stepped once per CPU cycle at master tick 0 (DMA-stolen cycles
// included). Steps alternate between "put" and "get"; `put` holds the parity
// of the step to come, so during a cycle's access it tells which kind of
// cycle this is. Channel timers, envelopes, sweeps and the linear counter run
// only while an audio output is enabled (audio.h); length counters, the frame
// counter, the DMC, DMA and the controllers always run.
//
// Most steps change nothing but the frame counter's count, the DMC timer and
// the parity. A full step counts how many such quiet steps follow
// (cyc_apu_quiet), and those take a short path with the same effect. Every
// change to the record from outside a step ends the quiet run
// (cyc_apu_wake): register writes and reads with side effects, DMA fetches,
// power-on, and code that writes the record directly.
//
// With an audio output the quiet steps also owe the channels' timers and
// the mix. Inside the frame loop (cyc_apu_start_deferring) they are run
// later, all at once, by cyc_apu_catch_up: at the next full step, before
// anything outside a step changes the record (cyc_apu_wake), and when the
// frame loop stops or outside code looks (cyc_machine_sync). Only the
// channels' timers move in quiet steps, so the levels stand still between
// the steps where a timer reloads, and the catch-up mixes the same value
// over those stretches: the same samples, made for a fraction of the cost.
// A board with a sound of its own mixes every step as before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../state/field.h"

struct cyc_apu_length {
    uint8_t count;
    uint8_t halt;
    uint8_t reload_pending;
    uint8_t reload_value;
    uint8_t enabled;
};

struct cyc_apu_envelope {
    uint8_t start;
    uint8_t divider;
    uint8_t volume;  // 0-15
};

struct cyc_apu_pulse {
    uint16_t period;  // 11-bit timer period
    uint16_t timer;
    uint8_t step;  // duty step 0-7
    cyc_apu_envelope env;
    uint8_t sweep_divider;
    uint8_t sweep_reload;
};

struct cyc_apu_t {
    uint8_t put;             // this step is a put step
    uint8_t five_step;       // $4017 bit 7
    uint8_t irq_inhibit;     // $4017 bit 6
    int8_t reset_delay;      // steps until the frame counter restarts; negative: none
    uint16_t counter;        // frame counter, in steps
    uint8_t quarter;         // a quarter-frame clock is due
    uint8_t half;            // a half-frame clock is due
    uint8_t frame_irq;       // $4015 bit 6
    uint8_t frame_irq_clear; // a $4015 read asked to clear the flag
    uint8_t frame_irq_out;   // frame interrupt toward the IRQ line
    cyc_apu_length len[4];   // pulse 1, pulse 2, triangle, noise
    uint8_t reg[16];         // last values written to $4000-$400F
    uint8_t dmc_irq_enable;
    uint8_t dmc_loop;
    uint8_t dmc_irq;
    uint16_t dmc_rate;       // period in CPU cycles
    uint16_t dmc_timer;      // counts down by 2 in get steps
    uint8_t dmc_level;       // 0-127
    uint8_t reserved0;
    uint16_t dmc_sample_addr;
    uint16_t dmc_sample_len;
    uint16_t dmc_bytes;      // bytes left to fetch
    uint16_t dmc_addr;       // next fetch address
    uint8_t dmc_buffer;
    uint8_t dmc_bits;        // bits left in the output shifter
    uint8_t dmc_silent;      // no byte to request at the last byte boundary
    uint8_t dmc_have_buffer;
    uint8_t dmc_shifter;
    uint8_t dmc_out_silent;  // the output unit is silent for the current byte
    uint8_t dmc_playing;     // delayed copy of dmc_enable
    uint8_t dmc_enable;      // $4015 bit 4
    uint8_t dmc_enable_delay;
    uint8_t dmc_start_delay; // put steps until the first request after an enable
    uint8_t dmc_dma_cooldown;
    uint8_t implicit_abort;
    uint8_t implicit_abort_armed;
    uint8_t dmc_dma;         // a sample fetch is requested
    uint8_t dmc_dma_halt;    // the request still owes its halt cycle
    uint8_t oam_dma;
    uint8_t oam_dma_first;
    uint8_t oam_dma_halt;
    uint8_t oam_dma_aligned; // a byte was read and waits to be written
    uint8_t oam_dma_page;
    uint8_t oam_dma_index;
    uint8_t oam_dma_value;
    uint8_t strobe;          // $4016 bit 0
    uint8_t strobed;         // reloaded during this strobe
    uint8_t shift[2];        // controller shift registers; bit 7 is next out
    uint8_t shift_delay[2];  // steps until the shift after a read
    uint8_t buttons[2];
    cyc_apu_pulse pulse[2];
    uint16_t tri_period;
    uint16_t tri_timer;
    uint8_t tri_step;        // 0-31
    uint8_t tri_linear;
    uint8_t tri_linear_reload;
    uint8_t tri_output;      // 0-15
    uint16_t noise_period;
    uint16_t noise_timer;
    uint16_t noise_shift;    // 15-bit shift register
    cyc_apu_envelope noise_env;
    uint8_t reserved1;
};
static_assert(sizeof(cyc_apu_t) == 132, "APU save-state section is 132 bytes");
static_assert(offsetof(cyc_apu_t, len) == 11);
static_assert(offsetof(cyc_apu_t, dmc_rate) == 50);
static_assert(offsetof(cyc_apu_t, dmc_buffer) == 64);
static_assert(offsetof(cyc_apu_t, strobe) == 86);
static_assert(offsetof(cyc_apu_t, pulse) == 94);
static_assert(offsetof(cyc_apu_t, tri_period) == 114);
static_assert(offsetof(cyc_apu_t, noise_env) == 128);

extern cyc_apu_t cyc_apu;

constexpr int CYC_APU_FIELD_COUNT = 49;
extern const cyc_field cyc_apu_fields[CYC_APU_FIELD_COUNT];

extern const uint8_t cyc_apu_length_table[32];
extern const uint16_t cyc_apu_noise_periods[16];
extern const uint16_t cyc_apu_dmc_rates[16];
extern const uint8_t cyc_apu_duty[4];

extern uint32_t cyc_apu_quiet;      // quiet steps to come
extern uint32_t cyc_apu_quiet_run;  // the quiet run the last full step counted
extern uint8_t cyc_apu_deferring;   // quiet steps leave the channels' work to cyc_apu_catch_up

void cyc_apu_power_on();
void cyc_apu_step_full();
// Runs the channels' work the quiet steps since the last full step owe.
void cyc_apu_catch_up();
inline void cyc_apu_wake() {
    if (cyc_apu_quiet_run != cyc_apu_quiet) cyc_apu_catch_up();
    cyc_apu_quiet = cyc_apu_quiet_run = 0;
    cyc_clock_plain = 0;
}
// The frame loop's deferral of the channels' work (and a pause in it while
// outside code looks): stopping catches up first.
void cyc_apu_start_deferring();
void cyc_apu_stop_deferring();

inline void cyc_apu_step() {
    auto& a = cyc_apu;
    if (!cyc_apu_quiet) {
        cyc_apu_step_full();
        return;
    }
    cyc_apu_quiet--;
    a.counter++;
    if (!a.put) a.dmc_timer = uint16_t(a.dmc_timer - 2);
    a.put ^= 1;
}

// n quiet steps at once; the caller knows that many are to come.
[[gnu::always_inline]] inline void cyc_apu_quiet_steps(uint32_t n) {
    auto& a = cyc_apu;
    cyc_apu_quiet -= n;
    a.counter = uint16_t(a.counter + n);
    a.dmc_timer = uint16_t(a.dmc_timer - 2 * ((n + 1 - a.put) / 2));  // one in two is a get step
    a.put ^= n & 1;
}

// The IRQ line at master tick 4. A frame flag raised while not inhibited
// reaches the line at the next update.
inline void cyc_apu_update_irq_line() {
    auto& a = cyc_apu;
    cyc_hw.irq_line = uint8_t(a.dmc_irq | a.frame_irq_out | cyc_cart_irq_out());
    if (a.frame_irq && !a.irq_inhibit) a.frame_irq_out = 1;
}

void cyc_apu_cpu_write(uint16_t address, uint8_t value);
uint8_t cyc_apu_read_status();
// Pulse 1, pulse 2, triangle, noise, DMC.
void cyc_apu_channel_levels(uint8_t out[5]);
void* cyc_apu_state(size_t* size);  // the raw record, for save states
uint64_t cyc_apu_hash(uint64_t seed);
void cyc_apu_dump(FILE* file);
