// Sunsoft FME-7 and 5B: windows after command/parameter writes, ROM or RAM
// at $6000, the 16-bit IRQ counter, the 5B's tone, envelope and noise
// timing, its mix level, the "cart." lines and the state hash, and a
// program whose tone, noise and envelope are measured from the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cyc/apu/audio.h"
#include "cyc/cart/cart.h"
#include "../support/audio_capture.h"
#include "../support/board_case.h"
#include "../support/testroms.h"
#include "../support/text_file.h"

namespace {

using namespace cyc_test;

const cart_layout fme7 = {.mapper = 69, .prg = 128 * KB, .chr = 128 * KB};
// 32 KB of work RAM (NES 2.0 PRG RAM shift 9).
const cart_layout fme7_ram = {.mapper = 69, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB, .byte10 = 9};

// The command, then its parameter.
writes command(uint8_t number, uint8_t value) { return {{0x8000, number}, {0xA000, value}}; }

writes operator+(writes a, const writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const window_case cases[] = {
    {"power_on", fme7, {}, {0, 1, 0, 1, 0, 1, 30, 31}, {0, 0, 0, 0, 0, 0, 0, 0}, VERTICAL},
    {"banks", fme7,
     command(0, 5) + command(7, 9) + command(9, 3) + command(10, 0x44) + command(11, 6) + command(12, 3),
     {6, 7, 8, 9, 12, 13, 30, 31}, {5, 0, 0, 0, 0, 0, 0, 9}, ONE_HIGH},
    // The command register keeps 4 bits; registers repeat over each 8 KB.
    {"command_low_bits", fme7, {{0x9FFF, 0xF3}, {0xBFFF, 17}, {0x8000, 12}, {0xA000, 0xFE}},
     {0, 1, 0, 1, 0, 1, 30, 31}, {0, 0, 0, 17, 0, 0, 0, 0}, ONE_LOW},
    {"horizontal", fme7, command(12, 1), {0, 1, 0, 1, 0, 1, 30, 31}, {0, 0, 0, 0, 0, 0, 0, 0}, HORIZONTAL},
};

class Fme7 : public ::testing::TestWithParam<window_case> {};

TEST_P(Fme7, WindowsAfterWrites) { expect_windows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Boards, Fme7, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fme7, Bank6000IsRomOrRam) {
    ASSERT_TRUE(boot_numbered(fme7_ram));
    uint8_t v = 0;
    write_cpu(command(8, 0x05));  // ROM bank 5
    ASSERT_TRUE(cyc_cart_cpu_read(0x6800, &v));
    EXPECT_EQ(10, v);
    ASSERT_TRUE(cyc_cart_cpu_read(0x7FFF, &v));
    EXPECT_EQ(11, v);
    write_cpu({{0x6000, 0x42}});
    EXPECT_EQ(0, cyc_cart.prg_ram[0]) << "ROM takes no writes";
    write_cpu(command(8, 0x85));  // bit 7 alone does not select RAM
    ASSERT_TRUE(cyc_cart_cpu_read(0x6800, &v));
    EXPECT_EQ(10, v);

    write_cpu(command(8, 0xC1) + writes{{0x6001, 0x42}});  // RAM bank 1, enabled
    EXPECT_EQ(0x42, cyc_cart.prg_ram[8192 + 1]);
    ASSERT_TRUE(cyc_cart_cpu_read(0x6001, &v));
    EXPECT_EQ(0x42, v);
    write_cpu(command(8, 0x41) + writes{{0x6001, 0x17}});  // RAM selected but disabled
    v = 0x33;
    EXPECT_FALSE(cyc_cart_cpu_read(0x6001, &v));
    EXPECT_EQ(0x33, v);
    EXPECT_EQ(0x42, cyc_cart.prg_ram[8192 + 1]);
    write_cpu(command(8, 0xC5));  // bank 5 of four wraps to 1
    ASSERT_TRUE(cyc_cart_cpu_read(0x6001, &v));
    EXPECT_EQ(0x42, v);
}

// An image of 4 KB (NES 2.0 exponent sizes) holds less than one 8 KB bank.
TEST(Fme7, Bank6000WrapsInsideASmallImage) {
    std::vector<uint8_t> image = numbered_image({.mapper = 69, .nes2 = true, .prg = 16 * KB});
    image[4] = 12 << 2;  // 2^12 x 1 bytes
    image[9] = 0x0F;
    image.erase(image.begin() + 16 + 4 * KB, image.begin() + 16 + 16 * KB);
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    ASSERT_EQ(1u, cyc_cart.prg_pages);
    cyc_cart.prg_rom[0x0123] = 0x5A;
    write_cpu(command(8, 0x07));
    uint8_t v = 0;
    ASSERT_TRUE(cyc_cart_cpu_read(0x7123, &v));
    EXPECT_EQ(0x5A, v);
}

// The counter decrements every cycle while bit 7 is set and raises the IRQ
// (with bit 0 set) when it wraps from 0.
TEST(Fme7, IrqWhenTheCounterWrapsFromZero) {
    ASSERT_TRUE(boot_numbered(fme7));
    write_cpu(command(14, 2) + command(15, 0) + command(13, 0x81));
    EXPECT_EQ(3, cycles_to_irq(10));
    write_cpu(command(13, 0x81));
    EXPECT_FALSE(cyc_cart_irq_out()) << "a control write acknowledges";

    write_cpu(command(14, 2) + command(15, 0) + command(13, 0x80));
    EXPECT_EQ(11, cycles_to_irq(10));
    EXPECT_EQ(0xFFF8, cyc_cart.fme7.counter);

    write_cpu(command(13, 0x01));
    board_cycles(10);
    EXPECT_EQ(0xFFF8, cyc_cart.fme7.counter) << "bit 7 clear: stopped";
}

// --- 5B sound -------------------------------------------------------------------

void sound(std::initializer_list<std::pair<uint8_t, uint8_t>> registers) {
    for (auto [reg, value] : registers) write_cpu({{0xC000, reg}, {0xE000, value}});
}

// Cycles between the next two changes of a watched value.
template <typename Read>
int cycles_between_changes(Read read, int limit) {
    int changes = 0, since = 0;
    auto last = read();
    for (int n = 0; n < limit; n++) {
        board_cycles(1);
        since++;
        if (read() == last) continue;
        last = read();
        if (++changes == 2) return since;
        since = 0;
    }
    return -1;
}

struct tone_case {
    uint8_t fine, coarse;
    int cycles;
};

TEST(Sunsoft5b, TonePeriodInSixteenCycleSteps) {
    const tone_case cases[] = {{0, 0, 16}, {1, 0, 16}, {2, 0, 32}, {0, 0xF1, 16 * 256}, {0xFF, 0x0F, 16 * 4095}};
    for (const tone_case& t : cases) {
        ASSERT_TRUE(boot_numbered(fme7));
        sound({{2, t.fine}, {3, t.coarse}});
        auto tone_b = [] { return cyc_cart.fme7.s5b.tone_out & 2; };
        EXPECT_EQ(t.cycles, cycles_between_changes(tone_b, 3 * t.cycles)) << int(t.fine) << " " << int(t.coarse);
    }
}

TEST(Sunsoft5b, LoweringAPeriodBelowTheCountRestartsAtOnce) {
    ASSERT_TRUE(boot_numbered(fme7));
    sound({{0, 100}});
    board_cycles(16 * 50);
    sound({{0, 10}});
    auto tone_a = [] { return cyc_cart.fme7.s5b.tone_out & 1; };
    EXPECT_EQ(160, cycles_between_changes(tone_a, 2000));
}

TEST(Sunsoft5b, NoiseStepsEvery32CyclesTimesItsPeriod) {
    for (auto [period, cycles] : {std::pair{0, 32}, {1, 32}, {3, 96}, {0xFF, 32 * 31}}) {
        ASSERT_TRUE(boot_numbered(fme7));
        sound({{6, uint8_t(period)}});
        EXPECT_EQ(1u, cyc_cart.fme7.s5b.lfsr);
        auto lfsr = [] { return cyc_cart.fme7.s5b.lfsr; };
        EXPECT_EQ(cycles, cycles_between_changes(lfsr, 3 * cycles)) << period;
    }
    // Seeded with 1: bit 0 XOR bit 3 enters at bit 16.
    EXPECT_EQ(0x8000u, cyc_cart.fme7.s5b.lfsr);
}

// Envelope volume after a number of steps (one step per 16 cycles at
// period 1) following a write of the shape.
struct envelope_case {
    uint8_t shape;
    int steps;
    uint8_t volume;
    uint8_t hold;
};

TEST(Sunsoft5b, EnvelopeShapes) {
    const envelope_case cases[] = {
        {0x00, 0, 31, 0},  {0x00, 15, 16, 0}, {0x00, 40, 0, 1},  {0x04, 0, 0, 0},   {0x04, 40, 0, 1},
        {0x09, 40, 0, 1},  {0x0B, 40, 31, 1}, {0x0D, 40, 31, 1}, {0x0F, 40, 0, 1},  {0x08, 32, 31, 0},
        {0x08, 33, 30, 0}, {0x0C, 32, 0, 0},  {0x0A, 33, 1, 0},  {0x0E, 31, 31, 0}, {0x0E, 32, 31, 0},
        {0x0E, 33, 30, 0}, {0x0E, 64, 0, 0},  {0x0E, 65, 1, 0},
    };
    for (const envelope_case& e : cases) {
        ASSERT_TRUE(boot_numbered(fme7));
        sound({{11, 1}, {12, 0}});
        board_cycles(16 - cyc_cart.fme7.s5b.prescaler);  // the next step is 16 cycles away
        sound({{13, e.shape}});
        board_cycles(16 * e.steps);
        EXPECT_EQ(e.volume, cyc_cart.fme7.s5b.env_volume) << std::hex << int(e.shape) << std::dec << " " << e.steps;
        EXPECT_EQ(e.hold, cyc_cart.fme7.s5b.env_hold) << std::hex << int(e.shape) << std::dec << " " << e.steps;
    }
}

// 1.5 dB a volume step: index 31 is 1.0, 0 and 1 silent.
double volume_of(int index) { return index < 2 ? 0.0 : std::pow(10.0, (index - 31) * 1.5 / 20); }

struct level_case {
    const char* name;
    uint8_t mixer, tone_out, lfsr;
    uint8_t volume[3];
    uint8_t envelope;
    double want;
};

TEST(Sunsoft5b, MixLevel) {
    const level_case cases[] = {
        {"all_tones_off_sound", 0x3F, 0, 0, {15, 8, 0x10}, 20, 1 + volume_of(17) + volume_of(20)},
        {"tone_low_is_silent", 0x3E, 0, 0, {15, 0, 0}, 0, 0},
        {"tone_high_sounds", 0x3E, 1, 0, {15, 0, 0}, 0, 1},
        {"noise_low_is_silent", 0x37, 0, 0, {15, 0, 0}, 0, 0},
        {"noise_high_sounds", 0x37, 0, 1, {1, 0, 0}, 0, volume_of(3)},
        {"volume_zero", 0x3F, 0, 0, {0, 0, 0}, 0, 0},
        {"envelope_index_one", 0x3F, 0, 0, {0x1F, 0, 0}, 1, 0},
    };
    for (const level_case& l : cases) {
        ASSERT_TRUE(boot_numbered(fme7));
        sound({{7, l.mixer}, {8, l.volume[0]}, {9, l.volume[1]}, {10, l.volume[2]}});
        cyc_cart.fme7.s5b.tone_out = l.tone_out;
        cyc_cart.fme7.s5b.lfsr = l.lfsr;
        cyc_cart.fme7.s5b.env_volume = l.envelope;
        EXPECT_NEAR(0.1488 * l.want, cyc_cart_audio_level(), 1e-12) << l.name;
    }
}

// --- Dump and hash --------------------------------------------------------------

TEST(Fme7, DumpLinesComeBeforeTheCommonOnes) {
    ASSERT_TRUE(boot_numbered(fme7));
    write_cpu(command(8, 0xC1) + command(9, 2) + command(12, 2) + command(13, 0x81) + command(15, 0x12) +
              command(7, 0x3F) + command(2, 9));
    sound({{13, 0x0C}, {7, 0x38}});
    write_cpu({{0xC000, 0x1F}});
    cyc_cart.fme7.s5b.lfsr = 0x1ABCD;
    const char* head =
        "cart.fme7.command 2\n"
        "cart.fme7.prg C1 02 00 00\n"
        "cart.fme7.mirror 2\n"
        "cart.fme7.irq_ctrl 81\n"
        "cart.fme7.counter 1200\n"
        "cart.fme7.chr[0] 00\n"
        "cart.fme7.chr[1] 00\n"
        "cart.fme7.chr[2] 09\n"
        "cart.fme7.chr[3] 00\n"
        "cart.fme7.chr[4] 00\n"
        "cart.fme7.chr[5] 00\n"
        "cart.fme7.chr[6] 00\n"
        "cart.fme7.chr[7] 3F\n"
        "cart.5b.address 1F\n"
        "cart.5b.env 0 up=1 hold=0 count=0\n"
        "cart.5b.lfsr 1ABCD\n"
        "cart.5b.reg0 00\n"
        "cart.5b.reg1 00\n"
        "cart.5b.reg2 00\n"
        "cart.5b.reg3 00\n"
        "cart.5b.reg4 00\n"
        "cart.5b.reg5 00\n"
        "cart.5b.reg6 00\n"
        "cart.5b.reg7 38\n"
        "cart.5b.reg8 00\n"
        "cart.5b.reg9 00\n"
        "cart.5b.regA 00\n"
        "cart.5b.regB 00\n"
        "cart.5b.regC 00\n"
        "cart.5b.regD 0C\n"
        "cart.5b.regE 00\n"
        "cart.5b.regF 00\n"
        "cart.prg_off[0] 004000\n";
    EXPECT_EQ(head, capture_text(cyc_cart_dump).substr(0, std::string(head).size()));
}

// After the common fields, the block from the command to the noise
// register, with a zero byte before the counter, every field low byte first.
TEST(Fme7, HashFoldsTheBlockInRecordOrder) {
    ASSERT_TRUE(boot_numbered(fme7));
    clear_board_fields();
    EXPECT_EQ(hash_of_one_followed_by(0), hash_with(cyc_cart.fme7.s5b.lfsr, 0x01000000));
    EXPECT_EQ(hash_of_one_followed_by(3), hash_with(cyc_cart.fme7.s5b.lfsr, 1));
    EXPECT_EQ(hash_of_one_followed_by(4 + 2 + 6), hash_with(cyc_cart.fme7.s5b.env_hold, 1));
    EXPECT_EQ(hash_of_one_followed_by(12 + 8 + 16 + 2 + 1), hash_with(cyc_cart.fme7.irq_ctrl, 1));
    EXPECT_EQ(hash_of_one_followed_by(12 + 8 + 16 + 2 + 1 + 1 + 1 + 3 + 1 + 8),
              hash_with(cyc_cart.fme7.command, 1));
}

// --- The program -----------------------------------------------------------------

std::vector<int16_t> record_mode(uint8_t mode) {
    std::vector<uint8_t> image = read_file(program("s5b_sound"));
    EXPECT_GT(image.size(), 16u + 0x6000);
    if (image.size() > 16 + 0x6000) image[16 + 0x6000] = mode;
    return record_audio(image, 2, 0.4, 0.05);
}

constexpr double full_step = 0.1488 * 30000;  // volume index 31 at the output

TEST(Sunsoft5bProgram, TonePitchAndLevelAtTwoVolumes) {
    const double hz = CYC_CPU_HZ / (32 * 127);
    for (auto [mode, index] : {std::pair{0, 31}, {1, 17}}) {
        std::vector<int16_t> s = record_mode(uint8_t(mode));
        double step = full_step * volume_of(index);
        std::vector<size_t> edges = rising_edges(s, int(0.6 * step), 2, 20);
        EXPECT_NEAR(hz, edge_rate_hz(edges), 0.5) << "mode " << mode;
        EXPECT_NEAR(step, largest_rise(s, 2), step * 0.02) << "mode " << mode;
        EXPECT_NEAR(step, largest_fall(s, 2), step * 0.02) << "mode " << mode;
    }
}

// Noise at period 31 changes level at most once every 32 x 31 CPU cycles
// (26.6 samples); the shortest runs of the sequence show that spacing.
TEST(Sunsoft5bProgram, NoiseStepsAtItsPeriodAndFullLevel) {
    std::vector<int16_t> s = record_mode(2);
    std::vector<size_t> changes;
    for (size_t k = 2; k < s.size(); k++) {
        if (std::abs(s[k] - s[k - 2]) > 0.6 * full_step && (changes.empty() || k - changes.back() > 3))
            changes.push_back(k);
    }
    ASSERT_GT(changes.size(), 100u);
    size_t shortest = SIZE_MAX;
    for (size_t i = 1; i < changes.size(); i++) shortest = std::min(shortest, changes[i] - changes[i - 1]);
    double run = 32 * 31 * 48000 / CYC_CPU_HZ;
    EXPECT_NEAR(run, double(shortest), 1.5);
    EXPECT_NEAR(full_step, largest_rise(s, 2), full_step * 0.02);
}

// Shape $0E at period 16 ramps up and down in 64 steps of 256 cycles; the
// largest step, 30 to 31 at the top, is 1.5 dB of full level. The output's
// high-pass takes a little off the rises and adds it to the falls.
TEST(Sunsoft5bProgram, EnvelopeCycleAndTopStep) {
    std::vector<int16_t> s = record_mode(3);
    std::vector<size_t> ups;
    for (size_t k = 1; k < s.size(); k++) {
        if (s[k - 1] < 0 && s[k] >= 0 && (ups.empty() || k - ups.back() > 200)) ups.push_back(k);
    }
    EXPECT_NEAR(CYC_CPU_HZ / (64 * 256), edge_rate_hz(ups), 0.5);
    double top_step = full_step * (1 - volume_of(30));
    EXPECT_NEAR(top_step, (largest_rise(s, 2) + largest_fall(s, 2)) / 2.0, top_step * 0.02);
}

}  // namespace
