// Konami VRC6 (its PRG and CHR windows are among the VRC window cases):
// work RAM, nametables from CIRAM or CHR under each control value, the
// sound channels' periods, duty, staircase and controls read from the
// board's level cycle by cycle, and the tone program measured from the
// audio samples.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "../support/cart_image.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"
#include "../support/text_file.h"
#include "../support/tone.h"

namespace {

using namespace cyc_test;

const cart_layout vrc6a = {.mapper = 24, .prg = 256 * KB, .chr = 256 * KB};

TEST(Vrc6Windows, WorkRamFollowsControlBit7) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0x6000, 0x11}});
    uint8_t v = 0x40;
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
    write_cpu({{0xB003, 0x80}, {0x6000, 0x22}});
    EXPECT_TRUE(cyc_cart_cpu_read(0x6000, &v));
    EXPECT_EQ(0x22, v);
}

// --- Nametables -----------------------------------------------------------

// R4-R7 = $57, $78, $12, $35; then the control value. Without bit 4 the
// expected values are CIRAM pages, with it CHR bytes (each 1 KB CHR page of
// the image holds its number).
struct nt_case {
    uint8_t ctrl;
    std::array<int, 4> expect;
};

TEST(Vrc6Nametables, ChosenByControl) {
    const nt_case cases[] = {
        {0x00, {0, 0, 1, 1}},  // R(6 + A11)
        {0x06, {0, 0, 1, 1}},
        {0x01, {1, 0, 0, 1}},  // R(4 + n)
        {0x02, {0, 1, 0, 1}},  // R(6 + A10)
        {0x22, {0, 1, 0, 1}},  // layout 2: no override
        {0x20, {0, 1, 0, 1}},  // override M = 0: A10
        {0x24, {0, 0, 1, 1}},  // M = 1: A11
        {0x28, {0, 0, 0, 0}},
        {0x2C, {1, 1, 1, 1}},
        {0x23, {0, 0, 1, 1}},  // layout 3 flips M's low bit
        {0x27, {0, 1, 0, 1}},
        {0x10, {0x12, 0x12, 0x35, 0x35}},
        {0x15, {0x57, 0x78, 0x12, 0x35}},
        {0x31, {0x57, 0x78, 0x12, 0x35}},
        {0x30, {0x12, 0x13, 0x34, 0x35}},  // (R(6 + A11) & $FE) | A10
        {0x34, {0x12, 0x34, 0x13, 0x35}},  // (R(6 + A10) & $FE) | A11
        {0x38, {0x12, 0x12, 0x34, 0x34}},
        {0x3C, {0x13, 0x35, 0x13, 0x35}},
        {0x33, {0x12, 0x34, 0x13, 0x35}},
    };
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0xE000, 0x57}, {0xE001, 0x78}, {0xE002, 0x12}, {0xE003, 0x35}});
    for (const nt_case& c : cases) {
        write_cpu({{0xB003, c.ctrl}});
        std::array<int, 4> seen{};
        for (unsigned n = 0; n < 4; n++) {
            const uint16_t address = uint16_t(0x2000 + n * 0x400 + 0x123);
            uint8_t v = 0xEE;
            const bool from_chr = cyc_cart_nt_read(address, 1, &v);
            EXPECT_EQ(bool(c.ctrl & 0x10), from_chr) << std::hex << int(c.ctrl);
            seen[n] = from_chr ? v : cyc_cart_ciram_a10(address) >> 10;
        }
        EXPECT_EQ(c.expect, seen) << "ctrl $" << std::hex << int(c.ctrl);
    }
}

TEST(Vrc6Nametables, ChrAccessesWithoutStrobeOrToRomAreSwallowed) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0xE002, 0x12}, {0xB003, 0x10}});
    uint8_t v = 0xEE;
    EXPECT_TRUE(cyc_cart_nt_read(0x2010, 0, &v));
    EXPECT_EQ(0xEE, v);
    EXPECT_TRUE(cyc_cart_nt_write(0x2010, 0x99));
    EXPECT_EQ(0x12, cyc_cart.chr[0x12 * KB + 0x10]);
    write_cpu({{0xB003, 0x00}});
    EXPECT_FALSE(cyc_cart_nt_write(0x2010, 0x99));
}

