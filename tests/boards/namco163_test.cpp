// Namco 163, 175 and 340: windows after register writes, CIRAM in pattern
// space and nametables from CHR ROM, the internal-RAM port, the 15-bit IRQ,
// work-RAM protection and enable, the wavetable channels, the mix level by
// submapper, the state hash, and a program whose tone is measured from the
// audio samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cyc/apu/audio.h"
#include "cyc/cart/cart.h"
#include "../support/audio_capture.h"
#include "../support/board_case.h"
#include "../support/testroms.h"

namespace {

using namespace cyc_test;

// Boots numbered cartridges on the emulated board, drives it through CPU writes and clocked
// cycles, and compares the resulting state in the global cyc_cart with hand-worked values. The
// table at the top feeds one parameterised test of bank windows. The later tests poke single
// features and often look straight into cyc_cart, whose exram holds both the wave samples and the
// channel registers. State carries over between steps inside a test, so the order of writes
// matters there, and a new boot_numbered call starts from a fresh board.
const cart_layout n163 = {.mapper = 19, .prg = 128 * KB, .chr = 128 * KB};
// In an NES 2.0 header, a byte 10 of 7 means 64 << 7 = 8 KB of work RAM, which the enable test
// needs.
const cart_layout n175 = {.mapper = 210, .submapper = 1, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB,
                        .byte10 = 7};
const cart_layout n340 = {.mapper = 210, .submapper = 2, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB};
// Two 4 KB page numbers stand for each 8 KB bank: three windows start at bank 0 and the last is
// fixed to bank 15, pages 30 and 31.
const pages power_prg = {0, 1, 0, 1, 0, 1, 30, 31};

// Each row lists the writes, then the expected PRG pages, the CHR pages and, in some rows, the
// mirroring. PRG value 0xC5 keeps six bits, 5, and so shows pages 10 and 11; CHR value 0xE1 is
// 225, which modulo 128 pages gives 97.
const window_case cases[] = {
    {"n163_power", n163, {}, power_prg, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"n163_banks", n163,
     {{0x8000, 1}, {0x8800, 2}, {0x9000, 3}, {0x9800, 4}, {0xA000, 5}, {0xA800, 6}, {0xB000, 7}, {0xB800, 8},
      {0xE000, 5}, {0xE800, 6}, {0xF000, 7}},
     {10, 11, 12, 13, 14, 15, 30, 31}, {1, 2, 3, 4, 5, 6, 7, 8}},
    // Bits 6-7 of the PRG registers are not bank bits; registers repeat over each 2 KB.
    {"n163_prg_six_bits", n163, {{0xE7FF, 0xC5}, {0xF123, 0x43}}, {10, 11, 0, 1, 6, 7, 30, 31},
     {0, 0, 0, 0, 0, 0, 0, 0}},
    // CIRAM is forbidden in both halves: $E0 and $E1 are CHR pages (modulo 128).
    {"n163_high_values_forbidden", n163, {{0xE800, 0xC0}, {0x8000, 0xE0}, {0xA800, 0xE1}}, power_prg,
     {96, 0, 0, 0, 0, 97, 0, 0}},
    // $C000 is the work-RAM enable and $F800 nothing on the 175.
    {"n175_banks", n175, {{0x8000, 3}, {0xC000, 9}, {0xE000, 2}, {0xF800, 0x45}},
     {4, 5, 0, 1, 0, 1, 30, 31}, {3, 0, 0, 0, 0, 0, 0, 0}, HORIZONTAL},
    {"n175_no_ciram_values", n175, {{0x8000, 0xE1}}, power_prg, {97, 0, 0, 0, 0, 0, 0, 0}},
    {"n340_one_screen_low", n340, {{0xE000, 0x01}}, {2, 3, 0, 1, 0, 1, 30, 31}, {0, 0, 0, 0, 0, 0, 0, 0},
     ONE_LOW},
    {"n340_vertical", n340, {{0xE000, 0x40}}, power_prg, {0, 0, 0, 0, 0, 0, 0, 0}, VERTICAL},
    {"n340_one_screen_high", n340, {{0xE000, 0x80}}, power_prg, {0, 0, 0, 0, 0, 0, 0, 0}, ONE_HIGH},
    {"n340_horizontal", {.mapper = 210, .submapper = 2, .nes2 = true, .prg = 128 * KB, .chr = 128 * KB,
                         .flags6 = 1},
     {{0xE000, 0xC0}}, power_prg, {0, 0, 0, 0, 0, 0, 0, 0}, HORIZONTAL},
};

class Namco : public ::testing::TestWithParam<window_case> {};

TEST_P(Namco, WindowsAfterWrites) { expect_windows(GetParam()); }

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Boards, Namco, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Namco163, HighChrValuesPutCiramPagesIntoPatternSpace) {
    ASSERT_TRUE(boot_numbered(n163));
    // Values from $E0 up select CIRAM by their lowest bit: window 0 gets page 0 and window 5 gets
    // page 1 at offset 0x400. Bits 0 and 5 make the 0x21 mask.
    write_cpu({{0x8000, 0xE0}, {0xA800, 0xE1}});
    EXPECT_EQ(0x21, cyc_cart.ciram_windows);
    EXPECT_EQ(0x000u, cyc_cart.chr_off[0]);
    EXPECT_EQ(0x400u, cyc_cart.chr_off[5]);
    EXPECT_EQ(1, cyc_cart.chr_writable[5]);
    EXPECT_EQ(0, cyc_cart.chr_writable[4]);
    write_cpu({{0xE800, 0x80}});  // forbids CIRAM in the high half only
    EXPECT_EQ(0x01, cyc_cart.ciram_windows);
    // The register still holds 0xE1; only its meaning changes, from CIRAM page 1 to CHR page 97,
    // and the window becomes read-only again.
    EXPECT_EQ(97u * KB, cyc_cart.chr_off[5]);
    EXPECT_EQ(0, cyc_cart.chr_writable[5]);
}

