// The audio unit on its own: record layout and dump, frame counter and its
// IRQ, length counters, sweeps, channel levels, the DMC output unit and the
// $4015 register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/apu/audio.h"
#include "cyc/apu/pad.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"

namespace {

// Drives the audio unit directly through register writes, single steps and pokes into the one
// global record cyc_apu, with no CPU or bus around it. Every test starts from a power-on with the
// output stage cleared and so disabled. In that state channel timers and envelopes stand still,
// while the frame counter and the DMC output unit run, so the sweep, triangle and noise tests call
// cyc_audio_configure first. A register write runs no step by itself, so delayed effects show only
// after steps().
class Apu : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_audio_out = {};
        cyc_apu_power_on();
    }
    // Drops an output stage that a test has enabled, so that it does not stay enabled for the next
    // test.
    void TearDown() override { cyc_audio_out = {}; }
    static void steps(int n) {
        for (int i = 0; i < n; i++) cyc_apu_step();
    }
    static void write(uint16_t address, uint8_t value) { cyc_apu_cpu_write(address, value); }
    // Runs steps until the frame counter reads `value` after a step.
    static void run_counter_to(uint16_t value) {
        // The bound lies above the longest frame of 37282 steps, so a value that is never reached
        // ends in a failure instead of a hang. If the counter already holds the value, no step is
        // taken.
        for (int i = 0; i < 40000 && cyc_apu.counter != value; i++) cyc_apu_step();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(value, cyc_apu.counter);
    }
    // The unit reports all five channel levels at once; `channel` must be 0 to 4.
    static uint8_t level(int channel) {
        uint8_t l[5];
        cyc_apu_channel_levels(l);
        return l[channel];
    }
};

// Sends the dump through a temporary file and reads it back a line at a time. Each string keeps
// its newline, which is why the expected texts end in one.
std::vector<std::string> dump_lines() {
    std::vector<std::string> lines;
    FILE* f = std::tmpfile();
    cyc_apu_dump(f);
    std::rewind(f);
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
    std::fclose(f);
    return lines;
}

}  // namespace

TEST_F(Apu, DumpListsTheTableRowsInTheirOrder) {
    std::vector<std::string> lines = dump_lines();
    ASSERT_EQ(49u, lines.size());
    EXPECT_EQ("apu.put 01\n", lines[0]);
    EXPECT_EQ("apu.reset_delay FF\n", lines[3]);
    // Twenty zero bytes, printed as two hex digits each.
    EXPECT_EQ("apu.len " + std::string(40, '0') + "\n", lines[10]);
    EXPECT_EQ("apu.dmc_rate AC01\n", lines[15]);   // 428, low byte first
    EXPECT_EQ("apu.dmc_timer FE03\n", lines[16]);  // 1022
    EXPECT_EQ("apu.dmc_sample_addr 00C0\n", lines[18]);
    // The DMC rows follow the table, not the record's offsets.
    const char* dmc[] = {"dmc_buffer 00", "dmc_shifter 00", "dmc_have_buffer 00",
                         "dmc_out_silent 01", "dmc_bits 08", "dmc_silent 01"};
    // These six rows take indices 22 to 27 of the dump.
    for (int i = 0; i < 6; i++) EXPECT_EQ("apu." + std::string(dmc[i]) + "\n", lines[22 + i]);
    EXPECT_EQ("apu.buttons 0000\n", lines[48]);
}

TEST_F(Apu, HashCoversTableRowsOnly) {
    // The argument seeds the hash: the same record gives different results for 7 and 8.
    uint64_t h = cyc_apu_hash(7);
    cyc_apu.pulse[0].period = 0x123;  // channel state lies outside the table
    cyc_apu.noise_shift = 0x55;
    EXPECT_EQ(h, cyc_apu_hash(7));
    cyc_apu.buttons[1] = 1;
    EXPECT_NE(h, cyc_apu_hash(7));
    EXPECT_NE(cyc_apu_hash(7), cyc_apu_hash(8));
    size_t size = 0;
    // The pointer is the live record itself, not a copy.
    EXPECT_EQ(static_cast<void*>(&cyc_apu), cyc_apu_state(&size));
    EXPECT_EQ(132u, size);
}

