#include "apu.h"

#include <algorithm>
#include <cstring>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "audio.h"
#include "dma.h"
#include "pad.h"

cyc_apu_t cyc_apu;
uint32_t cyc_apu_quiet;
uint32_t cyc_apu_quiet_run;
uint8_t cyc_apu_deferring;

const uint8_t cyc_apu_length_table[32] = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                          10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                          96, 22,  192, 24, 72, 26, 16, 28, 32,  30};
const uint16_t cyc_apu_noise_periods[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                            202, 254, 380, 508, 762, 1016, 2034, 4068};
const uint16_t cyc_apu_dmc_rates[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                        190, 160, 142, 128, 106, 84,  72,  54};
const uint8_t cyc_apu_duty[4] = {0x40, 0x60, 0x78, 0x9F};

#define CYC_APU_FIELD(name) {#name, offsetof(cyc_apu_t, name), sizeof(cyc_apu_t::name)}
// The dump and hash order; the DMC rows do not follow the record's offsets.
const cyc_field cyc_apu_fields[CYC_APU_FIELD_COUNT] = {
    CYC_APU_FIELD(put),
    CYC_APU_FIELD(five_step),
    CYC_APU_FIELD(irq_inhibit),
    CYC_APU_FIELD(reset_delay),
    CYC_APU_FIELD(counter),
    CYC_APU_FIELD(quarter),
    CYC_APU_FIELD(half),
    CYC_APU_FIELD(frame_irq),
    CYC_APU_FIELD(frame_irq_clear),
    CYC_APU_FIELD(frame_irq_out),
    CYC_APU_FIELD(len),
    CYC_APU_FIELD(reg),
    CYC_APU_FIELD(dmc_irq_enable),
    CYC_APU_FIELD(dmc_loop),
    CYC_APU_FIELD(dmc_irq),
    CYC_APU_FIELD(dmc_rate),
    CYC_APU_FIELD(dmc_timer),
    CYC_APU_FIELD(dmc_level),
    CYC_APU_FIELD(dmc_sample_addr),
    CYC_APU_FIELD(dmc_sample_len),
    CYC_APU_FIELD(dmc_bytes),
    CYC_APU_FIELD(dmc_addr),
    CYC_APU_FIELD(dmc_buffer),
    CYC_APU_FIELD(dmc_shifter),
    CYC_APU_FIELD(dmc_have_buffer),
    CYC_APU_FIELD(dmc_out_silent),
    CYC_APU_FIELD(dmc_bits),
    CYC_APU_FIELD(dmc_silent),
    CYC_APU_FIELD(dmc_playing),
    CYC_APU_FIELD(dmc_enable),
    CYC_APU_FIELD(dmc_enable_delay),
    CYC_APU_FIELD(dmc_start_delay),
    CYC_APU_FIELD(dmc_dma_cooldown),
    CYC_APU_FIELD(implicit_abort),
    CYC_APU_FIELD(implicit_abort_armed),
    CYC_APU_FIELD(dmc_dma),
    CYC_APU_FIELD(dmc_dma_halt),
    CYC_APU_FIELD(oam_dma),
    CYC_APU_FIELD(oam_dma_first),
    CYC_APU_FIELD(oam_dma_halt),
    CYC_APU_FIELD(oam_dma_aligned),
    CYC_APU_FIELD(oam_dma_page),
    CYC_APU_FIELD(oam_dma_index),
    CYC_APU_FIELD(oam_dma_value),
    CYC_APU_FIELD(strobe),
    CYC_APU_FIELD(strobed),
    CYC_APU_FIELD(shift),
    CYC_APU_FIELD(shift_delay),
    CYC_APU_FIELD(buttons),
};
#undef CYC_APU_FIELD