TEST(Namco163, NametablesComeFromChrRomOrCiram) {
    ASSERT_TRUE(boot_numbered(n163));
    // The four registers serve nametables 0 to 3: CHR page 5, CIRAM page 1, CIRAM page 0, and 0x85
    // = 133, which modulo 128 is page 5 again.
    write_cpu({{0xC000, 5}, {0xC800, 0xE1}, {0xD000, 0xE0}, {0xD800, 0x85}});
    uint8_t v = 0x77;
    EXPECT_TRUE(cyc_cart_nt_read(0x2155, 1, &v));
    EXPECT_EQ(5, v);
    v = 0x77;
    EXPECT_TRUE(cyc_cart_nt_read(0x2155, 0, &v)) << "swallowed without the read strobe";
    EXPECT_EQ(0x77, v);
    EXPECT_TRUE(cyc_cart_nt_write(0x2155, 9)) << "CHR ROM takes no writes";
    EXPECT_EQ(5, cyc_cart.chr[5 * KB + 0x155]);
    EXPECT_TRUE(cyc_cart_nt_read(0x3D55, 1, &v));  // nametable 3, $85 modulo 128 pages
    EXPECT_EQ(5, v);
    // A false result leaves the access to CIRAM, and cyc_cart_ciram_a10 then picks the page.
    EXPECT_FALSE(cyc_cart_nt_read(0x2555, 1, &v));
    EXPECT_FALSE(cyc_cart_nt_write(0x2555, 9));
    EXPECT_EQ(0x400, cyc_cart_ciram_a10(0x2555));
    EXPECT_EQ(0x000, cyc_cart_ciram_a10(0x2955));
}

// Reads through the CPU bus and fails the test if the board does not claim the address. The
// failure is not fatal, so the caller still gets a value.
uint8_t read_port(uint16_t address) {
    uint8_t v = 0;
    EXPECT_TRUE(cyc_cart_cpu_read(address, &v)) << std::hex << address;
    return v;
}