// $4017 restarts the counter (to 1) in the third step after the write's own
// step when written in a put cycle, in the fourth when written in a get cycle.
TEST_F(Apu, FrameCounterRestartFollowsTheWriteParity) {
    // For a put write from counter 100, three steps give 103 and the fourth gives 1. For a get
    // write, four steps give 104 and the fifth gives 1.
    for (int put : {1, 0}) {
        cyc_apu_power_on();
        cyc_apu.put = uint8_t(put);
        cyc_apu.counter = 100;
        write(0x4017, 0x00);
        int restart_step = put ? 4 : 5;
        steps(restart_step - 1);
        EXPECT_EQ(100 + restart_step - 1, cyc_apu.counter) << "put " << put;
        steps(1);
        EXPECT_EQ(1, cyc_apu.counter) << "put " << put;
        // -1 means that no restart is pending, the same value that the power-on dump shows as FF.
        EXPECT_EQ(-1, cyc_apu.reset_delay);
    }
}

TEST_F(Apu, FiveStepWriteClocksLengthInTheNextStep) {
    // The channel has to be enabled first, since a length load on a disabled channel is ignored.
    write(0x4015, 0x01);
    // The length index sits in the upper five bits, so 0x08 >> 3 is 1. The load lands in the step
    // after the write.
    write(0x4003, 0x08);  // length index 1: 254
    steps(1);
    ASSERT_EQ(254, cyc_apu.len[0].count);
    write(0x4017, 0x00);
    steps(1);
    EXPECT_EQ(254, cyc_apu.len[0].count);
    // Bit 7 selects the five-step sequence, and only this form of the write clocks the length
    // counters, taking 254 to 253. The write of 0x00 above leaves the count alone.
    write(0x4017, 0x80);
    steps(1);
    EXPECT_EQ(253, cyc_apu.len[0].count);
}

TEST_F(Apu, FourStepFrameRaisesTheIrqAndAReadClearsItAtTheNextPutStep) {
    write(0x4017, 0x00);
    run_counter_to(29828);
    EXPECT_EQ(1, cyc_apu.frame_irq);
    cyc_apu_update_irq_line();
    EXPECT_EQ(0, cyc_hw.irq_line);  // the output follows one tick-7 later
    cyc_apu_update_irq_line();
    EXPECT_EQ(1, cyc_hw.irq_line);

    run_counter_to(0);          // the flag stays up after the frame's end
    // The read must fall in a get cycle for the two steps below to be first a get step, then a put
    // step. A read only asks for the flag to be cleared, so a second read before the put step
    // still sees it.
    if (cyc_apu.put) steps(1);  // read in a get cycle
    EXPECT_EQ(0x40, cyc_apu_read_status() & 0x40);
    steps(1);                   // the get step keeps the flag
    EXPECT_EQ(0x40, cyc_apu_read_status() & 0x40);
    steps(1);                   // the put step clears it
    EXPECT_EQ(0, cyc_apu_read_status() & 0x40);
    cyc_apu_update_irq_line();
    EXPECT_EQ(0, cyc_hw.irq_line);
}

TEST_F(Apu, InhibitedFrameFlagShowsOnlyForTwoSteps) {
    // Bit 6 inhibits the frame IRQ. The internal flag still rises at counters 29828 and 29829 and
    // falls when the counter wraps to 0, but frame_irq_out stays 0, so the IRQ line never follows.
    write(0x4017, 0x40);
    run_counter_to(29827);
    EXPECT_EQ(0, cyc_apu.frame_irq);
    for (int i = 0; i < 2; i++) {
        steps(1);
        EXPECT_EQ(1, cyc_apu.frame_irq) << "counter " << cyc_apu.counter;
        EXPECT_EQ(0, cyc_apu.frame_irq_out);
    }
    steps(1);
    EXPECT_EQ(0, cyc_apu.counter);
    EXPECT_EQ(0, cyc_apu.frame_irq);
    cyc_apu_update_irq_line();
    EXPECT_EQ(0, cyc_hw.irq_line);
}

TEST_F(Apu, FrameLengthsInBothModes) {
    for (uint8_t mode : {0x40, 0xC0}) {
        cyc_apu_power_on();
        write(0x4017, mode);
        // The $4017 write restarts the counter a few steps later. Counting begins at the first 0
        // after that, so the restart cannot shorten the measured frame.
        run_counter_to(5);  // past the restart
        run_counter_to(0);
        int n = 0;
        // The counter is 0 on entry, so a step has to come before the test. In four-step mode it
        // takes the values 0 to 29829, which makes 29830 steps.
        do {
            cyc_apu_step();
            n++;
        } while (cyc_apu.counter != 0 && n < 40000);
        EXPECT_EQ(mode & 0x80 ? 37282 : 29830, n);
    }
}

