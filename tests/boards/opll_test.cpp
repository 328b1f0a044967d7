// The FM sound core: pitch from F-number, block and multiplier; envelope
// times; attenuation by volume, key scaling and sustain level; the LFOs;
// channel masks; reset; and snapshots of its state block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "cyc/boards/opll.h"

namespace {

constexpr uint32_t CLOCK = 3579545;
constexpr uint32_t RATE = 49716;
constexpr double CHIP_RATE = CLOCK / 72.0;

struct opll_deleter {
    void operator()(cyc_opll* o) const { cyc_opll_delete(o); }
};
using opll_ptr = std::unique_ptr<cyc_opll, opll_deleter>;

// Brought up as the VRC7 board does it: one chip sample per calc.
opll_ptr make_core(uint32_t type = CYC_OPLL_CHIP_VRC7) {
    opll_ptr o(cyc_opll_create(CLOCK, RATE));
    cyc_opll_set_chip_type(o.get(), type);
    cyc_opll_reset(o.get());
    cyc_opll_reset_patch(o.get(), type);
    o->inp_step = o->out_step;
    return o;
}

// The user patch with a modulator that never starts (attack rate 0), so the
// carrier plays a plain sine. The fields are the carrier's registers.
struct carrier {
    uint8_t flags = 0x21;  // sustained, multiplier 1
    uint8_t reg3 = 0x00;   // key scaling, rectification
    uint8_t attack_decay = 0xF0;
    uint8_t sustain_release = 0x0F;
};

void write_user_patch(cyc_opll* o, const carrier& c) {
    const uint8_t patch[8] = {0x00, c.flags, 0x3F, c.reg3, 0x00, c.attack_decay, 0x00, c.sustain_release};
    for (uint32_t r = 0; r < 8; ++r) cyc_opll_write_reg(o, r, patch[r]);
}

struct note {
    unsigned fnum = 290, block = 4, instrument = 0, volume = 0;
    bool sustain = false;
};

void key(cyc_opll* o, unsigned ch, const note& n, bool on) {
    cyc_opll_write_reg(o, 0x10 + ch, uint8_t(n.fnum));
    cyc_opll_write_reg(o, 0x30 + ch, uint8_t(n.instrument << 4 | n.volume));
    cyc_opll_write_reg(o, 0x20 + ch, uint8_t((n.sustain ? 0x20 : 0) | (on ? 0x10 : 0) | n.block << 1 | n.fnum >> 8));
}

std::vector<int16_t> run(cyc_opll* o, size_t count) {
    std::vector<int16_t> out(count);
    for (auto& s : out) s = cyc_opll_calc(o);
    return out;
}

// The note's frequency in Hz for a carrier multiplier (0 means one half).
double note_hz(const note& n, unsigned multiplier) {
    return n.fnum * (multiplier ? multiplier : 0.5) * std::ldexp(CHIP_RATE, int(n.block) - 19);
}

// Mean frequency from the first to the last rising zero crossing,
// interpolated between samples.
double crossing_hz(const std::vector<int16_t>& x, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] >= 0 || x[i] < 0) continue;
        const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}

double rms(const std::vector<int16_t>& x) {
    double sum = 0;
    for (int16_t s : x) sum += double(s) * s;
    return std::sqrt(sum / double(x.size()));
}

double db(double ratio) { return 20 * std::log10(ratio); }

// Shares of the signal's energy (mean removed, Hann window) at a frequency
// and at all its multiples below half the sample rate.
struct spectrum_shares {
    double at_frequency, in_harmonics;
};

spectrum_shares harmonic_shares(const std::vector<int16_t>& x, double cycles_per_sample) {
    const size_t n = x.size();
    double mean = 0;
    for (int16_t s : x) mean += s;
    mean /= double(n);
    std::vector<double> w(n);
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
        w[i] = (x[i] - mean) * hann;
        energy += w[i] * w[i];
    }
    // A sinusoid's windowed energy is |X(f)|^2 * 3 / n.
    auto component = [&](double f) {
        std::complex<double> sum = 0;
        for (size_t i = 0; i < n; ++i) sum += w[i] * std::polar(1.0, -2 * std::numbers::pi * f * double(i));
        return std::norm(sum) * 3 / double(n) / energy;
    };
    spectrum_shares shares{component(cycles_per_sample), 0};
    for (double f = cycles_per_sample; f < 0.5; f += cycles_per_sample) shares.in_harmonics += component(f);
    return shares;
}

