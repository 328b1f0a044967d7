// The serial EEPROMs as a game meets them: a two-wire master drives SCL and
// SDA through the board's registers and reads SDA back at $6000 bit 4, one
// CPU cycle per register access. Transactions are short scripts; each case
// checks the acknowledge bits, the bytes read and the memory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cyc/boards/eeprom.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;

// Where a chip's clock line is: $800D bit 5 (with SDA in bit 6 and the read
// enable in bit 7), or, for the Datach cartridge's own chip, bit 3 of the
// CHR register the PPU address selects (register 0 here).
enum class clock_line { ctrl, chr_register };

struct board {
    cart_layout layout;
    int chip;  // which cyc_eeprom record
    clock_line scl;
};

const board lz93d50_24c02 = {{.mapper = 16, .submapper = 5, .nes2 = true, .byte10 = 0x20}, 0,
                             clock_line::ctrl};
const board x24c01 = {{.mapper = 159}, 0, clock_line::ctrl};
const board datach_unit = {{.mapper = 157, .chr = 0, .flags6 = 2}, 0, clock_line::ctrl};
const board datach_cart = {{.mapper = 157, .chr = 0, .flags6 = 2}, 1, clock_line::chr_register};

// One CPU cycle after an access: the clock moves and the board's M2 tick runs.
void cycle() {
    cyc_hw.cycles++;
    cyc_cart_m2_tick();
}

class i2c_master {
public:
    // Both lines start released (the bus idle).
    explicit i2c_master(clock_line scl) : scl_line(scl) { lines(1, 1); }

    void start() {
        lines(scl, 1);
        lines(1, 1);
        lines(1, 0);
        lines(0, 0);
    }
    void stop() {
        lines(0, 0);
        lines(1, 0);
        lines(1, 1);
    }
    // True when the chip pulled SDA low in the acknowledge clock.
    bool send(uint8_t byte) {
        for (int b = 7; b >= 0; b--) {
            uint8_t bit = (byte >> b) & 1;
            lines(0, bit);
            lines(1, bit);
            lines(0, bit);
        }
        return read_bit() == 0;
    }
    uint8_t receive(bool ack) {
        uint8_t byte = 0;
        for (int b = 0; b < 8; b++) byte = uint8_t((byte << 1) | read_bit());
        lines(0, !ack);
        lines(1, !ack);
        lines(0, !ack);
        return byte;
    }
    void wait(uint64_t cycles) {
        for (uint64_t i = 0; i < cycles; i++) cycle();
    }

private:
    // SDA high is the master letting go of the line, with the read enable.
    void lines(uint8_t new_scl, uint8_t new_sda) {
        uint8_t ctrl = new_sda ? 0xC0 : 0x00;
        if (scl_line == clock_line::ctrl) {
            write(0x800D, uint8_t(ctrl | (new_scl ? 0x20 : 0)));
        } else {
            if (new_sda != sda) write(0x800D, ctrl);
            if (new_scl != scl) write(0x8000, new_scl ? 0x08 : 0x00);
        }
        scl = new_scl;
        sda = new_sda;
    }
    uint8_t read_bit() {
        lines(0, 1);
        lines(1, 1);
        uint8_t bit = (cyc_bus_read(0x6000) >> 4) & 1;
        cycle();
        lines(0, 1);
        return bit;
    }
    static void write(uint16_t address, uint8_t value) {
        cyc_bus_write(address, value);
        cycle();
    }

    clock_line scl_line;
    uint8_t scl = 0, sda = 0;  // as last driven (the constructor drives both)
};

struct memory_bytes {
    uint8_t address;
    std::vector<uint8_t> bytes;
};

struct transaction_case {
    const char* name;
    const board& chip;
    std::vector<memory_bytes> before;
    // S start, P stop, two hex digits a byte sent, R a byte read and
    // acknowledged, N a byte read and not acknowledged, W the write time.
    const char* script;
    const char* acks;  // A or N per byte sent
    std::vector<uint8_t> reads;
    std::vector<memory_bytes> after;
    friend void PrintTo(const transaction_case& c, std::ostream* os) { *os << c.name; }
};

const transaction_case transactions[] = {
    {"byte_write", lz93d50_24c02, {}, "S A0 10 5A P W", "AAA", {}, {{0x0F, {0xFF, 0x5A, 0xFF}}}},
    {"random_then_sequential_read", lz93d50_24c02, {{0x20, {1, 2, 3}}}, "S A0 20 S A1 R R N P", "AAA",
     {1, 2, 3}, {}},
    {"current_address_read_wraps_at_the_end", lz93d50_24c02, {{0xFF, {9}}, {0x00, {7}}},
     "S A0 FF S A1 R N P", "AAA", {9, 7}, {}},
    // Six bytes from address 2 land in slots 2, 3, 0, 1, 2, 3 of one page.
    {"page_write_wraps_inside_the_page", lz93d50_24c02, {}, "S A0 02 01 02 03 04 05 06 P W", "AAAAAAAA", {},
     {{0x00, {3, 4, 5, 6, 0xFF}}, {0xFF, {0xFF}}}},
    {"start_before_stop_discards_the_page", lz93d50_24c02, {}, "S A0 08 77 88 S P W", "AAAA", {},
     {{0x08, {0xFF, 0xFF}}}},
    {"other_device_address_is_not_acknowledged", lz93d50_24c02, {{0x05, {0x42}}},
     "S A2 00 P S A0 05 S A1 N P", "NNAAA", {0x42}, {}},
    {"deaf_until_the_page_is_written", lz93d50_24c02, {}, "S A0 00 42 P S A0 P W S A0 P", "AAANA", {},
     {{0x00, {0x42}}}},
    {"24c01_address_in_the_first_byte", x24c01, {}, "S 20 5A 5B P W", "AAA", {}, {{0x10, {0x5A, 0x5B}}}},
    {"24c01_read_wraps_at_128", x24c01, {{0x7F, {1}}, {0x00, {2}}}, "S FF R N P", "A", {1, 2}, {}},
    {"datach_unit_chip", datach_unit, {}, "S A0 10 5A P W S A0 10 S A1 N P", "AAAAAA", {0x5A},
     {{0x10, {0x5A}}}},
    {"datach_cartridge_chip", datach_cart, {{0x33, {0x44}}}, "S 20 5A P W S 67 N P", "AAA", {0x44},
     {{0x10, {0x5A}}}},
};