namespace {

enum { PULSE1, PULSE2, TRIANGLE, NOISE };

// ---- Register writes ----------------------------------------------------

void load_length(int channel, uint8_t value) {
    auto& l = cyc_apu.len[channel];
    if (!l.enabled) return;
    l.reload_value = cyc_apu_length_table[value >> 3];
    l.reload_pending = 1;
}

void set_period_low(uint16_t& period, uint8_t value) { period = uint16_t((period & 0x700) | value); }
void set_period_high(uint16_t& period, uint8_t value) {
    period = uint16_t((period & 0xFF) | (value & 7) << 8);
}

void write_nothing(uint8_t) {}

template <int I>
void write_sweep(uint8_t) { cyc_apu.pulse[I].sweep_reload = 1; }

template <int I>
void write_pulse_low(uint8_t value) { set_period_low(cyc_apu.pulse[I].period, value); }

template <int I>
void write_pulse_high(uint8_t value) {
    auto& p = cyc_apu.pulse[I];
    load_length(I, value);
    set_period_high(p.period, value);
    p.step = 0;
    p.env.start = 1;
}

void write_triangle_low(uint8_t value) { set_period_low(cyc_apu.tri_period, value); }

void write_triangle_high(uint8_t value) {
    load_length(TRIANGLE, value);
    set_period_high(cyc_apu.tri_period, value);
    cyc_apu.tri_linear_reload = 1;
}

void write_noise_period(uint8_t value) { cyc_apu.noise_period = cyc_apu_noise_periods[value & 15]; }

void write_noise_length(uint8_t value) {
    load_length(NOISE, value);
    cyc_apu.noise_env.start = 1;
}

void write_dmc_control(uint8_t value) {
    auto& a = cyc_apu;
    a.dmc_irq_enable = value >> 7;
    a.dmc_loop = (value >> 6) & 1;
    a.dmc_rate = cyc_apu_dmc_rates[value & 15];
    if (!a.dmc_irq_enable) a.dmc_irq = 0;
}

void write_dmc_level(uint8_t value) { cyc_apu.dmc_level = value & 0x7F; }
void write_dmc_address(uint8_t value) { cyc_apu.dmc_sample_addr = uint16_t(0xC000 + value * 64); }
void write_dmc_length(uint8_t value) { cyc_apu.dmc_sample_len = uint16_t(value * 16 + 1); }
void write_oam_dma(uint8_t value) { cyc_dma_start_oam(value); }

// An enable that lands just before the output unit's byte boundary makes
// that boundary request a fetch although nothing is playing yet.
void check_implicit_abort() {
    auto& a = cyc_apu;
    if ((!a.put && a.dmc_timer == 10) || (a.put && a.dmc_timer == 8)) a.implicit_abort_armed = 1;
}

void write_status(uint8_t value) {
    auto& a = cyc_apu;
    a.dmc_enable = (value >> 4) & 1;
    for (int ch = 0; ch < 4; ch++) {
        a.len[ch].enabled = (value >> ch) & 1;
        if (!a.len[ch].enabled) a.len[ch].count = 0;
    }
    a.dmc_enable_delay = a.put ? 3 : 4;
    a.dmc_irq = 0;
    if (a.dmc_enable && a.dmc_bytes == 0) {
        a.dmc_bytes = a.dmc_sample_len;
        a.dmc_addr = a.dmc_sample_addr;
        if (a.dmc_silent) a.dmc_start_delay = 2;
        check_implicit_abort();
    } else if (a.dmc_enable) {
        check_implicit_abort();
    } else if ((!a.put && a.dmc_timer == 2) || (a.put && a.dmc_timer == a.dmc_rate)) {
        a.dmc_enable_delay = a.put ? 5 : 6;
    }
}

void write_frame_counter(uint8_t value) {
    auto& a = cyc_apu;
    a.five_step = value >> 7;
    a.irq_inhibit = (value >> 6) & 1;
    if (a.five_step) a.quarter = a.half = 1;
    if (a.irq_inhibit) a.frame_irq = a.frame_irq_out = 0;
    a.reset_delay = a.put ? 3 : 4;
}

using write_fn = void (*)(uint8_t);
constexpr write_fn register_writes[24] = {
    write_nothing,      write_sweep<0>,       write_pulse_low<0>, write_pulse_high<0>,
    write_nothing,      write_sweep<1>,       write_pulse_low<1>, write_pulse_high<1>,
    write_nothing,      write_nothing,        write_triangle_low, write_triangle_high,
    write_nothing,      write_nothing,        write_noise_period, write_noise_length,
    write_dmc_control,  write_dmc_level,      write_dmc_address,  write_dmc_length,
    write_oam_dma,      write_status,         cyc_pad_write_strobe, write_frame_counter,
};

// ---- DMC output unit (get steps) -----------------------------------------

void dmc_byte_boundary() {
    auto& a = cyc_apu;
    a.dmc_bits = 8;
    a.dmc_out_silent = !a.dmc_have_buffer;
    if (a.dmc_have_buffer) {
        a.dmc_shifter = a.dmc_buffer;
        a.dmc_have_buffer = 0;
    }
    if (!a.dmc_bytes && !a.implicit_abort_armed) {
        a.dmc_silent = 1;
        return;
    }
    if (!a.dmc_dma && a.dmc_dma_cooldown != 2) a.dmc_dma = a.dmc_dma_halt = 1;
    if (a.implicit_abort_armed) {
        a.implicit_abort = 1;
        a.implicit_abort_armed = 0;
    }
    a.dmc_silent = 0;
}

void dmc_output_unit() {
    auto& a = cyc_apu;
    // The timer holds even values; one that is not still ends its period.
    if (a.dmc_timer > 2) {
        a.dmc_timer = uint16_t(a.dmc_timer - 2);
    } else {
        a.dmc_timer = a.dmc_rate;
        if (!a.dmc_out_silent) {
            if (a.dmc_shifter & 1) {
                if (a.dmc_level < 126) a.dmc_level = uint8_t(a.dmc_level + 2);
            } else if (a.dmc_level >= 2) {
                a.dmc_level = uint8_t(a.dmc_level - 2);
            }
        }
        a.dmc_shifter >>= 1;
        if (--a.dmc_bits == 0) dmc_byte_boundary();
    }
    if (a.dmc_dma_cooldown) a.dmc_dma_cooldown = uint8_t(a.dmc_dma_cooldown - 2);
}

void put_step() {
    auto& a = cyc_apu;
    if (a.frame_irq_clear) a.frame_irq = a.frame_irq_out = a.frame_irq_clear = 0;
    if (a.dmc_start_delay && --a.dmc_start_delay == 0 && !a.dmc_dma) {
        a.dmc_dma = a.dmc_dma_halt = 1;
        a.dmc_silent = 0;
    }
}

void enable_delay() {
    auto& a = cyc_apu;
    if (!a.dmc_enable_delay || --a.dmc_enable_delay) return;
    a.dmc_playing = a.dmc_enable;
    if (!a.dmc_playing) a.dmc_bytes = 0;
}

// ---- Frame counter ---------------------------------------------------------

// The counts (after the step) at which the frame counter does something:
// the first three quarter frames, and from the fourth on every step is
// looked at (the four-step end, the five-step mode's last quarter and wrap).
constexpr uint16_t frame_marks[4] = {7457, 14913, 22371, 29828};
constexpr uint16_t five_step_mark = 37281;

void four_step_end(uint16_t c) {
    auto& a = cyc_apu;
    if (c == 29828) {
        a.frame_irq = 1;
    } else if (c == 29829) {
        a.quarter = a.half = a.frame_irq = 1;
        if (!a.irq_inhibit) a.frame_irq_out = 1;
    } else if (c == 29830) {
        a.frame_irq = !a.irq_inhibit;
        if (!a.irq_inhibit) a.frame_irq_out = 1;
        a.counter = 0;
    }
}

void frame_counter() {
    auto& a = cyc_apu;
    if (a.reset_delay >= 0) {
        bool restart = a.reset_delay == 0;
        a.reset_delay = int8_t(a.reset_delay - 1);
        if (restart) {
            a.counter = 1;  // no event falls on 1
            return;
        }
    }
    uint16_t c0 = a.counter;
    uint16_t c1 = uint16_t(c0 + 1);
    a.counter = c1;
    // Nothing happens on the steps between the events.
    if (c1 != frame_marks[0] && c1 != frame_marks[1] && c1 != frame_marks[2] && c1 < frame_marks[3]) return;
    if (c0 == 7456 || c0 == 22370) a.quarter = 1;
    if (c0 == 14912) a.quarter = a.half = 1;
    if (!a.five_step) {
        four_step_end(c1);
    } else if (c1 == five_step_mark) {
        a.quarter = a.half = 1;
    } else if (c1 == 37282) {
        a.counter = 0;
    }
}

// ---- Quarter and half frame clocks ----------------------------------------

void clock_envelope(cyc_apu_envelope& e, uint8_t reg) {
    if (e.start) {
        e.start = 0;
        e.volume = 15;
        e.divider = reg & 15;
    } else if (e.divider) {
        e.divider--;
    } else {
        e.divider = reg & 15;
        if (e.volume) e.volume--;
        else if (reg & 0x20) e.volume = 15;
    }
}

void clock_linear() {
    auto& a = cyc_apu;
    if (a.tri_linear_reload) a.tri_linear = a.reg[8] & 0x7F;
    else if (a.tri_linear) a.tri_linear--;
    if (!(a.reg[8] & 0x80)) a.tri_linear_reload = 0;
}

void quarter_clock() {
    auto& a = cyc_apu;
    a.quarter = 0;
    if (!cyc_audio_enabled()) return;
    clock_envelope(a.pulse[0].env, a.reg[0]);
    clock_envelope(a.pulse[1].env, a.reg[4]);
    clock_envelope(a.noise_env, a.reg[12]);
    clock_linear();
}

// Pulse 1 negates in ones' complement, pulse 2 in two's complement.
void clock_sweep(int i) {
    auto& p = cyc_apu.pulse[i];
    uint8_t reg = cyc_apu.reg[4 * i + 1];
    uint8_t shift = reg & 7;
    int delta = p.period >> shift;
    int target = reg & 8 ? p.period - delta - (i == 0) : p.period + delta;
    if (target < 0) target = 0;
    if (p.sweep_divider || !(reg & 0x80) || !shift) {
        if (p.sweep_divider && !p.sweep_reload) {
            p.sweep_divider--;
            return;
        }
    } else if (p.period >= 8 && target <= 0x7FF) {
        p.period = uint16_t(target);
    }
    p.sweep_divider = (reg >> 4) & 7;
    p.sweep_reload = 0;
}

void half_clock() {
    if (!cyc_audio_enabled()) return;
    clock_sweep(0);
    clock_sweep(1);
}

// Loads land in the step after the write; a load in the step of a half-frame
// clock counts only when the counter was 0.
void length_counters() {
    auto& a = cyc_apu;
    bool pending = a.len[0].reload_pending | a.len[1].reload_pending |
                   a.len[2].reload_pending | a.len[3].reload_pending;
    if (a.half || pending) {
        for (auto& l : a.len) {
            if (!a.half) {
                if (l.reload_pending) l.count = l.reload_value;
                l.reload_pending = 0;
            } else if (l.reload_pending && l.count == 0) {
                l.count = l.enabled ? l.reload_value : 0;
            } else {
                l.reload_pending = 0;
                if (!l.enabled) l.count = 0;
                else if (l.count && !l.halt) l.count--;
            }
        }
        a.half = 0;
    }
    a.len[PULSE1].halt = (a.reg[0] >> 5) & 1;
    a.len[PULSE2].halt = (a.reg[4] >> 5) & 1;
    a.len[TRIANGLE].halt = a.reg[8] >> 7;
    a.len[NOISE].halt = (a.reg[12] >> 5) & 1;
}

// ---- Channel timers and levels ---------------------------------------------

// Put: the step's parity (pulse timers count in get steps).
void clock_timers(bool put) {
    auto& a = cyc_apu;
    if (!put) {
        for (auto& p : a.pulse) {
            if (p.timer) {
                p.timer--;
            } else {
                p.timer = p.period;
                p.step = (p.step + 1) & 7;
            }
        }
    }
    if (a.noise_timer == 0) {
        int tap = a.reg[14] & 0x80 ? 6 : 1;
        unsigned feedback = (a.noise_shift ^ (a.noise_shift >> tap)) & 1;
        a.noise_shift = uint16_t(a.noise_shift >> 1 | feedback << 14);
        a.noise_timer = a.noise_period;
    }
    a.noise_timer--;
    if (a.tri_timer) {
        a.tri_timer--;
    } else {
        a.tri_timer = a.tri_period;
        if (a.len[TRIANGLE].count && a.tri_linear) a.tri_step = (a.tri_step + 1) & 31;
    }
    // Periods 0 and 1 would be ultrasonic; the output holds instead.
    if (a.tri_period >= 2) {
        uint8_t s = a.tri_step & 31;
        a.tri_output = uint8_t(s < 16 ? 15 - s : s - 16);
    }
}

uint8_t volume(uint8_t reg, const cyc_apu_envelope& env) {
    return (reg & 0x10 ? reg : env.volume) & 15;
}

uint8_t pulse_level(int i) {
    const auto& p = cyc_apu.pulse[i];
    uint8_t reg0 = cyc_apu.reg[4 * i], reg1 = cyc_apu.reg[4 * i + 1];
    if (!cyc_apu.len[i].count || p.period < 8) return 0;
    if (!((cyc_apu_duty[reg0 >> 6] >> (7 - (p.step & 7))) & 1)) return 0;
    // The sweep's target mutes the channel even while the sweep is off.
    if (!(reg1 & 8) && p.period + (p.period >> (reg1 & 7)) >= 2048) return 0;
    return volume(reg0, p.env);
}

uint8_t noise_level() {
    const auto& a = cyc_apu;
    if (!a.len[NOISE].count || (a.noise_shift & 1)) return 0;
    return volume(a.reg[12], a.noise_env);
}

double mix_value() {
    uint8_t l[5];
    cyc_apu_channel_levels(l);
    float m = cyc_pulse_table[l[0] + l[1]] + cyc_tnd_table[3 * l[2] + 2 * l[3] + l[4]];
    return double(m) + cyc_cart_audio_level();
}

// ---- Deferred channel work ---------------------------------------------------

// A timer that counts down once a tick and, ticked at 0, reloads instead
// (the channel's event), ticked n times in one go; returns the events.
uint32_t tick_timer(uint16_t& timer, uint32_t reload, uint32_t n) {
    if (n <= timer) {
        timer = uint16_t(timer - n);
        return 0;
    }
    n -= uint32_t(timer) + 1;
    timer = uint16_t(reload - n % (reload + 1));
    return 1 + n / (reload + 1);
}

// Get steps among n steps whose first has parity `put`.
uint32_t get_steps(uint32_t n, bool put) { return put ? n / 2 : (n + 1) / 2; }

// The noise timer reloads with period - 1 (it counts down after reloading).
uint32_t noise_reload() { return uint16_t(cyc_apu.noise_period - 1); }

// Up to 15 - tap shifts feed back only bits the register held before them
// (shift j feeds bit j ^ bit j + tap into bit 14), so they go in one move.
void noise_shift(uint32_t times) {
    auto& a = cyc_apu;
    unsigned tap = a.reg[14] & 0x80 ? 6 : 1;
    unsigned s = a.noise_shift;
    while (times) {
        unsigned k = std::min(times, 15 - tap);
        unsigned feedback = (s ^ (s >> tap)) & ((1u << k) - 1);
        s = s >> k | feedback << (15 - k);
        times -= k;
    }
    a.noise_shift = uint16_t(s);
}

// Which channels' events can change the mix: a pulse or the noise that
// sounds, a triangle whose sequencer moves and shows. Nothing a quiet step
// changes decides it.
struct audible_channels {
    bool pulse[2], triangle, noise;
};

audible_channels audible() {
    const auto& a = cyc_apu;
    audible_channels h{};
    for (int i = 0; i < 2; i++) {
        const auto& p = a.pulse[i];
        uint8_t reg0 = a.reg[4 * i], reg1 = a.reg[4 * i + 1];
        bool muted = !a.len[i].count || p.period < 8 || !volume(reg0, p.env) ||
                     (!(reg1 & 8) && p.period + (p.period >> (reg1 & 7)) >= 2048);
        h.pulse[i] = !muted;
    }
    h.triangle = a.tri_period >= 2 && a.len[TRIANGLE].count && a.tri_linear;
    h.noise = a.len[NOISE].count && volume(a.reg[12], a.noise_env);
    return h;
}

// Steps from here (the first of parity `put`) before the first in which an
// audible channel's timer reloads; at most `most`.
uint32_t steps_to_event(const audible_channels& h, bool put, uint32_t most) {
    const auto& a = cyc_apu;
    uint32_t n = most;
    for (int i = 0; i < 2; i++)
        if (h.pulse[i]) n = std::min(n, 2u * a.pulse[i].timer + put);
    if (h.noise) n = std::min<uint32_t>(n, a.noise_timer);
    if (h.triangle) n = std::min<uint32_t>(n, a.tri_timer);
    return n;
}

// n steps of the channels' timers in one go, no audible channel's timer
// reloading among them; the others' events move their sequencers.
void advance_timers(uint32_t n, bool put) {
    auto& a = cyc_apu;
    uint32_t gets = get_steps(n, put);
    for (auto& p : a.pulse) p.step = uint8_t((p.step + tick_timer(p.timer, p.period, gets)) & 7);
    noise_shift(tick_timer(a.noise_timer, noise_reload(), n));
    uint32_t tri_events = tick_timer(a.tri_timer, a.tri_period, n);
    if (a.len[TRIANGLE].count && a.tri_linear) a.tri_step = uint8_t((a.tri_step + tri_events) & 31);
}

// The channels' work of n quiet steps, the first of parity `put`: stretches
// of one mix value between the steps where an audible channel's timer
// reloads, which run as a full step runs them.
void channel_steps(uint32_t n, bool put) {
    audible_channels h = audible();
    double value = mix_value();
    while (n) {
        uint32_t still = steps_to_event(h, put, n);
        advance_timers(still, put);
        cyc_audio_mix_repeat(value, still);
        n -= still;
        put ^= still & 1;
        if (!n) break;
        clock_timers(put);
        value = mix_value();
        cyc_audio_mix(value);
        n--;
        put ^= 1;
    }
}

// ---- Quiet steps -------------------------------------------------------------

// Steps before the frame counter reaches a count at which something happens.
uint32_t frame_counter_quiet_steps() {
    const auto& a = cyc_apu;
    const uint16_t marks[4] = {frame_marks[0], frame_marks[1], frame_marks[2],
                               a.five_step ? five_step_mark : frame_marks[3]};
    for (uint16_t m : marks)
        if (m > a.counter) return uint32_t(m - a.counter - 1);
    return 0;
}

// Steps to come in which only the frame counter's count, the DMC timer (by
// two in get steps) and the put/get parity move: no audio output, nothing
// pending in the controller ports, the frame counter, the length counters or
// the DMC's delays, and the DMC timer not reaching the end of its period.
uint32_t quiet_steps() {
    const auto& a = cyc_apu;
    bool channels_wait = cyc_apu_deferring && !cyc_board_active.audio_level;
    if ((cyc_audio_enabled() && !channels_wait) || a.reset_delay >= 0) return 0;
    if (a.shift_delay[0] | a.shift_delay[1] | a.strobe | a.strobed) return 0;
    if (a.frame_irq_clear | a.dmc_start_delay | a.dmc_enable_delay | a.dmc_dma_cooldown | a.quarter | a.half)
        return 0;
    for (const auto& l : a.len)
        if (l.reload_pending) return 0;
    uint32_t quiet_gets = a.dmc_timer > 2 ? (a.dmc_timer - 1u) / 2 : 0;
    return std::min(frame_counter_quiet_steps(), 2 * quiet_gets + a.put);
}

}  // namespace