TEST(OpllPitch, SineFollowsFnumBlockAndMultiplier) {
    struct row {
        note n;
        unsigned multiplier;
    };
    const row rows[] = {
        {{290, 4}, 1},   // A4, 440 Hz
        {{290, 1}, 1},   // A1
        {{172, 7}, 2},   // high block, multiplier 2
        {{400, 3}, 0},   // multiplier 0 is one half
        {{511, 0}, 15},  // top F-number, block 0, multiplier 15 counts as 30/2
        {{345, 5}, 11},  // multipliers 10 and 11 are both 10
    };
    for (const row& r : rows) {
        const opll_ptr o = make_core();
        write_user_patch(o.get(), {.flags = uint8_t(0x20 | r.multiplier)});
        key(o.get(), 0, r.n, true);
        run(o.get(), 100);
        const double expected = note_hz(r.n, r.multiplier == 11 ? 10 : r.multiplier);
        EXPECT_NEAR(crossing_hz(run(o.get(), 20000), CHIP_RATE), expected, expected * 1e-4)
            << "fnum " << r.n.fnum << " block " << r.n.block << " multiplier " << r.multiplier;
    }
}

// A built-in instrument's spectrum holds its note's frequency, and almost all
// its energy lies on that frequency's harmonics: the fundamental is the note.
// (Instruments without vibrato, which would smear the harmonics.)
TEST(OpllPitch, InstrumentsSoundAtTheirNote) {
    struct row {
        uint32_t chip;
        note n;
    };
    const row rows[] = {
        {CYC_OPLL_CHIP_VRC7, {290, 4, 1}},    // buzzy bell: modulator at 3x
        {CYC_OPLL_CHIP_VRC7, {345, 3, 3}},    // wurly
        {CYC_OPLL_CHIP_VRC7, {258, 5, 5}},    // clarinet: odd harmonics only
        {CYC_OPLL_CHIP_VRC7, {290, 2, 8}},    // organ: rectified carrier
        {CYC_OPLL_CHIP_VRC7, {290, 4, 13}},   // fretless: carrier at 2x, modulator at 1x
        {CYC_OPLL_CHIP_YM2413, {290, 4, 3}},  // piano
        {CYC_OPLL_CHIP_YM2413, {300, 2, 14}}, // acoustic bass
    };
    for (const row& r : rows) {
        const opll_ptr o = make_core(r.chip);
        key(o.get(), 0, r.n, true);
        run(o.get(), 1000);
        const spectrum_shares s = harmonic_shares(run(o.get(), 8192), note_hz(r.n, 1) / CHIP_RATE);
        SCOPED_TRACE(testing::Message() << "chip " << r.chip << " instrument " << r.n.instrument);
        EXPECT_GT(s.at_frequency, 0.01);
        EXPECT_GT(s.in_harmonics, 0.95);
    }
}

// 48 dB at effective rate 4 takes 127 steps of 8192 chip samples (20.9 s);
// each step of the rate's upper four bits halves that, and its lower two
// bits l shorten it by 4 / (4 + l).
double full_decay_seconds(unsigned effective_rate) {
    return 127.0 * 8192 / CHIP_RATE * 4 / (4 + (effective_rate & 3)) / double(1u << ((effective_rate >> 2) - 1));
}