// A length load meeting a half-frame clock: ignored when the counter still
// runs, taken when it was 0.
TEST_F(Apu, LengthLoadDuringHalfFrameClock) {
    struct load_case { uint8_t before; uint8_t after; };
    // From 5 the clock wins and the load is dropped, giving 4. From 0 there is nothing to count
    // down, so the load is taken whole and gives 254.
    for (load_case c : {load_case{5, 4}, load_case{0, 254}}) {
        cyc_apu_power_on();
        write(0x4015, 0x01);
        cyc_apu.len[0].count = c.before;
        cyc_apu.counter = 14912;  // the next step clocks a half frame
        write(0x4003, 0x08);
        steps(1);
        EXPECT_EQ(c.after, cyc_apu.len[0].count) << int(c.before);
        // A second step shows that the dropped load does not arrive late and that the taken one is
        // not clocked again.
        steps(1);
        EXPECT_EQ(c.after, cyc_apu.len[0].count) << int(c.before);
    }
}

TEST_F(Apu, DisabledChannelsIgnoreLoadsAndClearOnDisable) {
    write(0x400F, 0x08);
    steps(1);
    EXPECT_EQ(0, cyc_apu.len[3].count);
    write(0x4015, 0x0F);
    for (uint16_t a : {0x4003, 0x4007, 0x400B, 0x400F}) write(a, 0x08);
    steps(1);
    EXPECT_EQ(0x0F, cyc_apu_read_status() & 0x0F);
    // 0x05 keeps pulse 1 and the triangle and clears the counters of pulse 2 and noise. No step
    // runs before the read, so the clearing is immediate.
    write(0x4015, 0x05);
    EXPECT_EQ(0x05, cyc_apu_read_status() & 0x0F);
}

TEST_F(Apu, HaltTakesEffectOneStepLate) {
    write(0x4015, 0x01);
    write(0x4003, 0x08);
    steps(1);
    write(0x4000, 0x20);  // halt
    // Setting `half` by hand requests a half-frame clock in the next step, without running the
    // frame counter to one.
    cyc_apu.half = 1;     // clocked in this step, before the halt is seen
    steps(1);
    EXPECT_EQ(253, cyc_apu.len[0].count);
    cyc_apu.half = 1;
    steps(1);
    EXPECT_EQ(253, cyc_apu.len[0].count);
}

// One row of the level table, with raw values for a pulse channel's first two registers. PrintTo
// makes a failure report show the row's name instead of its bytes.
struct pulse_level_case {
    const char* name;
    uint8_t reg0, reg1;
    uint16_t period;
    uint8_t step;
    uint8_t want;
    friend void PrintTo(const pulse_level_case& c, std::ostream* os) { *os << c.name; }
};

class PulseLevel : public Apu, public ::testing::WithParamInterface<pulse_level_case> {};

// Runs each row on both pulse channels, whose registers lie four apart. A length of 1 keeps the
// length counter from silencing the channel, and the envelope volume of 6 differs from the
// constant volume of 10, so the result shows which one was used.
TEST_P(PulseLevel, Level) {
    const pulse_level_case& c = GetParam();
    for (int i = 0; i < 2; i++) {
        cyc_apu.reg[4 * i] = c.reg0;
        cyc_apu.reg[4 * i + 1] = c.reg1;
        cyc_apu.pulse[i].period = c.period;
        cyc_apu.pulse[i].step = c.step;
        cyc_apu.pulse[i].env.volume = 6;
        cyc_apu.len[i].count = 1;
        EXPECT_EQ(c.want, level(i)) << "pulse " << i + 1;
    }
}

// In 0xDA bit 4 selects the constant volume 10, in 0xCA it is clear and the envelope counts. The
// sweep target is period + (period >> shift) and mutes above 2047: 1024 with shift 0 gives 2048,
// 1023 gives 2046. For 0x600, shift 1 gives 1536 + 768 = 2304 and mutes, while shift 2 gives 1920
// and plays.
const pulse_level_case pulse_levels[] = {
    {"constant_volume", 0xDA, 0x00, 300, 0, 10},
    {"envelope_volume", 0xCA, 0x00, 300, 0, 6},
    {"duty_low_step", 0x1A, 0x00, 300, 0, 0},  // duty 0 is high only at step 1
    {"duty_high_step", 0x1A, 0x00, 300, 1, 10},
    {"period_below_8_is_silent", 0xDA, 0x00, 7, 0, 0},
    {"period_8_plays", 0xDA, 0x00, 8, 0, 10},
    {"sweep_target_overflow_mutes_with_shift_0", 0xDA, 0x00, 1024, 0, 0},
    {"period_1023_with_shift_0_plays", 0xDA, 0x00, 1023, 0, 10},
    {"negate_never_mutes", 0xDA, 0x08, 1024, 0, 10},
    {"overflow_mutes_with_sweep_off", 0xDA, 0x01, 0x600, 0, 0},
    {"no_overflow_with_larger_shift", 0xDA, 0x02, 0x600, 0, 10},
};