void cyc_apu_power_on() {
    auto& a = cyc_apu;
    cyc_apu_quiet = cyc_apu_quiet_run = 0;  // nothing owed survives power-on
    std::memset(&a, 0, sizeof a);
    a.put = 1;
    a.reset_delay = -1;
    a.dmc_rate = 428;
    a.dmc_timer = 1022;
    a.dmc_addr = 0xC000;
    a.dmc_sample_addr = 0xC000;
    a.dmc_sample_len = 1;
    a.dmc_bits = 8;
    a.dmc_silent = 1;
    a.dmc_out_silent = 1;
    a.noise_shift = 1;
    a.noise_period = 4;
    a.tri_output = 15;
}

void cyc_apu_catch_up() {
    uint32_t owed = cyc_apu_quiet_run - cyc_apu_quiet;
    cyc_apu_quiet_run = cyc_apu_quiet;
    // The quiet steps owed their channels' work only with the output on.
    if (owed && cyc_audio_enabled()) channel_steps(owed, cyc_apu.put ^ (owed & 1));
}

void cyc_apu_start_deferring() {
    // With the output on, the next full step may count a quiet run that defers.
    if (cyc_audio_enabled()) cyc_apu_wake();
    cyc_apu_deferring = 1;
}

void cyc_apu_stop_deferring() {
    cyc_apu_catch_up();
    cyc_apu_deferring = 0;
    // Quiet steps from here on would skip the channels' work.
    if (cyc_audio_enabled()) cyc_apu_wake();
}