TEST(OpllEnvelope, ReleaseReachesSilenceInTime) {
    // fnum 290, block 4: key scaling of rate adds 2, or 9 with the KSR bit.
    struct row {
        const char* what;
        carrier c;
        bool sustain, key_off;
        unsigned effective_rate;
    };
    const row rows[] = {
        {"sustained instrument: its release rate", {.sustain_release = 0x06}, false, true, 6 * 4 + 2},
        {"fast release", {.sustain_release = 0x0A}, false, true, 10 * 4 + 2},
        {"key-scaled rate", {.flags = 0x31, .sustain_release = 0x06}, false, true, 6 * 4 + 9},
        {"percussive instrument: rate 7", {.flags = 0x01, .sustain_release = 0x00}, false, true, 7 * 4 + 2},
        {"sustain bit: rate 5", {.sustain_release = 0x0F}, true, true, 5 * 4 + 2},
        {"percussive, key held: its release rate", {.flags = 0x01, .sustain_release = 0x08}, false, false,
         8 * 4 + 2},
    };
    for (const row& r : rows) {
        const opll_ptr o = make_core();
        write_user_patch(o.get(), r.c);
        const note n{.sustain = r.sustain};
        key(o.get(), 0, n, true);
        if (r.key_off) {
            run(o.get(), 200);
            key(o.get(), 0, n, false);
        }
        const double expected = full_decay_seconds(r.effective_rate);
        const std::vector<int16_t> out = run(o.get(), size_t(expected * 1.2 * CHIP_RATE));
        const auto last = std::find_if(out.rbegin(), out.rend(), [](int16_t s) { return s != 0; });
        ASSERT_NE(last, out.rbegin()) << r.what << ": not silent";
        const double seconds = double(out.rend() - last) / CHIP_RATE;
        EXPECT_NEAR(seconds, expected, expected * 0.03) << r.what;
    }
}

// Attack from silence to full level at effective rate 4 takes about 1.73 s;
// rates scale as for the decay. The rise is exponential, so it never falls back.
TEST(OpllEnvelope, AttackReachesFullLevelInTime) {
    const opll_ptr o = make_core();
    write_user_patch(o.get(), {.attack_decay = 0x40});  // attack rate 4, effective 18
    key(o.get(), 0, {}, true);
    std::vector<int16_t> peaks;  // over each period of 440 Hz
    for (int i = 0; i < 100; ++i) {
        const std::vector<int16_t> w = run(o.get(), 113);
        peaks.push_back(*std::max_element(w.begin(), w.end()));
    }
    EXPECT_TRUE(std::is_sorted(peaks.begin(), peaks.end()));
    const auto full = std::find_if(peaks.begin(), peaks.end(), [&](int16_t p) { return p >= peaks.back() * 0.98; });
    const double expected = 1.73 * 4 / (4 + 2) / 8;
    EXPECT_NEAR(double(full - peaks.begin() + 1) * 113 / CHIP_RATE, expected, expected * 0.1);
}

// A key-on over a sounding note first damps it (about 7 ms here), then
// starts it again from phase 0, exactly as from silence.
TEST(OpllEnvelope, KeyOnDampsTheSoundingNoteThenRestartsIt) {
    const opll_ptr fresh = make_core(), o = make_core();
    write_user_patch(fresh.get(), {});
    key(fresh.get(), 0, {}, true);
    std::vector<int16_t> start = run(fresh.get(), 400);
    start.erase(start.begin(), std::find_if(start.begin(), start.end(), [](int16_t s) { return s != 0; }));
    start.resize(200);

    write_user_patch(o.get(), {});
    key(o.get(), 0, {}, true);
    run(o.get(), 5017);
    key(o.get(), 0, {}, false);
    key(o.get(), 0, {}, true);
    const std::vector<int16_t> out = run(o.get(), 2000);
    const auto again = std::search(out.begin(), out.end(), start.begin(), start.end());
    ASSERT_NE(again, out.end());
    EXPECT_NEAR(double(again - out.begin()) / CHIP_RATE, 0.0068, 0.001);
    EXPECT_LT(rms({again - 120, again}), rms({out.begin(), out.begin() + 120}) / 4);
}