// The row names become test name suffixes, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Channels, PulseLevel, ::testing::ValuesIn(pulse_levels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Apu, SilentWithoutLengthOrWhileNoiseBitIsSet) {
    cyc_apu.reg[0] = 0xDA;
    cyc_apu.pulse[0].period = 300;
    EXPECT_EQ(0, level(0));
    cyc_apu.reg[12] = 0x1C;
    cyc_apu.len[3].count = 1;
    // Bit 0 of the shift register gates the noise: 2 has it clear and lets volume 12 through, 3
    // has it set.
    cyc_apu.noise_shift = 2;
    EXPECT_EQ(12, level(3));
    cyc_apu.noise_shift = 3;
    EXPECT_EQ(0, level(3));
}

// Pulse 1 subtracts one more when negating.
TEST_F(Apu, SweepsNegateDifferently) {
    cyc_audio_configure(true, 48000);
    for (int i = 0; i < 2; i++) {
        cyc_apu.pulse[i].period = 0x100;
        write(uint16_t(0x4001 + 4 * i), 0x89);  // enable, divider period 0, negate, shift 1
        cyc_apu.pulse[i].sweep_reload = 0;
    }
    // The five-step write clocks a half frame in the next step, which runs both sweeps. 0x100 >> 1
    // is 0x80, so pulse 2 goes to 0x80 and pulse 1, with one more taken off, to 0x7F.
    write(0x4017, 0x80);
    steps(1);
    EXPECT_EQ(0x7F, cyc_apu.pulse[0].period);
    EXPECT_EQ(0x80, cyc_apu.pulse[1].period);
}

TEST_F(Apu, TriangleWithPeriodBelowTwoHoldsItsOutput) {
    cyc_audio_configure(true, 48000);
    cyc_apu.len[2].count = 10;
    cyc_apu.tri_linear = 10;
    cyc_apu.tri_step = 3;
    cyc_apu.tri_period = 1;
    cyc_apu.tri_output = 9;
    // The sequencer keeps stepping at period 1, but the output stays at 9.
    steps(6);
    EXPECT_NE(3, cyc_apu.tri_step);
    EXPECT_EQ(9, cyc_apu.tri_output);
    cyc_apu.tri_period = 2;
    cyc_apu.tri_step = 17;
    // A timer of 5 does not run out in the next step, so the sequencer stays at 17, whose level is
    // 1.
    cyc_apu.tri_timer = 5;
    steps(1);
    EXPECT_EQ(1, cyc_apu.tri_output);
}

TEST_F(Apu, NoiseSequenceLengthsByMode) {
    cyc_audio_configure(true, 48000);
    for (uint8_t mode : {0x00, 0x80}) {
        // At period 4, any four steps in a row hold exactly one shift, whatever the timer's phase.
        // The long mode passes through all 32767 nonzero 15-bit states; the short one has cycles
        // of 31 or 93, depending on the start value.
        write(0x400E, mode);  // period 4
        cyc_apu.noise_shift = 1;
        int shifts = 0;
        do {
            steps(4);
            shifts++;
        } while (cyc_apu.noise_shift != 1 && shifts < 40000);
        if (mode) EXPECT_TRUE(shifts == 31 || shifts == 93) << shifts;
        else EXPECT_EQ(32767, shifts);
    }
}

struct dmc_level_case { uint8_t shifter, level, want; };