void cyc_apu_step_full() {
    auto& a = cyc_apu;
    if (cyc_apu_quiet_run) cyc_apu_catch_up();
    cyc_pad_step(!a.put);
    if (a.put) put_step();
    else dmc_output_unit();
    enable_delay();
    frame_counter();
    if (a.quarter) quarter_clock();
    if (a.half) half_clock();
    length_counters();
    if (cyc_audio_enabled()) {
        clock_timers(a.put);
        cyc_audio_mix(mix_value());
    }
    a.put ^= 1;
    cyc_apu_quiet = cyc_apu_quiet_run = quiet_steps();
}

void cyc_apu_cpu_write(uint16_t address, uint8_t value) {
    unsigned r = address & 0x1F;
    if (r >= 24) return;
    cyc_apu_wake();
    if (r < 16) cyc_apu.reg[r] = value;
    register_writes[r](value);
}

uint8_t cyc_apu_read_status() {
    auto& a = cyc_apu;
    uint8_t v = uint8_t(a.dmc_irq << 7 | a.frame_irq << 6 | (cyc_hw.internal_bus & 0x20));
    if (a.dmc_enable && a.dmc_bytes) v |= 0x10;
    for (int ch = 0; ch < 4; ch++)
        if (a.len[ch].count) v |= uint8_t(1 << ch);
    cyc_hw.internal_bus = v;
    a.frame_irq_clear = 1;
    cyc_apu_wake();
    return v;
}

void cyc_apu_channel_levels(uint8_t out[5]) {
    out[0] = pulse_level(0);
    out[1] = pulse_level(1);
    out[2] = cyc_apu.tri_output & 15;
    out[3] = noise_level();
    out[4] = cyc_apu.dmc_level & 0x7F;
}

void* cyc_apu_state(size_t* size) {
    *size = sizeof cyc_apu;
    cyc_apu_wake();  // the caller may write the record
    return &cyc_apu;
}

uint64_t cyc_apu_hash(uint64_t seed) {
    return cyc_fields_hash(seed, &cyc_apu, cyc_apu_fields, CYC_APU_FIELD_COUNT);
}

void cyc_apu_dump(FILE* file) {
    cyc_fields_dump(file, "apu.", &cyc_apu, cyc_apu_fields, CYC_APU_FIELD_COUNT);
}