// Nominal steps; the chip's log-domain steps (3.01 dB for 3 dB) and its
// truncation of small samples stretch the quietest ones a little.
TEST(OpllLevel, AttenuationInDecibels) {
    struct row {
        const char* what;
        note n;
        carrier c;
        double expected_db;
    };
    const row rows[] = {
        {"volume 1", {.volume = 1}, {}, -3},
        {"volume 5", {.volume = 5}, {}, -15},
        {"volume 15", {.volume = 15}, {}, -45},
        {"key scaling 6 dB/octave, block 7", {.fnum = 256, .block = 7}, {.reg3 = 0xC0}, -18},
        {"key scaling 3 dB/octave, block 7", {.fnum = 256, .block = 7}, {.reg3 = 0x80}, -9},
        {"key scaling 1.5 dB/octave, block 7", {.fnum = 256, .block = 7}, {.reg3 = 0x40}, -4.5},
        {"key scaling 6 dB/octave, block 5", {.fnum = 256, .block = 5}, {.reg3 = 0xC0}, -6},
        {"key scaling 6 dB/octave, block 3", {.fnum = 256, .block = 3}, {.reg3 = 0xC0}, 0},
        {"sustain level 4 after the decay", {}, {.attack_decay = 0xFF, .sustain_release = 0x4F}, -12},
    };
    for (const row& r : rows) {
        auto level = [&](const note& n, const carrier& c) {
            const opll_ptr o = make_core();
            write_user_patch(o.get(), c);
            key(o.get(), 0, n, true);
            run(o.get(), 4000);
            return rms(run(o.get(), 8192));
        };
        const double reference = level({.fnum = r.n.fnum, .block = r.n.block}, {});
        EXPECT_NEAR(db(level(r.n, r.c) / reference), r.expected_db, 0.1 + std::abs(r.expected_db) / 100) << r.what;
    }
}

TEST(OpllLevel, RectifiedCarrierKeepsOnlyThePositiveHalf) {
    const opll_ptr o = make_core();
    write_user_patch(o.get(), {.reg3 = 0x10});
    key(o.get(), 0, {}, true);
    const std::vector<int16_t> out = run(o.get(), 4000);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 4000);
}

// The amplitude LFO swings 4.8 dB at 3.7 Hz; vibrato moves a note near the
// top of its octave by 7/960 either way.
TEST(OpllLfo, TremoloAndVibratoDepth) {
    const opll_ptr o = make_core();
    write_user_patch(o.get(), {.flags = 0xA1});
    key(o.get(), 0, {}, true);
    std::vector<double> peaks;
    for (int i = 0; i < 120; ++i) {
        const std::vector<int16_t> w = run(o.get(), 226);  // two periods of 440 Hz
        peaks.push_back(*std::max_element(w.begin(), w.end()));
    }
    EXPECT_NEAR(db(*std::max_element(peaks.begin(), peaks.end()) / *std::min_element(peaks.begin(), peaks.end())),
                4.875, 0.4);

    write_user_patch(o.get(), {.flags = 0x61});
    key(o.get(), 0, {.fnum = 480}, true);
    std::vector<double> hz;
    for (int i = 0; i < 64; ++i) hz.push_back(crossing_hz(run(o.get(), 256), CHIP_RATE));
    const double ratio = *std::max_element(hz.begin(), hz.end()) / *std::min_element(hz.begin(), hz.end());
    EXPECT_NEAR(ratio, 967.0 / 953.0, 0.0007);
}

TEST(OpllMask, MaskedChannelLeavesTheMixUnchanged) {
    const opll_ptr alone = make_core(), both = make_core();
    key(alone.get(), 0, {.instrument = 3}, true);
    key(both.get(), 0, {.instrument = 3}, true);
    key(both.get(), 1, {.fnum = 345, .instrument = 7}, true);
    cyc_opll_set_mask(both.get(), 1u << 1);
    EXPECT_EQ(run(alone.get(), 3000), run(both.get(), 3000));
}

TEST(OpllMask, ChannelsSounding) {
    struct row {
        uint32_t chip, mask;
        unsigned channel;
        bool audible;
    };
    const row rows[] = {
        {CYC_OPLL_CHIP_VRC7, 0, 5, true},         {CYC_OPLL_CHIP_VRC7, 0, 6, false},
        {CYC_OPLL_CHIP_VRC7, 1u << 2, 2, false},  {CYC_OPLL_CHIP_YM2413, 0, 8, true},
        {CYC_OPLL_CHIP_YM2413, 0x3FC0, 6, false}, {CYC_OPLL_CHIP_YM2413, 0x3FC0, 8, false},
        {CYC_OPLL_CHIP_YM2413, 0x3FC0, 5, true},
    };
    for (const row& r : rows) {
        const opll_ptr o = make_core(r.chip);
        cyc_opll_set_mask(o.get(), r.mask);
        key(o.get(), r.channel, {.instrument = 3}, true);
        EXPECT_EQ(rms(run(o.get(), 2000)) > 100, r.audible)
            << "chip " << r.chip << " mask " << r.mask << " channel " << r.channel;
    }
}