// A 1 bit adds 2 and a 0 bit subtracts 2, but a move that would leave 0 to 127 is skipped whole,
// not clamped: 126 stays 126 and 1 stays 1.
TEST_F(Apu, DmcOutputMovesByTwoWithinRange) {
    for (dmc_level_case c : {dmc_level_case{1, 124, 126}, {1, 126, 126}, {1, 125, 127},
                             {0, 2, 0}, {0, 1, 1}}) {
        cyc_apu_power_on();
        cyc_apu.put = 0;
        cyc_apu.dmc_out_silent = 0;
        // With put at 0, a timer of 2 runs out in the next step; the reload to dmc_rate checked
        // below confirms that the output unit was clocked.
        cyc_apu.dmc_timer = 2;
        cyc_apu.dmc_shifter = c.shifter;
        cyc_apu.dmc_level = c.level;
        steps(1);
        EXPECT_EQ(c.want, cyc_apu.dmc_level) << int(c.shifter) << " " << int(c.level);
        EXPECT_EQ(cyc_apu.dmc_rate, cyc_apu.dmc_timer);
    }
}

TEST_F(Apu, DmcByteBoundaryRequestsAFetchWhileBytesRemain) {
    // The length is value * 16 + 1, here 17.
    write(0x4013, 0x01);  // 17 bytes
    write(0x4015, 0x10);
    EXPECT_EQ(0x10, cyc_apu_read_status() & 0x10);  // from the write on
    EXPECT_EQ(17, cyc_apu.dmc_bytes);
    EXPECT_EQ(0, cyc_apu.dmc_dma);
    // Sets up the last bit of a byte with the timer about to run out. The next step moves the full
    // buffer into the shifter and, as bytes remain, asks for a fetch to refill it.
    cyc_apu.put = 0;
    cyc_apu.dmc_timer = 2;
    cyc_apu.dmc_bits = 1;
    cyc_apu.dmc_have_buffer = 1;
    cyc_apu.dmc_buffer = 0xA5;
    steps(1);
    EXPECT_EQ(0xA5, cyc_apu.dmc_shifter);
    EXPECT_EQ(0, cyc_apu.dmc_out_silent);
    EXPECT_EQ(1, cyc_apu.dmc_dma);
    EXPECT_EQ(1, cyc_apu.dmc_dma_halt);
    EXPECT_EQ(0, cyc_apu.dmc_silent);

    write(0x4015, 0x00);  // disable: bytes end once the delay runs out
    // The status bit drops with the write, while dmc_bytes keeps its 17 until the delayed disable
    // takes effect.
    EXPECT_EQ(0, cyc_apu_read_status() & 0x10);
    steps(4);  // 5 steps: the write met the timer's reload
    EXPECT_EQ(17, cyc_apu.dmc_bytes);
    steps(1);
    EXPECT_EQ(0, cyc_apu.dmc_bytes);
}

struct abort_case { uint8_t put; uint16_t timer; uint8_t armed; };

TEST_F(Apu, EnableJustBeforeAByteBoundaryArmsAnImplicitAbort) {
    // The write's parity decides which timer value counts: 10 in a get cycle, 8 in a put cycle.
    // The crossed pairs arm nothing.
    for (abort_case c : {abort_case{0, 10, 1}, {1, 8, 1}, {0, 8, 0}, {1, 10, 0}}) {
        cyc_apu_power_on();
        cyc_apu.put = c.put;
        cyc_apu.dmc_timer = c.timer;
        write(0x4015, 0x10);
        EXPECT_EQ(c.armed, cyc_apu.implicit_abort_armed) << int(c.put) << " " << c.timer;
    }
}

TEST_F(Apu, StatusReadTakesBitFiveFromTheInternalBus) {
    cyc_apu.dmc_irq = 1;
    cyc_apu.frame_irq = 1;
    cyc_apu.len[1].count = 3;
    cyc_hw.internal_bus = 0xFF;
    // 0xE2 is the DMC IRQ 0x80, the frame IRQ 0x40, the bus bit 0x20 and pulse 2's length 0x02.
    // With the bus at 0 only bit 5 goes, giving 0xC2; the frame flag is still there because no
    // step has run since the first read.
    EXPECT_EQ(0xE2, cyc_apu_read_status());
    EXPECT_EQ(0xE2, cyc_hw.internal_bus);
    EXPECT_EQ(1, cyc_apu.frame_irq_clear);
    cyc_hw.internal_bus = 0x00;
    EXPECT_EQ(0xC2, cyc_apu_read_status());
}

