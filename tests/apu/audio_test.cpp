// The audio output stage: a known square tone through both filter chains,
// the averaging period, the chain choice, clamping and the sample ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/apu/audio.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/runtime/frame.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

namespace {

std::vector<int16_t> drain() {
    std::vector<int16_t> out;
    int16_t buf[4096];
    while (int n = cyc_audio_ring_read(buf, 4096)) out.insert(out.end(), buf, buf + n);
    return out;
}

void run_cycles(uint64_t n) {
    uint64_t end = cyc_hw.cycles + n;
    while (cyc_hw.cycles < end) cyc_cpu_interp_step();
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_audio_out = {};
        drain();
    }
    void TearDown() override {
        cyc_audio_out = {};
        drain();
    }
    // A chain that passes values through unchanged, so ring tests can push
    // known samples.
    static void transparent_chain() {
        cyc_audio_configure(true, 48000);
        cyc_audio_out.filter = 2;
        cyc_audio_out.fc_hp37_a = 1.0;
    }
    static void push_value(int sample) { cyc_audio_push_sample((sample + 0.5) / 30000.0); }
};

// Pulse 1 at full constant volume: the mixer gives 95.52 / (8128 / 15 + 100)
// = 0.14882, which the output stage scales to 4464.
constexpr double tone_step = 4464.0;
constexpr double tone_hz = 1789772.6666666667 / (16 * 254);

// Rising edges: a rise of more than 60% of the tone's step across two
// samples, at least ten samples after the previous edge.
std::vector<size_t> rising_edges(const std::vector<int16_t>& s) {
    std::vector<size_t> edges;
    for (size_t k = 2; k < s.size(); k++) {
        if (s[k] - s[k - 2] > 0.6 * tone_step && (edges.empty() || k - edges.back() > 10))
            edges.push_back(k);
    }
    return edges;
}

std::vector<int16_t> record_tone(int console) {
    auto bytes = cyc_test::read_file(cyc_test::program("apu_square"));
    EXPECT_TRUE(cyc_test::boot_bytes(bytes));
    cyc_audio_set_console(console);
    cyc_audio_configure(true, 48000);
    run_cycles(1789773 / 4);
    std::vector<int16_t> s = drain();
    s.erase(s.begin(), s.begin() + std::min<size_t>(s.size(), 2400));  // 50 ms to settle
    return s;
}

}  // namespace

TEST_F(Audio, SquareToneHasItsFrequencyOnBothChains) {
    for (int console : {1, 2}) {
        std::vector<int16_t> s = record_tone(console);
        ASSERT_GT(s.size(), 9000u);
        std::vector<size_t> edges = rising_edges(s);
        ASSERT_GT(edges.size(), 80u) << "console " << console;
        double samples_per_period = double(edges.back() - edges.front()) / (edges.size() - 1);
        EXPECT_NEAR(tone_hz, 48000.0 / samples_per_period, 0.5) << "console " << console;
    }
}

TEST_F(Audio, SquareToneStepMatchesTheMixerLevel) {
    std::vector<int16_t> s = record_tone(2);  // the 37 Hz chain keeps the edges whole
    int rise = 0, fall = 0;
    for (size_t k = 2; k < s.size(); k++) {
        rise = std::max(rise, s[k] - s[k - 2]);
        fall = std::max(fall, s[k - 2] - s[k]);
    }
    EXPECT_NEAR(tone_step, rise, tone_step * 0.02);
    EXPECT_NEAR(tone_step, fall, tone_step * 0.02);
    int peak = *std::max_element(s.begin(), s.end());
    EXPECT_NEAR(tone_step / 2, peak, tone_step * 0.1);  // the high-pass centres the wave
}