// Six channels of instruments with feedback, tremolo and vibrato.
void play_chord(cyc_opll* o) {
    for (unsigned ch = 0; ch < 6; ++ch)
        key(o, ch, {.fnum = 200 + 50 * ch, .block = 3 + ch % 3, .instrument = 1 + 2 * ch}, true);
}

TEST(OpllState, ResetReturnsSilence) {
    const opll_ptr o = make_core();
    play_chord(o.get());
    ASSERT_GT(rms(run(o.get(), 2000)), 100);
    cyc_opll_reset(o.get());
    const std::vector<int16_t> out = run(o.get(), 4000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(OpllState, RestoredStateReproducesTheFollowingSamples) {
    const opll_ptr o = make_core(), other = make_core();
    play_chord(o.get());
    run(o.get(), 5000);
    key(o.get(), 2, {}, false);  // one channel in its release
    std::vector<uint8_t> block(cyc_opll_state_size());
    cyc_opll_state_save(o.get(), block.data());
    const std::vector<int16_t> expected = run(o.get(), 20000);

    ASSERT_TRUE(cyc_opll_state_load(o.get(), block.data()));
    EXPECT_EQ(run(o.get(), 20000), expected);
    ASSERT_TRUE(cyc_opll_state_load(other.get(), block.data()));
    EXPECT_EQ(run(other.get(), 20000), expected);
}

TEST(OpllState, LoadRefusesABlockThatBreaksTheResampler) {
    const opll_ptr o = make_core();
    play_chord(o.get());
    std::vector<uint8_t> good(cyc_opll_state_size());
    cyc_opll_state_save(o.get(), good.data());
    auto with = [&](auto change) {
        cyc_opll copy;
        std::memcpy(&copy, good.data(), sizeof copy);
        change(copy);
        std::vector<uint8_t> block(sizeof copy);
        std::memcpy(block.data(), &copy, sizeof copy);
        return block;
    };
    const std::vector<uint8_t> bad[] = {
        with([](cyc_opll& c) { c.inp_step = 0; }),
        with([](cyc_opll& c) { c.out_step = c.inp_step * 65; }),
        with([](cyc_opll& c) { c.out_time = c.inp_step; }),
    };
    for (const auto& block : bad) EXPECT_FALSE(cyc_opll_state_load(o.get(), block.data()));
    std::vector<uint8_t> after(cyc_opll_state_size());
    cyc_opll_state_save(o.get(), after.data());
    EXPECT_EQ(after, good);
}

// Whatever else a loaded block holds, the core runs it without reading
// outside its tables (checked under the sanitizers).
TEST(OpllState, AnyAcceptedBlockRuns) {
    const opll_ptr o = make_core();
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i) {
        cyc_opll junk;
        auto* bytes = reinterpret_cast<uint8_t*>(&junk);
        std::generate(bytes, bytes + sizeof junk, [&] { return uint8_t(random()); });
        junk.inp_step = junk.out_step = o->out_step;
        junk.out_time = 0;
        ASSERT_TRUE(cyc_opll_state_load(o.get(), bytes));
        run(o.get(), 200);
    }
}

TEST(OpllResampler, OutputRateKeepsThePitch) {
    EXPECT_EQ(cyc_opll_create(CLOCK, 0), nullptr);
    EXPECT_EQ(cyc_opll_create(CLOCK, 500), nullptr);  // over 64 chip samples per output sample
    const opll_ptr o(cyc_opll_create(CLOCK, RATE / 2));
    write_user_patch(o.get(), {});
    key(o.get(), 0, {}, true);
    EXPECT_NEAR(crossing_hz(run(o.get(), 10000), RATE / 2), note_hz({}, 1), 0.1);
}

}  // namespace