struct outcome {
    std::string acks;
    std::vector<uint8_t> reads;
};

outcome run_script(i2c_master& m, const char* script) {
    outcome out;
    std::istringstream words(script);
    for (std::string w; words >> w;) {
        if (w == "S") m.start();
        else if (w == "P") m.stop();
        else if (w == "W") m.wait(CYC_EEPROM_WRITE_CYCLES);
        else if (w == "R" || w == "N") out.reads.push_back(m.receive(w == "R"));
        else out.acks += m.send(uint8_t(std::stoul(w, nullptr, 16))) ? 'A' : 'N';
    }
    return out;
}

std::vector<uint8_t> memory_at(const cyc_eeprom& e, const memory_bytes& m) {
    return {e.mem + m.address, e.mem + m.address + m.bytes.size()};
}

class Transaction : public ::testing::TestWithParam<transaction_case> {};

TEST_P(Transaction, AcknowledgesReadsAndMemory) {
    const transaction_case& c = GetParam();
    ASSERT_TRUE(boot_numbered(c.chip.layout));
    cyc_eeprom& e = cyc_cart.eeprom[c.chip.chip];
    for (const memory_bytes& m : c.before) std::copy(m.bytes.begin(), m.bytes.end(), e.mem + m.address);
    i2c_master master(c.chip.scl);
    outcome out = run_script(master, c.script);
    EXPECT_EQ(c.acks, out.acks);
    EXPECT_EQ(c.reads, out.reads);
    for (const memory_bytes& m : c.after) EXPECT_EQ(m.bytes, memory_at(e, m)) << "at " << int(m.address);
    EXPECT_EQ(0, e.sda_low) << "the chip lets go of SDA at the end";
}

INSTANTIATE_TEST_SUITE_P(Eeprom, Transaction, ::testing::ValuesIn(transactions),
                         [](const auto& info) { return std::string(info.param.name); });

// The page reaches the memory exactly the write time after STOP, by the
// board's cycle tick alone.
TEST(Eeprom, PageIsCommittedTheWriteTimeAfterStop) {
    ASSERT_TRUE(boot_numbered(lz93d50_24c02.layout));
    i2c_master master(clock_line::ctrl);
    run_script(master, "S A0 40 11 22");
    master.stop();
    uint64_t stop_cycle = cyc_hw.cycles - 1;  // the cycle of the access that raised SDA
    cyc_eeprom& e = cyc_cart.eeprom[0];
    EXPECT_EQ(stop_cycle + CYC_EEPROM_WRITE_CYCLES, e.write_due);
    master.wait(e.write_due - cyc_hw.cycles - 1);
    EXPECT_EQ(0xFF, e.mem[0x40]) << "one cycle early";
    master.wait(1);
    EXPECT_EQ(0x11, e.mem[0x40]);
    EXPECT_EQ(0x22, e.mem[0x41]);
    EXPECT_EQ(0u, e.write_due);
    EXPECT_EQ(0, e.pending);
}

// Both Datach chips hang on one SDA line: each answers only on its own
// clock, and one's traffic (START and STOP included, which the other sees
// while its clock stays high) leaves the other idle with its memory intact.
TEST(Eeprom, DatachChipsShareTheDataLine) {
    ASSERT_TRUE(boot_numbered(datach_unit.layout));
    i2c_master unit(clock_line::ctrl);
    i2c_master cart(clock_line::chr_register);
    outcome first = run_script(unit, "S A0 00 AB P W");
    outcome second = run_script(cart, "S 00 CD P W S 01 N P");
    outcome third = run_script(unit, "S A0 00 S A1 N P");
    EXPECT_EQ("AAA", first.acks);
    EXPECT_EQ("AAA", second.acks);
    EXPECT_EQ("AAA", third.acks);
    EXPECT_EQ(std::vector<uint8_t>{0xCD}, second.reads);
    EXPECT_EQ(std::vector<uint8_t>{0xAB}, third.reads);
    for (const cyc_eeprom& e : cyc_cart.eeprom) {
        EXPECT_EQ(0, e.state);
        EXPECT_EQ(0xFF, e.mem[1]);
    }
    EXPECT_EQ(0xAB, cyc_cart.eeprom[0].mem[0]);
    EXPECT_EQ(0xCD, cyc_cart.eeprom[1].mem[0]);
}

// A chip of size 0 (mapper 16 without EEPROM) never answers.
TEST(Eeprom, NoChipNeverAnswers) {
    ASSERT_TRUE(boot_numbered({.mapper = 16}));
    ASSERT_EQ(0, cyc_cart.eeprom[0].size);
    i2c_master master(clock_line::ctrl);
    EXPECT_EQ("N", run_script(master, "S A0 P").acks);
}

}  // namespace