TEST(Namco163, InternalRamPortAutoIncrementWrapsFrom127To0) {
    ASSERT_TRUE(boot_numbered(n163));
    // Bit 7 turns on auto-increment and the low seven bits set the address, so the three writes
    // land at 126, 127 and 0 and leave the address at 1. $4FFF reaches the same port as $4800.
    write_cpu({{0xF800, 0x80 | 126}, {0x4800, 1}, {0x4FFF, 2}, {0x4800, 3}});
    EXPECT_EQ(1, cyc_cart.exram[126]);
    EXPECT_EQ(2, cyc_cart.exram[127]);
    EXPECT_EQ(3, cyc_cart.exram[0]);
    EXPECT_EQ(1, cyc_cart.n163.ram_addr);
    // Reads advance the address too: the first returns byte 127 and the second byte 0.
    write_cpu({{0xF800, 0x80 | 127}});
    EXPECT_EQ(2, read_port(0x4800));
    EXPECT_EQ(3, read_port(0x4800));
    write_cpu({{0xF800, 126}, {0x4800, 9}, {0x4800, 8}});  // no auto-increment
    EXPECT_EQ(8, cyc_cart.exram[126]);
    EXPECT_EQ(8, read_port(0x4800));
    EXPECT_EQ(2, cyc_cart.exram[127]);
}

TEST(Namco163, IrqCounterCountsUpToFFFFAndStops) {
    ASSERT_TRUE(boot_numbered(n163));
    // The high byte's bit 15 enables counting and the other 15 bits are the count, so 0x7FFE needs
    // one more cycle to reach 0x7FFF.
    write_cpu({{0x5000, 0xFE}, {0x5800, 0xFF}});
    EXPECT_EQ(1, cycles_to_irq(10));
    board_cycles(5);
    EXPECT_EQ(0xFFFF, cyc_cart.n163.irq_counter);
    EXPECT_EQ(0xFF, read_port(0x5FFF));
    write_cpu({{0x5000, 0x00}});
    EXPECT_FALSE(cyc_cart_irq_out()) << "a counter write acknowledges";
    EXPECT_EQ(0x00, read_port(0x5000));

    write_cpu({{0x5800, 0x7F}, {0x5000, 0xFE}});  // bit 15 clear: stopped
    // One more than the limit is the result when no IRQ arrives.
    EXPECT_EQ(101, cycles_to_irq(100));
    EXPECT_EQ(0x7FFE, cyc_cart.n163.irq_counter);

    // The low byte goes in while the counter is still stopped; the high byte then starts it from
    // 0, leaving 0x7FFF cycles to the top.
    write_cpu({{0x5000, 0x00}, {0x5800, 0x80}});  // the full 15 bits
    EXPECT_EQ(0x7FFF, cycles_to_irq(0x8000));
}

struct protect_case {
    uint8_t f800;
    uint16_t address;
    bool lands;
};

TEST(Namco163, WorkRamWritesFollowTheProtectBits) {
    // Writes land only when the upper four bits are 0100. Bits 0 to 3 then each protect one 2 KB
    // block from $6000 up, so 0x4E blocks three blocks but leaves $6000 open.
    const protect_case cases[] = {
        {0x40, 0x6000, true},  {0x41, 0x6000, false}, {0x41, 0x6800, true},  {0x42, 0x6FFF, false},
        {0x44, 0x7000, false}, {0x47, 0x7800, true},  {0x48, 0x7FFF, false}, {0x4E, 0x6000, true},
        {0x50, 0x6000, false}, {0xC0, 0x6000, false}, {0x00, 0x6000, false},
    };
    for (const protect_case& p : cases) {
        // Booting again for every row clears the RAM, so a blocked write reads back as 0 and not
        // as an earlier row's 0x5A.
        ASSERT_TRUE(boot_numbered({.mapper = 19, .prg = 128 * KB, .chr = 128 * KB, .byte8 = 1}));
        write_cpu({{0xF800, p.f800}, {p.address, 0x5A}});
        EXPECT_EQ(p.lands ? 0x5A : 0x00, read_port(p.address)) << std::hex << int(p.f800) << " " << p.address;
    }
}

TEST(Namco175, WorkRamFollowsTheEnableOnTheNamco175Only) {
    ASSERT_TRUE(boot_numbered(n175));
    uint8_t v = 0x33;
    write_cpu({{0x6000, 5}});
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
    write_cpu({{0xC7FF, 1}, {0x6000, 5}});
    EXPECT_EQ(5, read_port(0x6000));
    write_cpu({{0xC000, 0}});
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));

    ASSERT_TRUE(boot_numbered(n340));
    write_cpu({{0xC000, 1}});
    EXPECT_EQ(0, cyc_cart.n163.ram_enable);
}