TEST(Vrc6Nametables, ChrRamTakesWritesAndWraps) {
    ASSERT_TRUE(boot_numbered({.mapper = 24, .prg = 128 * KB, .chr = 0}));
    write_cpu({{0xE002, 0x12}, {0xB003, 0x10}});
    EXPECT_TRUE(cyc_cart_nt_write(0x2010, 0x99));
    EXPECT_EQ(0x99, cyc_cart.chr[2 * KB + 0x10]);  // page $12 of 8 KB
    uint8_t v = 0;
    EXPECT_TRUE(cyc_cart_nt_read(0x2410, 1, &v));
    EXPECT_EQ(0x99, v);
}

// --- Register lines and IRQ ------------------------------------------------------

void tick(int n) {
    for (int i = 0; i < n; i++) {
        cyc_hw.cycles++;
        cyc_cart_m2_tick();
    }
}

// VRC6b swaps A0 and A1 throughout: $x001 is register 2, $x002 register 1.
TEST(Vrc6Lines, Vrc6bSwapsTheLowAddressLines) {
    ASSERT_TRUE(boot_numbered({.mapper = 26, .prg = 256 * KB, .chr = 256 * KB}));
    write_cpu({{0x9001, 0x8C}, {0x9002, 0x34}, {0xB001, 0x81}, {0x9003, 0x02}, {0xB003, 0xA4}});
    EXPECT_EQ(0x8C, cyc_cart.vrc6.regs[2]);
    EXPECT_EQ(0x34, cyc_cart.vrc6.regs[1]);
    EXPECT_EQ(0x81, cyc_cart.vrc6.regs[8]);
    EXPECT_EQ(2, cyc_cart.vrc6.control);
    EXPECT_EQ(0xA4, cyc_cart.ctrl);
}

// Latch, control, acknowledge at b = 0, 1, 2; b = 3 does nothing.
TEST(Vrc6Lines, IrqRegisters) {
    for (uint16_t mapper : {24, 26}) {
        SCOPED_TRACE(mapper);
        ASSERT_TRUE(boot_numbered({.mapper = mapper, .prg = 256 * KB, .chr = 256 * KB}));
        const uint16_t control = mapper == 24 ? 0xF001 : 0xF002, ack = mapper == 24 ? 0xF002 : 0xF001;
        write_cpu({{0xF000, 0xFE}, {0xF003, 0xFF}, {control, 0x07}});
        tick(2);
        EXPECT_FALSE(cyc_cart_irq_out());
        tick(1);
        EXPECT_TRUE(cyc_cart_irq_out());
        write_cpu({{ack, 0}});
        EXPECT_FALSE(cyc_cart_irq_out());
        tick(2);
        EXPECT_TRUE(cyc_cart_irq_out()) << "mode bit 0 re-enabled it";
    }
}

// --- Sound, cycle by cycle ------------------------------------------------------

// The board's level each cycle for n cycles, in units of one volume step.
std::vector<int> levels(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
        tick(1);
        out.push_back(int(std::lround(cyc_cart_audio_level() / -0.00992)));
    }
    return out;
}

// The smallest shift under which the sequence repeats itself.
int repeat_length(const std::vector<int>& s) {
    for (size_t shift = 1; shift < s.size() / 2; shift++) {
        bool same = true;
        for (size_t i = 0; i + shift < s.size() && same; i++) same = s[i] == s[i + shift];
        if (same) return int(shift);
    }
    return 0;
}

struct pulse_case {
    uint8_t control;
    uint16_t period;
    int wave_cycles, high_cycles;
};

// Duty 3 (4 steps of 16 high), volume 15.
TEST(Vrc6Sound, PulsePeriodDutyAndFrequencyScaling) {
    const pulse_case cases[] = {
        {0, 100, 16 * 101, 4 * 101},
        {2, 100, 16 * 7, 4 * 7},    // x16: period >> 4
        {6, 0x300, 16 * 4, 4 * 4},  // x256 wins: period >> 8
    };
    for (const pulse_case& c : cases) {
        ASSERT_TRUE(boot_numbered(vrc6a));
        write_cpu({{0x9003, c.control}, {0x9000, 0x3F}, {0x9001, uint8_t(c.period)},
                   {0x9002, uint8_t(0x80 | c.period >> 8)}});
        std::vector<int> s = levels(c.wave_cycles * 4);
        EXPECT_EQ(c.wave_cycles, repeat_length(s)) << int(c.control);
        int high = 0;
        for (int i = 0; i < c.wave_cycles; i++) high += s[i] == 15;
        EXPECT_EQ(c.high_cycles, high) << int(c.control);
    }
}

