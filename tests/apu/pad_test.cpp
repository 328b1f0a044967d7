// The controller ports: strobe and reload on get steps, the two-step delay
// between a read and its shift, and what the CPU sees at $4016.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cyc/apu/apu.h"
#include "cyc/apu/pad.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "../support/machine_fixture.h"

namespace {

// A script over the APU alone, starting right after its power-on (so the
// first step is a put step): 'S'/'s' write 1/0 to $4016, '.' runs one APU
// step, 'r'/'R' read port 0/1 and note the bit, 'b' sets port 0's buttons
// to `later`.
struct pad_case {
    const char* name;
    uint8_t buttons0;
    uint8_t buttons1;
    uint8_t later;
    const char* script;
    const char* want;
    friend void PrintTo(const pad_case& c, std::ostream* os) { *os << c.name; }
};

class PadScript : public ::testing::TestWithParam<pad_case> {};

TEST_P(PadScript, ReadsTheExpectedBits) {
    const pad_case& c = GetParam();
    cyc_apu_power_on();
    cyc_pad_set_buttons(0, c.buttons0);
    cyc_pad_set_buttons(3, c.buttons1);  // the port number is taken modulo 2
    std::string got;
    for (const char* p = c.script; *p; p++) {
        switch (*p) {
        case 'S': cyc_apu_cpu_write(0x4016, 0x01); break;
        case 's': cyc_apu_cpu_write(0x4016, 0xFE); break;
        case '.': cyc_apu_step(); break;
        case 'r': got += char('0' + cyc_pad_read_bit(0)); break;
        case 'R': got += char('0' + cyc_pad_read_bit(1)); break;
        case 'b': cyc_pad_set_buttons(0, c.later); break;
        }
    }
    EXPECT_EQ(c.want, got) << c.script;
}

const pad_case pad_cases[] = {
    {"nine_reads_give_eight_buttons_then_ones", 0xA5, 0, 0,
     "S..s r..r..r..r..r..r..r..r..r..", "101001011"},
    {"port_one_shifts_on_its_own", 0xFF, 0x01, 0, "S..s R..R..R..R..R..R..R..R..R", "000000011"},
    {"reads_one_step_apart_see_one_bit_and_shift_once", 0xC0, 0, 0, "S..s r.r..r..r", "1110"},
    {"each_read_restarts_the_wait", 0x80, 0, 0, "S..s r.r.r.r..r", "11110"},
    {"held_strobe_keeps_returning_a", 0x80, 0, 0, "S.. r.r..r...r", "1111"},
    {"held_strobe_reloads_only_in_get_steps", 0x80, 0, 0x00, "S..b r.r.r", "110"},
    {"strobe_high_drops_a_pending_shift", 0x80, 0, 0, "S..s r S.s. r", "11"},
    {"buttons_set_while_strobe_low_wait_for_the_next_strobe", 0x80, 0, 0x00,
     "S..s b r.. S..s r", "10"},
    {"no_reload_without_a_get_step_after_the_strobe", 0x80, 0, 0, "S.s r", "0"},
};

INSTANTIATE_TEST_SUITE_P(Pad, PadScript, ::testing::ValuesIn(pad_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The serial bit lands in bit 0; the upper bits are whatever was last on
// the bus (the operand's high byte $40 for an absolute read).
TEST(PadBus, ReadMergesTheBitIntoOpenBus) {
    cyc_test::nrom_image image;
    image.put(0x8000, {0xA9, 0x01, 0x8D, 0x16, 0x40,   // LDA #1; STA $4016
                       0xA9, 0x00, 0x8D, 0x16, 0x40,   // LDA #0; STA $4016
                       0xAD, 0x16, 0x40,               // LDA $4016
                       0xAD, 0x16, 0x40});             // LDA $4016
    cyc_test::boot(image);
    cyc_pad_set_buttons(0, 0x80);
    for (int i = 0; i < 5; i++) cyc_cpu_interp_step();
    EXPECT_EQ(0x41, cyc_cpu.a);
    EXPECT_EQ(0x41, cyc_hw.internal_bus);
    cyc_cpu_interp_step();
    EXPECT_EQ(0x40, cyc_cpu.a);
}