TEST_F(Apu, IrqLineJoinsDmcFrameAndCartridge) {
    struct irq_case { uint8_t dmc, frame_out, cart, want; };
    cyc_board_active = cyc_board_ops{};  // a board without an IRQ output of its own
    // Each source is raised alone, so a source missing from the line cannot hide behind another.
    for (irq_case c : {irq_case{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}) {
        cyc_apu.dmc_irq = c.dmc;
        cyc_apu.frame_irq_out = c.frame_out;
        cyc_cart.irq_out = c.cart;
        cyc_apu_update_irq_line();
        EXPECT_EQ(c.want, cyc_hw.irq_line) << int(c.dmc) << int(c.frame_out) << int(c.cart);
    }
    // The cartridge's flag is not part of the APU record, so the test lowers it itself.
    cyc_cart.irq_out = 0;
    cyc_apu.dmc_irq = 1;
    write(0x4010, 0x00);  // clearing the IRQ enable drops the DMC flag
    EXPECT_EQ(0, cyc_apu.dmc_irq);
}

// The short path of quiet steps against full steps only: the same writes and
// reads at the same steps leave the same record after every step.
TEST_F(Apu, QuietStepsMatchFullSteps) {
    struct event { int step; uint16_t address; int value; };  // value -1: a read
    // Entries must stay in ascending step order: the replay waits at the next entry until its step
    // comes, so one out of order would block all those after it.
    const event script[] = {
        {3, 0x4017, 0x00},     {10, 0x4013, 0x02},    {11, 0x4010, 0x0F},    {12, 0x4015, 0x1F},
        {20, 0x4003, 0x08},    {21, 0x400B, 0x18},    {22, 0x400F, 0x08},    {900, 0x4015, -1},
        {901, 0x4015, -1},     {1500, 0x4016, -1},    {1501, 0x4016, 0x01},  {1503, 0x4016, 0x00},
        {1504, 0x4017, -1},    {29850, 0x4015, -1},   {29851, 0x4015, -1},   {30000, 0x4010, 0x00},
        {61000, 0x4017, 0x80}, {61003, 0x4015, 0x10}, {99000, 0x4017, 0x40}, {99001, 0x4003, 0x08},
    };
    constexpr int step_count = 130000;
    auto run = [&](bool full) {
        std::vector<uint8_t> records;
        cyc_apu_power_on();
        size_t next = 0;
        for (int step = 0; step < step_count; step++) {
            for (; next < std::size(script) && script[next].step == step; next++) {
                const event& e = script[next];
                if (e.value >= 0) write(e.address, uint8_t(e.value));
                else if (e.address == 0x4015) cyc_apu_read_status();
                else cyc_pad_read_bit(e.address & 1);
            }
            // Waking before every step cancels the quiet stretch, so this run takes the full path
            // each time.
            if (full) cyc_apu_wake();
            cyc_apu_step();
            cyc_apu_update_irq_line();
            cyc_apu.dmc_dma = 0;  // no bus here: a fetch request lapses
            const auto* raw = reinterpret_cast<const uint8_t*>(&cyc_apu);
            // Keeping the whole record after each step lets the comparison below stop at the first
            // step where the two runs part.
            records.insert(records.end(), raw, raw + sizeof cyc_apu);
        }
        return records;
    };
    std::vector<uint8_t> quiet = run(false), full = run(true);
    for (int step = 0; step < step_count; step++) {
        size_t at = size_t(step) * sizeof cyc_apu;
        ASSERT_TRUE(std::equal(full.begin() + at, full.begin() + at + sizeof cyc_apu, quiet.begin() + at))
            << "step " << step;
    }
}

// Quiet steps counted in one go (a run of plain bus cycles) leave what the
// same steps one by one leave, from either parity.
TEST_F(Apu, QuietStepsInOneGoMatchStepsOneByOne) {
    for (uint32_t n = 1; n <= 5; n++) {
        for (int parity = 0; parity < 2; parity++) {
            cyc_apu_power_on();
            steps(1 + parity);  // the first, full, step counts the quiet ones to come
            // At least n quiet steps must be left, or the single call would skip over a step that
            // has to run in full.
            ASSERT_GE(cyc_apu_quiet, n);
            const cyc_apu_t start = cyc_apu;
            // The count of quiet steps lives outside the record, so it is saved and restored along
            // with it; otherwise the second pass would not start from the same state.
            const uint32_t quiet = cyc_apu_quiet;
            steps(int(n));
            const cyc_apu_t one_by_one = cyc_apu;
            const uint32_t left = cyc_apu_quiet;
            cyc_apu = start;
            cyc_apu_quiet = quiet;
            cyc_apu_quiet_steps(n);
            EXPECT_EQ(0, std::memcmp(&one_by_one, &cyc_apu, sizeof cyc_apu)) << n << " steps from parity " << parity;
            EXPECT_EQ(left, cyc_apu_quiet);
        }
    }
}