// --- Wavetable sound ----------------------------------------------------------

uint32_t channel_phase(int channel) {
    // Channel registers fill eight bytes each from 0x40, channel 7 ending at 0x7F. The 24-bit
    // phase sits in odd bytes 1, 3 and 5, between the frequency bytes.
    const uint8_t* r = cyc_cart.exram + 0x40 + 8 * channel;
    return r[1] | r[3] << 8 | uint32_t(r[5]) << 16;
}

// Writes the 18-bit frequency, wave length, start and volume but leaves the phase alone, so a
// running channel carries on from where it was. The length is 4 x (64 - code) samples: code 63
// gives 4, code 0 gives 256.
void set_channel(int channel, uint32_t frequency, uint8_t length_code, uint8_t wave_start, uint8_t volume) {
    uint8_t* r = cyc_cart.exram + 0x40 + 8 * channel;
    r[0] = uint8_t(frequency);
    r[2] = uint8_t(frequency >> 8);
    r[4] = uint8_t(length_code << 2 | ((frequency >> 16) & 3));
    r[6] = wave_start;
    // For channel 7 this byte is 0x7F, whose upper bits hold the active channel count, so they
    // must survive a volume change.
    r[7] = uint8_t((r[7] & 0xF0) | volume);
}

TEST(Namco163Sound, ActiveChannelsAreUpdatedInTurnOneEvery15Cycles) {
    ASSERT_TRUE(boot_numbered(n163));
    // With a frequency of 1 the phase simply counts a channel's updates.
    for (int ch = 0; ch < 8; ch++) set_channel(ch, 1, 0, 0, 0);
    cyc_cart.exram[0x7F] = 0x70;  // eight channels
    board_cycles(120);
    for (int ch = 0; ch < 8; ch++) EXPECT_EQ(1u, channel_phase(ch)) << "channel " << ch;
    // A round runs from channel 7 down to 0, so channel 0 gets its second update only on cycle
    // 240.
    board_cycles(119);
    EXPECT_EQ(1u, channel_phase(0));
    board_cycles(1);
    EXPECT_EQ(2u, channel_phase(0));

    cyc_cart.exram[0x7F] = 0x10;  // two channels: 7 and 6, each every 30 cycles
    board_cycles(120);
    EXPECT_EQ(6u, channel_phase(7));
    EXPECT_EQ(6u, channel_phase(6));
    EXPECT_EQ(2u, channel_phase(5));
}

TEST(Namco163Sound, PhaseWrapsAtTheWaveLengthAndPicksItsNibble) {
    ASSERT_TRUE(boot_numbered(n163));
    cyc_cart.exram[0] = 0x21;  // samples 1, 2, 3, 4 (low nibble first)
    cyc_cart.exram[1] = 0x43;
    set_channel(7, 0x20000, 63, 0, 15);  // 4 samples long, 2 samples a step
    // The phase's bits from 16 up index the samples: 0x20000 picks sample 2, value 3. Levels are
    // centred on 8, so the output is (3 - 8) x 15 = -75.
    board_cycles(15);
    EXPECT_EQ(0x20000u, channel_phase(7));
    EXPECT_EQ((3 - 8) * 15, cyc_cart.n163.output);
    board_cycles(15);
    EXPECT_EQ(0u, channel_phase(7));
    EXPECT_EQ((1 - 8) * 15, cyc_cart.n163.output);
    // The phase goes from 0 to 0x20000 again, but index 2 plus start 1 now reads the fourth
    // sample.
    set_channel(7, 0x20000, 63, 1, 2);  // the wave starts one sample later
    board_cycles(15);
    EXPECT_EQ((4 - 8) * 2, cyc_cart.n163.output);

    write_cpu({{0xE000, 0x40}});  // sound disabled: no updates, no level
    board_cycles(150);
    EXPECT_EQ(0x20000u, channel_phase(7));
    EXPECT_EQ(0.0, cyc_cart_audio_level());
}

