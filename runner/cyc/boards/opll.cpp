// The OPLL computes everything in the log domain: a quarter-wave table of
// -log2(sin) and an exponent table turn phase plus attenuation into a linear
// sample, so envelope, level and LFO attenuations are plain additions.
#include "opll.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <numbers>

namespace {

constexpr uint32_t PHASE_MASK = (1u << 19) - 1;
constexpr uint32_t MAX_STEP = 1u << 31;
constexpr uint32_t MAX_CHIP_SAMPLES_PER_CALL = 64;
constexpr unsigned EG_MAX = 127;
constexpr unsigned AM_STEPS = 210;  // a triangle of 210 steps of 64 samples: 3.7 Hz
constexpr unsigned AM_PERIOD = AM_STEPS * 64;

enum : uint8_t { EG_DAMP, EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };

// Built-in instruments 1-15 (instrument 0 is the user patch), in register
// order: modulator and carrier flags (AM, vibrato, sustained, key-scaled
// rate, multiplier), modulator key scaling and level, carrier key scaling
// with the rectification and feedback bits, attack/decay, sustain/release.
constexpr uint8_t tone_sets[2][15][8] = {
    {   // YM2413
        {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},  // violin
        {0x13, 0x41, 0x1A, 0x0D, 0xD8, 0xF7, 0x23, 0x13},  // guitar
        {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x21, 0x23},  // piano
        {0x11, 0x61, 0x0E, 0x07, 0x8D, 0x64, 0x70, 0x27},  // flute
        {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // clarinet
        {0x31, 0x22, 0x16, 0x05, 0xE0, 0x71, 0x00, 0x18},  // oboe
        {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // trumpet
        {0x33, 0x21, 0x2D, 0x13, 0xB0, 0x70, 0x00, 0x07},  // organ
        {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},  // horn
        {0x41, 0x61, 0x0B, 0x18, 0x85, 0xF0, 0x81, 0x07},  // synthesizer
        {0x33, 0x01, 0x83, 0x11, 0xEA, 0xEF, 0x10, 0x04},  // harpsichord
        {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // vibraphone
        {0x61, 0x50, 0x0C, 0x05, 0xD2, 0xF5, 0x40, 0x42},  // synth bass
        {0x01, 0x01, 0x55, 0x03, 0xE9, 0x90, 0x03, 0x02},  // acoustic bass
        {0x41, 0x41, 0x89, 0x03, 0xF1, 0xE4, 0xC0, 0x13},  // electric guitar
    },
    {   // VRC7
        {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},  // buzzy bell
        {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},  // guitar
        {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},  // wurly
        {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},  // flute
        {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // clarinet
        {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},  // synth
        {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // trumpet
        {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},  // organ
        {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},  // bells
        {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},  // vibes
        {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // vibraphone
        {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},  // tutti
        {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},  // fretless
        {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},  // synth bass
        {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},  // sweep
    },
};

constexpr unsigned channel_counts[2] = {9, 6};

// Frequency multiplier x2 (0 means one half).
constexpr uint8_t multipliers[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Vibrato: added to twice the F-number, by its top three bits and the LFO
// step (about 14 cents at the top of an octave).
constexpr int8_t vibrato_table[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 1, 0, 0, 0, -1, 0},  {0, 1, 2, 1, 0, -1, -2, -1},
    {0, 1, 3, 1, 0, -1, -3, -1}, {0, 2, 4, 2, 0, -2, -4, -2}, {0, 2, 5, 2, 0, -2, -5, -2},
    {0, 3, 6, 3, 0, -3, -6, -3}, {0, 3, 7, 3, 0, -3, -7, -3},
};

// Key scaling of level at block 7 by the F-number's top four bits, in
// 0.375 dB units; each octave lower takes 6 dB (16 units) off.
constexpr uint8_t key_scale_table[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};

// Envelope steps over eight consecutive clocks of a rate, by its low two
// bits: 4 to 7 steps of one unit per 8 clocks.
constexpr uint8_t eg_steps[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
};

// Series good to well below a table step, so the tables are made at compile
// time and come out the same everywhere.
constexpr double exp_series(double x) {  // e^x for |x| < 1
    double sum = 1, term = 1;
    for (int n = 1; n < 30; ++n) sum += term *= x / n;
    return sum;
}

constexpr double sin_series(double x) {  // |x| <= pi / 2
    double sum = x, term = x;
    for (int n = 1; n < 20; ++n) sum += term *= -x * x / ((2 * n) * (2 * n + 1));
    return sum;
}

constexpr double log2_series(double y) {  // 0 < y <= 1
    int exponent = 0;
    while (y < 0.5) y *= 2, --exponent;
    const double z = (y - 1) / (y + 1), z2 = z * z;  // ln y = 2 atanh z
    double sum = 0, power = z;
    for (int n = 0; n < 40; ++n, power *= z2) sum += power / (2 * n + 1);
    return exponent + 2 * sum / std::numbers::ln2;
}

constexpr uint16_t round_to_u16(double x) { return uint16_t(x + 0.5); }

// -log2(sin) over a quarter wave, in 1/256 units of log2.
constexpr std::array<uint16_t, 256> log_sine = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = round_to_u16(-log2_series(sin_series((i + 0.5) * std::numbers::pi / 512)) * 256);
    return t;
}();
static_assert(log_sine[0] == 2137 && log_sine[255] == 0);

// 2^-(i/256), scaled to a 13-bit signed operator output (4084 at most).
constexpr std::array<uint16_t, 256> exponent = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = 2 * (1024 + round_to_u16((exp_series((255 - i) / 256.0 * std::numbers::ln2) - 1) * 1024));
    return t;
}();
static_assert(exponent[0] == 4084 && exponent[255] == 2048);

// One operator's instrument settings, decoded from the patch bytes.
struct op_params {
    unsigned am, vibrato, sustained, key_rate, multiplier;
    unsigned key_scale, level, attack, decay, sustain_level, release, rectify;
};

// What a channel's F-number, block and sustain bit give both its operators.
struct voice {
    unsigned fnum, block, sustain, rate_key, level_key;
};

op_params decode(const uint8_t* patch, unsigned carrier, unsigned level) {
    const unsigned flags = patch[carrier], rates = patch[4 + carrier], sustain = patch[6 + carrier];
    return {.am = flags >> 7,
            .vibrato = flags >> 6 & 1,
            .sustained = flags >> 5 & 1,
            .key_rate = flags >> 4 & 1,
            .multiplier = flags & 15,
            .key_scale = unsigned(patch[2 + carrier]) >> 6,
            .level = level,
            .attack = rates >> 4,
            .decay = rates & 15,
            .sustain_level = sustain >> 4,
            .release = sustain & 15,
            .rectify = unsigned(patch[3]) >> (3 + carrier) & 1};
}

voice voice_of(const cyc_opll* o, unsigned ch) {
    const uint8_t high = o->regs[0x20 + ch];
    voice v;
    v.fnum = o->regs[0x10 + ch] | (high & 1u) << 8;
    v.block = high >> 1 & 7u;
    v.sustain = high >> 5 & 1u;
    v.rate_key = v.block << 1 | v.fnum >> 8;
    const int level_key = key_scale_table[v.fnum >> 5] - 16 * (7 - int(v.block));
    v.level_key = unsigned(std::max(level_key, 0));
    return v;
}

void advance_lfos(cyc_opll* o) {
    o->pm_phase = (o->pm_phase + 1) & 8191;
    if (++o->am_phase >= AM_PERIOD) o->am_phase = 0;
    const unsigned step = o->am_phase >> 6;
    o->am_level = uint8_t((step < AM_STEPS / 2 ? step : AM_STEPS - 1 - step) >> 3);
}

uint32_t phase_step(const cyc_opll* o, const op_params& k, const voice& v) {
    const int vibrato = k.vibrato ? vibrato_table[v.fnum >> 6][o->pm_phase >> 10 & 7] : 0;
    return (uint32_t(int(v.fnum) * 2 + vibrato) * multipliers[k.multiplier] << v.block) >> 2;
}

int32_t operator_output(const cyc_opll* o, const cyc_opll_slot& s, const op_params& k, const voice& v,
                        int32_t modulation) {
    if (s.eg_level >= EG_MAX) return 0;
    const unsigned key_scale = k.key_scale ? v.level_key >> (3 - k.key_scale) : 0;
    const unsigned am = k.am ? o->am_level : 0;
    const unsigned attenuation = std::min(EG_MAX, s.eg_level + k.level + key_scale + am);
    const unsigned index = unsigned(int32_t(s.phase >> 9) + modulation) & 1023;
    const bool negative = index & 512;
    if (negative && k.rectify) return 0;
    const unsigned quarter = index & 256 ? ~index & 255 : index & 255;
    const unsigned x = log_sine[quarter] + (attenuation << 4);
    const int32_t magnitude = exponent[x & 255] >> (x >> 8);
    return negative ? -magnitude : magnitude;
}

// Effective envelope rate 0-63 for the slot's current stage. A released key
// uses rate 5 with the channel's sustain bit, else its own release rate on a
// sustained instrument and rate 7 on a percussive one.
unsigned eg_rate(const cyc_opll_slot& s, const op_params& k, const voice& v) {
    unsigned rate;
    switch (s.eg_state) {
    case EG_DAMP: rate = 12; break;
    case EG_ATTACK: rate = k.attack; break;
    case EG_DECAY: rate = k.decay; break;
    case EG_SUSTAIN: rate = k.sustained ? 0 : k.release; break;
    default: rate = v.sustain ? 5 : k.sustained ? k.release : 7; break;
    }
    if (rate == 0) return 0;
    return std::min(63u, rate * 4 + (v.rate_key >> (k.key_rate ? 0 : 2)));
}

// Units the envelope moves this sample: rates below 52 step every
// 2^(13 - rate/4) samples, faster ones every sample by larger amounts.
unsigned eg_increment(uint32_t counter, unsigned rate) {
    const unsigned high = rate >> 2 & 15;
    if (high == 0) return 0;
    const unsigned shift = high < 13 ? 13 - high : 0;
    if (counter & ((1u << shift) - 1)) return 0;
    return unsigned(eg_steps[rate & 3][counter >> shift & 7]) << (high > 13 ? high - 13 : 0);
}

void eg_raise(cyc_opll_slot& s, unsigned increment) {
    s.eg_level = uint8_t(std::min(EG_MAX, s.eg_level + increment));
}

// The attack is exponential: each step takes about 5/16 of what is left,
// at least one unit; rates 60 and up reach full level at once.
void eg_step(const cyc_opll* o, cyc_opll_slot& s, const op_params& k, const voice& v) {
    const unsigned rate = eg_rate(s, k, v);
    const unsigned increment = eg_increment(o->eg_counter, rate);
    switch (s.eg_state) {
    case EG_DAMP:
        eg_raise(s, increment);
        if (s.eg_level >= EG_MAX) {
            s.phase = 0;
            s.eg_state = EG_ATTACK;
        }
        break;
    case EG_ATTACK:
        if (rate >= 60)
            s.eg_level = 0;
        else
            s.eg_level -= uint8_t(std::min<unsigned>(s.eg_level, ((s.eg_level + 1u) * increment * 5 + 15) >> 4));
        if (s.eg_level == 0) s.eg_state = EG_DECAY;
        break;
    case EG_DECAY:
        eg_raise(s, increment);
        if (s.eg_level >= k.sustain_level << 3) s.eg_state = EG_SUSTAIN;
        break;
    default: eg_raise(s, increment); break;
    }
}

int32_t slot_sample(const cyc_opll* o, cyc_opll_slot& s, const op_params& k, const voice& v, int32_t modulation) {
    const int32_t out = operator_output(o, s, k, v, modulation);
    s.phase = (s.phase + phase_step(o, k, v)) & PHASE_MASK;
    eg_step(o, s, k, v);
    s.out[1] = s.out[0];
    s.out[0] = int16_t(out);
    return out;
}

int32_t channel_sample(cyc_opll* o, unsigned ch) {
    const voice v = voice_of(o, ch);
    const uint8_t instrument = o->regs[0x30 + ch];
    const uint8_t* patch = o->patch[instrument >> 4];
    cyc_opll_slot& modulator = o->slot[2 * ch];
    const unsigned feedback = patch[3] & 7u;
    const int32_t self = feedback ? (modulator.out[0] + modulator.out[1]) >> (9 - feedback) : 0;
    const int32_t modulation = slot_sample(o, modulator, decode(patch, 0, (patch[2] & 63u) << 1), v, self);
    return slot_sample(o, o->slot[2 * ch + 1], decode(patch, 1, (instrument & 15u) << 3), v, modulation);
}

int16_t chip_sample(cyc_opll* o) {
    advance_lfos(o);
    int32_t sum = 0;
    for (unsigned ch = 0; ch < channel_counts[o->chip_type & 1]; ++ch) {
        const int32_t out = channel_sample(o, ch);
        if (!(o->mask >> ch & 1)) sum += out;
    }
    ++o->eg_counter;
    return int16_t(std::clamp(sum, -32768, 32767));
}

bool resampler_valid(uint64_t inp_step, uint64_t out_step, uint64_t out_time) {
    return inp_step >= 1 && inp_step <= MAX_STEP && out_step >= 1 && out_step <= MAX_STEP &&
           out_step <= MAX_CHIP_SAMPLES_PER_CALL * inp_step && out_time < inp_step;
}

}  // namespace

// A chip sample lasts 72 / clock seconds and an output sample 1 / rate:
// in units of 1 / (clock * rate) seconds, 72 * rate and clock.
cyc_opll* cyc_opll_create(uint32_t clock, uint32_t rate) {
    if (!resampler_valid(uint64_t(rate) * 72, clock, 0)) return nullptr;
    auto* o = new (std::nothrow) cyc_opll{};
    if (!o) return nullptr;
    o->clock = clock;
    o->rate = rate;
    cyc_opll_reset_patch(o, CYC_OPLL_CHIP_YM2413);
    cyc_opll_reset(o);
    return o;
}

void cyc_opll_delete(cyc_opll* opll) { delete opll; }

void cyc_opll_reset(cyc_opll* opll) {
    cyc_opll fresh{};
    fresh.clock = opll->clock;
    fresh.rate = opll->rate;
    fresh.inp_step = opll->rate * 72;
    fresh.out_step = opll->clock;
    fresh.chip_type = opll->chip_type;
    std::memcpy(fresh.patch[1], opll->patch[1], sizeof fresh.patch - sizeof fresh.patch[0]);
    for (cyc_opll_slot& s : fresh.slot) {
        s.eg_state = EG_RELEASE;
        s.eg_level = EG_MAX;
    }
    *opll = fresh;
}

void cyc_opll_set_chip_type(cyc_opll* opll, uint32_t type) {
    opll->chip_type = type == CYC_OPLL_CHIP_VRC7 ? 1 : 0;
}

void cyc_opll_reset_patch(cyc_opll* opll, uint32_t type) {
    std::memcpy(opll->patch[1], tone_sets[type == CYC_OPLL_CHIP_VRC7 ? 1 : 0], sizeof tone_sets[0]);
}

void cyc_opll_set_mask(cyc_opll* opll, uint32_t mask) { opll->mask = mask; }

// A key bit that goes on damps both operators and then attacks; one that
// goes off releases them.
void cyc_opll_write_reg(cyc_opll* opll, uint32_t reg, uint8_t value) {
    reg &= 63;
    const uint8_t old = opll->regs[reg];
    opll->regs[reg] = value;
    if (reg < 8) opll->patch[0][reg] = value;
    const unsigned ch = reg - 0x20;
    if (ch >= 9 || ((old ^ value) & 0x10) == 0) return;
    const uint8_t state = value & 0x10 ? EG_DAMP : EG_RELEASE;
    opll->slot[2 * ch].eg_state = state;
    opll->slot[2 * ch + 1].eg_state = state;
}

int16_t cyc_opll_calc(cyc_opll* opll) {
    opll->out_time += opll->out_step;
    while (opll->out_time >= opll->inp_step) {
        opll->out_time -= opll->inp_step;
        opll->sample = chip_sample(opll);
    }
    return opll->sample;
}

size_t cyc_opll_state_size() { return sizeof(cyc_opll); }

void cyc_opll_state_save(const cyc_opll* opll, uint8_t* block) { std::memcpy(block, opll, sizeof *opll); }

bool cyc_opll_state_check(const uint8_t* block) {
    cyc_opll loaded;
    std::memcpy(&loaded, block, sizeof loaded);
    return resampler_valid(loaded.inp_step, loaded.out_step, loaded.out_time);
}

bool cyc_opll_state_load(cyc_opll* opll, const uint8_t* block) {
    if (!cyc_opll_state_check(block)) return false;
    std::memcpy(opll, block, sizeof *opll);
    return true;
}
