#include "audio.h"

#include <algorithm>
#include <cmath>

#include "../cart/cart.h"
#include "apu.h"

cyc_audio_out_t cyc_audio_out;
cyc_audio_ring_t cyc_audio_ring;

namespace {

// Entry n = numerator / (divisor / n + 100), entry 0 silent: the usual
// approximation of the console's resistor mixer, computed in double.
template <size_t N>
constexpr std::array<float, N> mixer_curve(double numerator, double divisor) {
    std::array<float, N> t{};
    for (size_t n = 1; n < N; n++) t[n] = float(numerator / (divisor / double(n) + 100.0));
    return t;
}

// RC = 1 / (2 pi f) of the output stage's filters.
constexpr double rc_hp90 = 0.0017683882565766166;
constexpr double rc_hp440 = 0.0003617157797543079;
constexpr double rc_lp14k = 0.000011368210220849678;
constexpr double rc_hp37 = 0.004301484948429608;

constexpr double output_scale = 30000.0;
constexpr uint32_t ring_mask = CYC_AUDIO_RING_SIZE - 1;

double high_pass(double x, double& last_x, double& last_y, double a) {
    double y = (x + last_y - last_x) * a;
    last_x = x;
    last_y = y;
    return y;
}

int16_t to_sample(double value) {
    double v = value * output_scale;
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    return int16_t(v);
}

void ring_push(int16_t sample) {
    auto& r = cyc_audio_ring;
    uint32_t next = (r.write_pos + 1) & ring_mask;
    if (next == r.read_pos) r.read_pos = (r.write_pos + 2) & ring_mask;
    r.samples[r.write_pos & ring_mask] = sample;
    r.write_pos = next;
}

}  // namespace

constexpr std::array<float, 31> cyc_pulse_table = mixer_curve<31>(95.52, 8128.0);
constexpr std::array<float, 203> cyc_tnd_table = mixer_curve<203>(163.67, 24329.0);

int cyc_audio_console() {
    if (cyc_audio_out.console) return cyc_audio_out.console;
    return cyc_cart_has_famicom_audio() ? 2 : 1;
}

void cyc_audio_set_console(int console) {
    cyc_apu_catch_up();  // owed samples go through the old filter
    cyc_audio_out.console = console;
    if (cyc_audio_out.enabled) cyc_audio_out.filter = cyc_audio_console();
}

void cyc_audio_configure(bool enable, int rate) {
    auto& o = cyc_audio_out;
    cyc_apu_wake();  // what the quiet steps owe is mixed at the old rate; they skip the channel timers
    o.enabled = enable && rate > 0;
    if (!o.enabled) return;
    double dt = 1.0 / rate;
    o.cycles_per_sample = CYC_CPU_HZ / rate;
    o.phase = 0;
    o.sum = 0;
    o.sum_count = 0;
    o.filter = cyc_audio_console();
    o.nes_hp90_a = rc_hp90 / (rc_hp90 + dt);
    o.nes_hp440_a = rc_hp440 / (rc_hp440 + dt);
    o.nes_lp14k_k = dt / (dt + rc_lp14k);
    o.fc_hp37_a = rc_hp37 / (rc_hp37 + dt);
    // The phase stays a multiple of the period's last bit and below period
    // + 1, so adding whole steps and taking off the period never round
    // while period + 1 is in the period's binade.
    double p = o.cycles_per_sample;
    o.whole_phase = p >= 1 && std::ilogb(p + 1) == std::ilogb(p);
}

void cyc_audio_push_sample(double x) {
    auto& o = cyc_audio_out;
    double y1 = high_pass(x, o.nes_hp90_x, o.nes_hp90_y, o.nes_hp90_a);
    double y2 = high_pass(y1, o.nes_hp440_x, o.nes_hp440_y, o.nes_hp440_a);
    double y3 = o.nes_lp14k_y + (y2 - o.nes_lp14k_y) * o.nes_lp14k_k;
    o.nes_lp14k_y = y3;
    double y4 = high_pass(x, o.fc_hp37_x, o.fc_hp37_y, o.fc_hp37_a);
    ring_push(to_sample(o.filter == 2 ? y4 : y3));
}

void cyc_audio_mix(double value) {
    auto& o = cyc_audio_out;
    o.sum += value;
    o.sum_count++;
    o.phase += 1.0;
    if (o.phase < o.cycles_per_sample) return;
    o.phase -= o.cycles_per_sample;
    cyc_audio_push_sample(o.sum / o.sum_count);
    o.sum = 0;
    o.sum_count = 0;
}

namespace {

// Doubles that are whole multiples of 2^-31 and stay below 2^22 in size
// add without rounding: the mix values are floats of the mixer tables (no
// smaller than the least table entry, about 2^-8, so on that grid) and
// their sums over one output period stay far below the bound. A value and
// a sum on the grid may then take a run of steps as one product.
bool on_grid(double x) {
    double scaled = x * 0x1p31;
    return scaled == std::floor(scaled) && std::fabs(x) < 0x1p21;
}

bool run_adds_exactly(double value) {
    const auto& o = cyc_audio_out;
    return o.whole_phase && on_grid(value) && on_grid(o.sum) &&
           std::fabs(o.sum) + std::fabs(value) * (o.cycles_per_sample + 2) < 0x1p22;
}

// Step by step: the sum and the phase keep their own roundings.
void mix_each(double value, uint32_t steps) {
    auto& o = cyc_audio_out;
    double sum = o.sum, phase = o.phase, period = o.cycles_per_sample;
    uint32_t count = o.sum_count;
    for (uint32_t i = 0; i < steps; i++) {
        sum += value;
        count++;
        phase += 1.0;
        if (phase < period) continue;
        phase -= period;
        cyc_audio_push_sample(sum / count);
        sum = 0;
        count = 0;
    }
    o.sum = sum;
    o.phase = phase;
    o.sum_count = count;
}

// One output period at a time: the steps up to the next sample in one sum.
void mix_run(double value, uint32_t steps) {
    auto& o = cyc_audio_out;
    while (steps) {
        // The phase stays below the period, so at least one step is left.
        uint32_t to_sample = uint32_t(std::ceil(o.cycles_per_sample - o.phase));
        uint32_t n = std::min(steps, to_sample);
        o.sum += n * value;
        o.sum_count += n;
        o.phase += n;
        steps -= n;
        if (n < to_sample) return;
        o.phase -= o.cycles_per_sample;
        cyc_audio_push_sample(o.sum / o.sum_count);
        o.sum = 0;
        o.sum_count = 0;
    }
}

}  // namespace

void cyc_audio_mix_repeat(double value, uint32_t steps) {
    if (run_adds_exactly(value)) mix_run(value, steps);
    else mix_each(value, steps);
}

int cyc_audio_ring_read(int16_t* destination, int count) {
    auto& r = cyc_audio_ring;
    if (!destination) return 0;
    int n = 0;
    while (n < count && r.read_pos != r.write_pos) {
        destination[n++] = r.samples[r.read_pos & ring_mask];
        r.read_pos = (r.read_pos + 1) & ring_mask;
    }
    return n;
}