TEST_F(Audio, NothingIsMadeAndChannelTimersStandStillWhileDisabled) {
    auto bytes = cyc_test::read_file(cyc_test::program("apu_square"));
    ASSERT_TRUE(cyc_test::boot_bytes(bytes));
    run_cycles(50000);
    const cyc_apu_pulse frozen = cyc_apu.pulse[0];
    uint16_t counter = cyc_apu.counter;
    run_cycles(20001);
    EXPECT_EQ(0u, drain().size());
    EXPECT_EQ(frozen.timer, cyc_apu.pulse[0].timer);
    EXPECT_EQ(frozen.step, cyc_apu.pulse[0].step);
    EXPECT_EQ(1, cyc_apu.pulse[0].env.start);  // no envelope clock either
    EXPECT_NE(counter, cyc_apu.counter);       // while the frame counter runs

    cyc_audio_configure(true, 48000);
    run_cycles(20000);
    EXPECT_NEAR(20000 / 37.2869, double(drain().size()), 1.0);
    EXPECT_EQ(0, cyc_apu.pulse[0].env.start);
    cyc_audio_configure(false, 48000);
    run_cycles(20000);
    EXPECT_EQ(0u, drain().size());
}

TEST_F(Audio, EachSampleAveragesOneOutputPeriodOfSteps) {
    cyc_audio_configure(true, 48000);
    for (int i = 0; i < 37; i++) cyc_audio_mix(0.0);
    EXPECT_EQ(0u, drain().size());
    cyc_audio_mix(0.0);
    EXPECT_EQ(1u, drain().size());  // the first sample takes 38 values
    for (int i = 0; i < 37287; i++) cyc_audio_mix(0.0);
    EXPECT_EQ(1000u, drain().size());
}

TEST_F(Audio, ConstantInputSettlesToZeroOnBothChains) {
    for (int console : {1, 2}) {
        cyc_audio_out = {};
        cyc_audio_set_console(console);
        cyc_audio_configure(true, 48000);
        for (int i = 0; i < 20000; i++) cyc_audio_push_sample(0.5);
        std::vector<int16_t> s = drain();
        EXPECT_GT(s.front(), 5000) << "console " << console;
        EXPECT_EQ(0, s.back()) << "console " << console;
    }
}

struct chain_case {
    uint16_t mapper;
    int console;
    int want;
};

TEST_F(Audio, ChainFollowsTheChoiceElseTheBoard) {
    const chain_case cases[] = {{0, 0, 1}, {24, 0, 2}, {19, 0, 2}, {24, 1, 1}, {0, 2, 2}};
    uint16_t saved = cyc_cart.mapper;
    for (const chain_case& c : cases) {
        cyc_cart.mapper = c.mapper;
        cyc_audio_out = {};
        cyc_audio_set_console(c.console);
        EXPECT_EQ(c.want, cyc_audio_console()) << c.mapper << " " << c.console;
        EXPECT_EQ(0, cyc_audio_out.filter) << "derived only once enabled";
        cyc_audio_configure(true, 44100);
        EXPECT_EQ(c.want, cyc_audio_out.filter) << c.mapper << " " << c.console;
        cyc_audio_set_console(c.want == 1 ? 2 : 1);
        EXPECT_EQ(c.want == 1 ? 2 : 1, cyc_audio_out.filter);
    }
    cyc_cart.mapper = saved;
}

TEST_F(Audio, ConfigureRefusesRatesBelowOne) {
    cyc_audio_configure(true, 48000);
    double per_sample = cyc_audio_out.cycles_per_sample;
    cyc_audio_configure(true, 0);
    EXPECT_FALSE(cyc_audio_enabled());
    EXPECT_EQ(per_sample, cyc_audio_out.cycles_per_sample);
    cyc_audio_configure(true, -5);
    EXPECT_FALSE(cyc_audio_enabled());
}

TEST_F(Audio, SamplesAreClampedToSixteenBits) {
    transparent_chain();
    cyc_audio_push_sample(10.0);
    cyc_audio_push_sample(-10.0);
    push_value(-1234);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, -1233}), drain());  // truncated toward zero
}

TEST_F(Audio, FullRingDropsTheOldest) {
    transparent_chain();
    const int total = int(CYC_AUDIO_RING_SIZE) + 9;
    for (int k = 0; k < total; k++) push_value(k % 20000);
    std::vector<int16_t> got(40000);
    ASSERT_EQ(int(CYC_AUDIO_RING_SIZE) - 1, cyc_audio_ring_read(got.data(), 40000));
    EXPECT_EQ(10, got[0]);
    EXPECT_EQ((total - 1) % 20000, got[CYC_AUDIO_RING_SIZE - 2]);
    EXPECT_EQ(0, cyc_audio_ring_read(got.data(), 40000));
}