// The loader takes submappers up to 5; any other is silent.
TEST(Namco163Sound, MixLevelBySubmapper) {
    const double db_of_submapper[] = {12, 12, -1, 12, 16.5, 18.75, -1, -1};  // -1: silent
    for (int sub = 0; sub < 8; sub++) {
        ASSERT_TRUE(boot_numbered({.mapper = 19, .submapper = uint8_t(sub < 6 ? sub : 0), .nes2 = true,
                                   .prg = 128 * KB, .chr = 128 * KB}));
        // Submappers 6 and 7 boot as 0 and are set here, past the loader's limit.
        cyc_cart.submapper = uint8_t(sub);
        cyc_cart.n163.output = -100;
        double db = db_of_submapper[sub];
        // Full scale is 15 x 15 = 225 steps. At 12 dB the gain is about 3.98, so an output of -100
        // gives about -0.263.
        double want = db < 0 ? 0.0 : -100 * std::pow(10.0, db / 20) * 0.1488 / 225;
        EXPECT_NEAR(want, cyc_cart_audio_level(), 1e-12) << "submapper " << sub;
    }
}

// The program's square wave swings between samples 15 and 0 at volume 15:
// (15 - 8) x 15 and (0 - 8) x 15, 225 steps of 0.1488 / 225 at 12 dB,
// scaled by 30000 at the output.
TEST(Namco163Sound, ProgramPlaysItsToneAtPitchAndLevel) {
    // A lone channel adds 7735 to its phase every 15 cycles, and a period is 1 << 21, or 32
    // samples of 0x10000. That is about 440 Hz at a 1.79 MHz clock.
    const double hz = CYC_CPU_HZ / 15 * 7735 / (1 << 21);
    const double step = std::pow(10.0, 12.0 / 20) * 0.1488 * 30000;
    for (uint8_t mode : {0, 1}) {
        std::vector<uint8_t> image = read_file(program("n163_wave"));
        ASSERT_GT(image.size(), 16u + 0x6000);
        // Skips the 16-byte iNES header to patch the mode byte in PRG ROM, so one program image
        // serves both runs.
        image[16 + 0x6000] = mode;
        std::vector<int16_t> s = record_audio(image, 2, 0.3, 0.05);
        ASSERT_GT(s.size(), 10000u);
        // In mode 1 the eight channels flip one after another over 120 cycles.
        std::vector<size_t> edges = rising_edges(s, int(0.6 * step), 5, 20);
        EXPECT_NEAR(hz, edge_rate_hz(edges), 0.5) << "mode " << int(mode);
        EXPECT_NEAR(step, largest_rise(s, 5), step * 0.03) << "mode " << int(mode);
        EXPECT_NEAR(step, largest_fall(s, 5), step * 0.03) << "mode " << int(mode);
    }
}

// --- State hash -----------------------------------------------------------------

// After the common fields: the sixteen registers, enable, port address,
// auto-increment, sound cycle, channel, a zero byte, the counter and the
// output (low byte first), then ciram_windows.
TEST(Namco163, HashFoldsTheBlockInRecordOrder) {
    for (const cart_layout& layout : {n163, n175}) {
        ASSERT_TRUE(boot_numbered(layout));
        // With the board fields zeroed, one nonzero byte shows its place in the hash by the number
        // of zero bytes after it.
        clear_board_fields();
        EXPECT_EQ(hash_of_one_followed_by(0), hash_with(cyc_cart.ciram_windows, 1));
        // 0x0100 sets the high byte, which comes second, so only ciram_windows follows it. The
        // counter's 0x0001 sets its low byte, followed by its high byte, two output bytes and
        // ciram_windows: four.
        EXPECT_EQ(hash_of_one_followed_by(1), hash_with(cyc_cart.n163.output, 0x0100));
        EXPECT_EQ(hash_of_one_followed_by(4), hash_with(cyc_cart.n163.irq_counter, 0x0001));
        EXPECT_EQ(hash_of_one_followed_by(6), hash_with(cyc_cart.n163.channel, 1));
        EXPECT_EQ(hash_of_one_followed_by(11), hash_with(cyc_cart.n163.regs[15], 1));
    }
}

}  // namespace