// Rate 42: seven levels, each for two clocks, the last step back to 0.
TEST(Vrc6Sound, SawtoothStaircase) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0xB000, 42}, {0xB001, 4}, {0xB002, 0x80}});
    std::vector<int> s = levels(70 * 3);
    EXPECT_EQ(70, repeat_length(s));
    std::vector<int> steps;
    for (int i = 0; i < 70; i += 5) steps.push_back(s[i]);
    EXPECT_EQ((std::vector<int>{0, 5, 5, 10, 10, 15, 15, 21, 21, 26, 26, 31, 31, 0}), steps);
}

TEST(Vrc6Sound, DigitalModeMuteAndDisable) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0x9000, 0x8A}, {0x9001, 3}, {0x9002, 0x80}, {0xA000, 0xF0}, {0xA001, 3}, {0xA002, 0x80}});
    EXPECT_EQ(std::vector<int>(64, 10), levels(64)) << "bit 7: the volume at every step; $F0: nothing";
    write_cpu({{0x9002, 0x00}});
    EXPECT_EQ(std::vector<int>(64, 0), levels(64));
    EXPECT_EQ(15, cyc_cart.vrc6.step[0]);
}

TEST(Vrc6Sound, HaltFreezesEveryChannelWithItsOutput) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0x9000, 0x7F}, {0x9001, 50}, {0x9002, 0x80}, {0xB000, 42}, {0xB001, 9}, {0xB002, 0x80}});
    levels(1234);
    write_cpu({{0x9003, 1}});
    const cyc_vrc6_audio frozen = cyc_cart.vrc6;
    std::vector<int> s = levels(500);
    EXPECT_EQ(std::vector<int>(500, s[0]), s);
    EXPECT_NE(0, s[0]);
    EXPECT_EQ(0, std::memcmp(&frozen, &cyc_cart.vrc6, sizeof frozen));
    write_cpu({{0xB002, 0x00}});  // disabling still resets the channel
    EXPECT_EQ(0, cyc_cart.vrc6.accumulator);
    EXPECT_EQ(0, cyc_cart.vrc6.step[2]);
}

// --- State hash and dump -------------------------------------------------------

TEST(Vrc6State, SoundIsHashedAndPrintedFirst) {
    ASSERT_TRUE(boot_numbered(vrc6a));
    write_cpu({{0x9003, 0x04}, {0xB000, 0x2A}, {0xB001, 0x34}, {0xB002, 0x81}});
    levels(1);
    std::string text = capture_text(cyc_cart_dump);
    EXPECT_EQ(0u, text.find("cart.vrc6.control 4\n"
                            "cart.vrc6.accumulator 0\n"
                            "cart.vrc6.ch0 00 00 00 timer=0 step=15\n"
                            "cart.vrc6.ch1 00 00 00 timer=0 step=15\n"
                            "cart.vrc6.ch2 2A 34 81 timer=1 step=1\n"
                            "cart.vrc_chr[0] 000\n"));
    const uint64_t before = cyc_cart_hash(0);
    cyc_cart.vrc6.timer[1] = 7;
    EXPECT_NE(before, cyc_cart_hash(0));
}

// --- The tone program -------------------------------------------------------------

struct tone_case {
    int marker;
    double hz;
    int units;  // the largest step in the board's level
};

TEST(Vrc6Tones, EachChannelHasItsPitchAndLevel) {
    const double cpu_hz = 1789772.6666666667;
    const tone_case cases[] = {
        {1, cpu_hz / (16 * 254), 15},
        {3, cpu_hz / (16 * 201), 10},
        {5, cpu_hz / (14 * 301), 31},
    };
    ASSERT_TRUE(boot_bytes(read_file(program("vrc6_tones"))));
    std::map<int, samples> parts = record_by_marker(0x00, 2000000);
    ASSERT_EQ(1u, parts.count(0xFF)) << "the program did not finish";
    for (const tone_case& c : cases) {
        const samples s = middle(parts[c.marker], 0.1, 0.95);
        ASSERT_GT(s.size(), 5000u) << c.marker;
        EXPECT_NEAR(c.hz, fundamental_hz(s), c.hz * 0.002) << c.marker;
        const double step = c.units * 0.00992 * 30000;  // the output stage's scale
        EXPECT_NEAR(step, largest_step(s), step * 0.03) << c.marker;
    }
}

}  // namespace