TEST_F(Audio, RingReadTakesWhatIsThereUpToTheCount) {
    transparent_chain();
    for (int k = 0; k < 10; k++) push_value(k);
    int16_t buf[16];
    EXPECT_EQ(0, cyc_audio_ring_read(buf, 0));
    EXPECT_EQ(0, cyc_audio_ring_read(buf, -3));
    EXPECT_EQ(0, cyc_audio_ring_read(nullptr, 4));
    EXPECT_EQ(4, cyc_audio_ring_read(buf, 4));
    EXPECT_EQ(3, buf[3]);
    EXPECT_EQ(6, cyc_audio_ring_read(buf, 16));
    EXPECT_EQ(9, buf[5]);
}

// A run of one value mixed in one call must give the samples, sum and phase
// of as many single steps: at the usual rates, where the run takes whole
// output periods at once, at periods whose phase would round (within one of
// a power of two) and with values off the mixer's grid (a board's sound).
TEST_F(Audio, RepeatedValueMixesAsSingleSteps) {
    const int rates[] = {48000, 44100, 22050, 28300, 7000, 1789773};
    const double values[] = {0.0, double(cyc_pulse_table[15] + cyc_tnd_table[202]),
                             double(cyc_tnd_table[1]), 0.1, double(cyc_pulse_table[30]) + 1e-9};
    const uint32_t runs[] = {1, 5, 37, 38, 1000, 3, 200, 0, 77};
    for (int rate : rates) {
        for (double value : values) {
            auto mix = [&](bool repeat) {
                cyc_audio_out = {};
                cyc_audio_configure(true, rate);
                for (uint32_t n : runs) {
                    if (repeat) cyc_audio_mix_repeat(value, n);
                    else
                        for (uint32_t i = 0; i < n; i++) cyc_audio_mix(value);
                    cyc_audio_mix(double(cyc_tnd_table[7]));  // a full step between runs
                }
                const auto& o = cyc_audio_out;
                std::vector<double> state{o.sum, o.phase, double(o.sum_count)};
                return std::make_pair(drain(), state);
            };
            EXPECT_EQ(mix(false), mix(true)) << "rate " << rate << " value " << value;
        }
    }
}

// The frame loop leaves the channels' work of quiet steps for later and
// mixes one value over the stretches between timer reloads: the samples
// and the APU record after each frame must be those of every step run in
// full, here from cyc_step outside the frame loop. The program changes
// every channel each frame, and holds the triangle at periods 0-3.
TEST_F(Audio, DeferredChannelWorkMakesTheSamplesOfEveryStep) {
    std::vector<uint8_t> image = cyc_test::read_file(cyc_test::program("apu_mix"));
    ASSERT_FALSE(image.empty());
    for (int align : {0, 3}) {
        struct frame_mark {
            std::vector<int16_t> samples;
            std::vector<uint8_t> apu;
            bool operator==(const frame_mark&) const = default;
        };
        auto run = [&](bool frame_loop) {
            std::vector<frame_mark> marks;
            EXPECT_TRUE(cyc_test::boot_bytes(image, align));
            cyc_audio_out = {};  // the filters start at rest in both runs
            cyc_audio_configure(true, 44100);
            for (int f = 0; f < 40; f++) {
                cyc_frame_done = 0;
                if (frame_loop) cyc_run_frame();
                else
                    while (!cyc_frame_done) cyc_step();
                const auto* bytes = reinterpret_cast<const uint8_t*>(&cyc_apu);
                marks.push_back({drain(), std::vector<uint8_t>(bytes, bytes + sizeof cyc_apu)});
            }
            cyc_audio_configure(false, 0);
            return marks;
        };
        std::vector<frame_mark> reference = run(false);
        ASSERT_GT(reference.back().samples.size(), 500u);
        std::vector<frame_mark> deferred = run(true);
        for (size_t f = 0; f < reference.size(); f++)
            ASSERT_TRUE(reference[f] == deferred[f]) << "frame " << f << " at alignment " << align;
    }
}
