// Konami VRC7: where each write lands by submapper, the sound register
// filter, the sound reset bit, the rate at which samples are drawn, the
// core's snapshots and its restart after a save-state load, the board's hash
// and dump, and the tone program's notes measured from the audio samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cyc/boards/opll.h"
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

// Drives the board with CPU writes and single M2 ticks, then compares two global objects with what
// is expected: the board record cyc_cart and the sound core behind cyc_vrc7_opll. The record keeps
// its own copy of the sound registers and the last output, while the core holds the running
// synthesis state, so several tests check both. Each test boots first, which replaces whatever the
// previous one left. The last test runs a whole program and judges only the recorded audio.
const cart_layout vrc7 = {.mapper = 85, .prg = 256 * KB, .chr = 256 * KB};

// The submapper field exists only in NES 2.0 headers, hence nes2.
cart_layout vrc7_sub(uint8_t submapper) {
    return {.mapper = 85, .submapper = submapper, .nes2 = true, .prg = 256 * KB, .chr = 256 * KB, .byte10 = 7};
}

// The global cycle count moves before the board sees the cycle, so the board's tick runs with the
// new count.
void tick(int n) {
    for (int i = 0; i < n; i++) {
        cyc_hw.cycles++;
        cyc_cart_m2_tick();
    }
}

// The register number stays latched in vrc7.address between the two writes. These addresses reach
// the sound port on submappers 0 and 2; submapper 1 has its port at $9008 and $9028.
void write_sound(uint8_t reg, uint8_t value) { write_cpu({{0x9010, reg}, {0x9030, value}}); }

// Channel 0 on the user patch of the tone program, keyed on at 440 Hz.
void play_note() {
    const uint8_t patch[8] = {0x21, 0x21, 0x20, 0x00, 0xF0, 0xF0, 0x0A, 0x0A};
    for (uint8_t r = 0; r < 8; r++) write_sound(r, patch[r]);
    write_sound(0x30, 0x00);
    write_sound(0x10, 0x22);
    // $19 holds the key-on bit, block 4 and bit 8 of the F-number. With $22 from register $10 that
    // makes $122 = 290, the first entry of fnums. It goes last so that the note starts with its
    // patch, volume and pitch in place.
    write_sound(0x20, 0x19);
}

// The board state, from `shift` to the end of the record.
std::vector<uint8_t> board_state() {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&cyc_cart);
    // These are raw bytes, padding included, so a comparison also notices a change in a field the
    // test never names. Fields declared before `shift` are left out.
    return {base + offsetof(cyc_cart_t, shift), base + sizeof cyc_cart};
}

constexpr int NONE = -1;
// Turns an offset in the record into an index into board_state(). It holds only for fields at or
// after `shift`; an earlier one would give a wrong index.
constexpr int field(size_t offset) { return int(offset - offsetof(cyc_cart_t, shift)); }
constexpr int REG0 = field(offsetof(cyc_cart_t, reg)), REG1 = REG0 + 1, REG2 = REG0 + 2;
// Each CHR register takes two bytes, so register n is at CHR + 2 * n. The tests expect the written
// value in the first of the two, as on a little-endian host.
constexpr int CHR = field(offsetof(cyc_cart_t, vrc_chr));
constexpr int ADDRESS = field(offsetof(cyc_cart_t, vrc7.address));
// The data port writes to the register that vrc7.address selects. That is 0 after a boot, so a
// lone data write lands in regs[0].
constexpr int DATA0 = field(offsetof(cyc_cart_t, vrc7.regs));
constexpr int CTRL = field(offsetof(cyc_cart_t, ctrl));
constexpr int LATCH = field(offsetof(cyc_cart_t, irq_latch));

struct select_case {
    uint8_t submapper;
    uint16_t address;
    int lands;  // the one board-state byte that takes the value, or NONE
};

TEST(Vrc7Select, EachWriteLandsInOneRegister) {
    // Submapper 0 accepts A3 or A4 as the register line, submapper 1 only A3 and submapper 2 only
    // A4. A5 marks the sound data port: $9028 is A5 with A3 and $9030 is A5 with A4. A5 anywhere
    // else, or without the accepted line, makes the write land nowhere, as at $8020 and $9020.
    const select_case cases[] = {
        {0, 0x8000, REG0},    {0, 0x8008, REG1},    {0, 0x8010, REG1},    {0, 0x8018, REG1},
        {0, 0x9000, REG2},    {0, 0x9008, ADDRESS}, {0, 0x9010, ADDRESS}, {0, 0x9028, DATA0},
        {0, 0x9030, DATA0},   {0, 0x9020, NONE},    {0, 0x8020, NONE},    {0, 0xA028, NONE},
        {0, 0xA000, CHR},     {0, 0xA008, CHR + 2}, {0, 0xB000, CHR + 4}, {0, 0xB010, CHR + 6},
        {0, 0xC000, CHR + 8}, {0, 0xC008, CHR + 10}, {0, 0xD000, CHR + 12}, {0, 0xD018, CHR + 14},
        {0, 0xE000, CTRL},    {0, 0xE008, LATCH},   {0, 0xE030, NONE},
        {1, 0x8008, REG1},    {1, 0x8010, REG0},    {1, 0x9010, REG2},    {1, 0x9008, ADDRESS},
        {1, 0x9028, DATA0},   {1, 0x9030, NONE},    {1, 0xE010, CTRL},
        {2, 0x8008, REG0},    {2, 0x8010, REG1},    {2, 0x9008, REG2},    {2, 0x9010, ADDRESS},
        {2, 0x9030, DATA0},   {2, 0x9028, NONE},    {2, 0xE010, LATCH},
    };
    for (const select_case& c : cases) {
        cart_layout small = c.submapper ? vrc7_sub(c.submapper) : vrc7;
        // 32 KB is only four 8 KB PRG banks, yet $2A is expected back unchanged: registers keep
        // the raw value and wrapping belongs to the windows.
        small.prg = 32 * KB;
        small.chr = 8 * KB;
        ASSERT_TRUE(boot_numbered(small));
        std::vector<uint8_t> want = board_state();
        // The expectation is the state before the write with one byte replaced, so a write that
        // also reaches a second register fails.
        if (c.lands != NONE) want[c.lands] = 0x2A;
        write_cpu({{c.address, 0x2A}});
        EXPECT_EQ(want, board_state()) << "submapper " << int(c.submapper) << " $" << std::hex << c.address;
    }
}

TEST(Vrc7Windows, BanksMirroringAndWorkRam) {
    ASSERT_TRUE(boot_numbered(vrc7));
    // Pages are 4 KB, so 8 KB bank n shows as pages 2n and 2n + 1. The last window is fixed to
    // bank 31, pages 62 and 63.
    EXPECT_EQ((pages{0, 1, 2, 3, 4, 5, 62, 63}), prg_seen());
    EXPECT_EQ(1, cyc_cart.mirroring);
    write_cpu({{0x8000, 0x45}, {0x8010, 9}, {0x9000, 0x3F}, {0xA008, 0x81}, {0xD010, 0x7F}, {0xE000, 0x83}});
    // The image has 32 banks, so $45 wraps to 5 and $3F to 31, giving pages 10, 11 and 62, 63.
    EXPECT_EQ((pages{10, 11, 18, 19, 62, 63, 62, 63}), prg_seen());
    EXPECT_EQ((pages{0, 0x81, 0, 0, 0, 0, 0, 0x7F}), chr_seen());
    EXPECT_EQ(3, cyc_cart.mirroring);
    write_cpu({{0x6000, 0x5A}});
    uint8_t v = 0;
    EXPECT_TRUE(cyc_cart_cpu_read(0x6000, &v));
    EXPECT_EQ(0x5A, v);
    // Bit 7 is now clear, which closes work RAM. The mirroring codes are not the register's own
    // values: control 1 gives 0, while control $83 above gave 3.
    write_cpu({{0xE000, 0x01}});
    EXPECT_EQ(0, cyc_cart.mirroring);
    EXPECT_FALSE(cyc_cart_cpu_read(0x6000, &v));
}

// --- Sound port ------------------------------------------------------------------

bool chip_has(unsigned r) {
    // Registers $00-$07, $0F and $10-$15, $20-$25, $30-$35: 8 + 1 + 18 = 27, the count checked at
    // the end of the next test.
    return r < 8 || r == 0x0F || ((r >> 4) >= 1 && (r >> 4) <= 3 && (r & 15) <= 5);
}

TEST(Vrc7Sound, DataForRegistersTheChipLacksIsDropped) {
    ASSERT_TRUE(boot_numbered(vrc7));
    ASSERT_NE(nullptr, cyc_vrc7_opll);
    for (unsigned r = 0; r < 256; r++) {
        const std::vector<uint8_t> before(cyc_cart.vrc7.regs, cyc_cart.vrc7.regs + 64);
        const std::vector<uint8_t> core_before(cyc_vrc7_opll->regs, cyc_vrc7_opll->regs + 64);
        // Bit 7 makes every value nonzero, so each accepted write can be counted afterwards.
        // Numbers from $40 up must not fold back onto the 64 stored registers.
        const uint8_t value = uint8_t(0x80 | r);
        write_sound(uint8_t(r), value);
        std::vector<uint8_t> want = before, core_want = core_before;
        if (chip_has(r)) want[r] = core_want[r] = value;
        EXPECT_EQ(want, std::vector<uint8_t>(cyc_cart.vrc7.regs, cyc_cart.vrc7.regs + 64)) << std::hex << r;
        EXPECT_EQ(core_want, std::vector<uint8_t>(cyc_vrc7_opll->regs, cyc_vrc7_opll->regs + 64)) << std::hex << r;
    }
    EXPECT_EQ(std::count_if(cyc_cart.vrc7.regs, cyc_cart.vrc7.regs + 64, [](uint8_t v) { return v != 0; }), 27);
}

TEST(Vrc7Sound, ResetBitSilencesAtOnceAndClearsTheRegisters) {
    ASSERT_TRUE(boot_numbered(vrc7));
    play_note();
    tick(3000);
    ASSERT_NE(0, cyc_cart.vrc7.output);
    const uint16_t vibrato = cyc_vrc7_opll->pm_phase;
    write_cpu({{0xE000, 0x40}});
    // No tick has run since the write, so the output must fall to 0 in the write itself and not at
    // the next sample.
    EXPECT_EQ(0, cyc_cart.vrc7.output);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(cyc_cart.vrc7.regs, cyc_cart.vrc7.regs + 64));
    EXPECT_EQ(0, cyc_vrc7_opll->regs[0x20]) << "the core was reset";
    EXPECT_EQ(vibrato, cyc_vrc7_opll->pm_phase) << "its vibrato phase kept";
    write_sound(0x10, 0x55);  // the port is ignored while the reset bit is set
    // play_note left $20 selected, so 0 here shows both that the reset cleared the address and
    // that the select of $10 was ignored.
    EXPECT_EQ(0, cyc_cart.vrc7.address);
    EXPECT_EQ(0, cyc_cart.vrc7.regs[0x10]);
    tick(3000);
    EXPECT_EQ(0, cyc_cart.vrc7.output);
    EXPECT_EQ(0, cyc_vrc7_opll->am_level) << "no tremolo while held";

    write_cpu({{0xE000, 0x00}});
    play_note();
    write_cpu({{0xE000, 0x00}});  // clearing again does not reset
    EXPECT_EQ(0x19, cyc_cart.vrc7.regs[0x20]);
    tick(3000);
    EXPECT_NE(0, cyc_cart.vrc7.output);
    write_sound(0x0F, 0x04);  // the test register's bit 2 silences the output
    // 40 cycles are more than the 36 of one sample, so at least one sample is drawn after the
    // write.
    tick(40);
    EXPECT_EQ(0, cyc_cart.vrc7.output);
}

// The core's vibrato LFO moves one step per chip sample.
TEST(Vrc7Sound, OneSamplePer36Cycles) {
    // The first sample comes on cycle 37 and then one every 36 cycles, so n cycles draw (n - 1) /
    // 36 rounded down. The long case, 36000 / 36 = 1000, would show any drift.
    const std::pair<int, int> cases[] = {{36, 0}, {37, 1}, {72, 1}, {73, 2}, {36001, 1000}};
    for (auto [cycles, drawn] : cases) {
        ASSERT_TRUE(boot_numbered(vrc7));
        tick(cycles);
        EXPECT_EQ(drawn, cyc_vrc7_opll->pm_phase) << cycles << " cycles";
    }
}

TEST(Vrc7Sound, Submapper1HasNoSoundButItsIrq) {
    ASSERT_TRUE(boot_numbered(vrc7_sub(1)));
    play_note();
    write_cpu({{0xE008, 0xFE}, {0xF000, 0x06}});  // cycle mode from $FE
    tick(3);
    EXPECT_TRUE(cyc_cart_irq_out());
    write_cpu({{0xF008, 0}});
    EXPECT_FALSE(cyc_cart_irq_out());
    tick(3000);
    EXPECT_EQ(0, cyc_cart.vrc7.output);
    // 3003 cycles would have moved the phase 83 steps if the core were being clocked.
    EXPECT_EQ(0, cyc_vrc7_opll->pm_phase);
    EXPECT_EQ(0.0, cyc_cart_audio_level());
}

// --- Snapshots and save states ------------------------------------------------------

std::vector<int16_t> outputs(int samples) {
    std::vector<int16_t> out;
    for (int i = 0; i < samples; i++) {
        // One sample period per entry, so each entry is a new sample from the core.
        tick(36);
        out.push_back(cyc_cart.vrc7.output);
    }
    return out;
}

TEST(Vrc7State, CoreBlockOnlyForTheVrc7) {
    ASSERT_TRUE(boot_numbered(vrc7));
    EXPECT_EQ(cyc_opll_state_size(), cyc_vrc7_state_size());
    // Without a core the block is empty, and check and load accept a null pointer. A caller can
    // then treat every board alike.
    ASSERT_TRUE(boot_numbered({.mapper = 24}));
    EXPECT_EQ(nullptr, cyc_vrc7_opll);
    EXPECT_EQ(0u, cyc_vrc7_state_size());
    EXPECT_TRUE(cyc_vrc7_state_check(nullptr));
    EXPECT_TRUE(cyc_vrc7_state_load(nullptr));
}

TEST(Vrc7State, SnapshotResumesExactly) {
    ASSERT_TRUE(boot_numbered(vrc7));
    play_note();
    tick(5000);
    // A snapshot has two halves, this record and the core's block. Restoring only one would leave
    // registers and synthesis out of step.
    const cyc_cart_t record = cyc_cart;
    std::vector<uint8_t> block(cyc_vrc7_state_size());
    cyc_vrc7_state_save(block.data());
    const std::vector<int16_t> first = outputs(2000);
    const uint64_t first_hash = cyc_cart_hash(0);

    std::vector<uint8_t> corrupt = block;
    // A zero inp_step is a value the check refuses. The hash below is compared after the failed
    // load, so the core must not have been partly overwritten.
    std::memset(corrupt.data() + offsetof(cyc_opll, inp_step), 0, 4);
    EXPECT_FALSE(cyc_vrc7_state_check(corrupt.data()));
    EXPECT_FALSE(cyc_vrc7_state_load(corrupt.data()));
    EXPECT_EQ(first_hash, cyc_cart_hash(0)) << "a refused block changes nothing";

    cyc_cart = record;
    ASSERT_TRUE(cyc_vrc7_state_load(block.data()));
    // cyc_hw.cycles is not rewound, so neither the samples nor the hash may depend on the absolute
    // cycle count.
    EXPECT_EQ(first, outputs(2000));
    EXPECT_EQ(first_hash, cyc_cart_hash(0));
}

// --- Hash and dump ----------------------------------------------------------------

TEST(Vrc7State, HashFoldsTheCoreAndDumpPrintsTheSoundFirst) {
    ASSERT_TRUE(boot_numbered(vrc7));
    write_sound(0x30, 0x4F);
    // Selects a register without sending data, so the dump shows address 12 while regs[$12] stays
    // untouched.
    write_cpu({{0x9010, 0x12}});
    tick(40);
    std::string text = capture_text(cyc_cart_dump);
    EXPECT_EQ(0u, text.find("cart.vrc7.address 12\n"
                            "cart.vrc7.phase 157499800\n"
                            "cart.vrc7.output 0\n"
                            "cart.vrc7.reg00 00\n"));
    EXPECT_NE(std::string::npos, text.find("cart.vrc7.reg2F 00\ncart.vrc7.reg30 4F\n"));
    EXPECT_NE(std::string::npos, text.find("cart.vrc7.reg3F 00\ncart.vrc_chr[0] 000\n"));
    const uint64_t before = cyc_cart_hash(0);
    cyc_vrc7_opll->slot[11].eg_level ^= 1;
    EXPECT_NE(before, cyc_cart_hash(0)) << "the last channel's carrier";
    // Flipping the bit back restores the core, so the next difference can come only from the
    // record. Register 63 is one the chip lacks, but the hash covers the whole array.
    cyc_vrc7_opll->slot[11].eg_level ^= 1;
    cyc_cart.vrc7.regs[63] = 1;
    EXPECT_NE(before, cyc_cart_hash(0));
}

// --- The tone program ---------------------------------------------------------------

// F-numbers of the program's notes, all in block 4.
constexpr std::array<int, 6> fnums = {290, 217, 173, 258, 326, 345};

// F-number times 2 to the block (16 for block 4), times the chip's sample rate, over 2 to the
// 19th. For 290 this gives about 440 Hz.
double note_hz(int fnum) { return fnum * 16 * (3579545.0 / 72) / (1 << 19); }

TEST(Vrc7Tones, EachChannelPlaysItsNoteAndTheReleaseFallsSilent) {
    ASSERT_TRUE(boot_bytes(read_file(program("vrc7_tones"))));
    std::map<int, samples> parts = record_by_marker(0x00, 4000000);
    ASSERT_EQ(1u, parts.count(0xFF)) << "the program did not finish";
    for (int ch = 0; ch < 6; ch++) {
        // Channel ch sounds under marker 2 * ch + 1, and marker 2 holds the release of channel 0.
        // The ends are cut off to keep attack and changeover out of the measurement.
        const samples s = middle(parts[2 * ch + 1], 0.1, 0.95);
        // A marker that never appeared yields an empty run through operator[], which stops here
        // before any pitch is measured.
        ASSERT_GT(s.size(), 5000u) << ch;
        const double hz = note_hz(fnums[ch]);
        // One F-number step is at least 1 / 345, about 0.29 percent, so a tolerance of 0.2 percent
        // still catches an F-number that is off by one.
        EXPECT_NEAR(hz, fundamental_hz(s), hz * 0.002) << "channel " << ch;
        EXPECT_GT(peak(s), 500) << "channel " << ch;
    }
    // The user patch at full level: a carrier of 4084 scaled by 30000 / 32768.
    EXPECT_NEAR(3739, peak(middle(parts[1], 0.1, 0.95)), 3739 * 0.08);
    const samples release = parts[2];
    const double note = rms(middle(parts[1], 0.1, 0.95));
    // Both limits are relative to the steady note: the first 5 percent must still exceed a tenth
    // of its level, and the second half must stay below 0.2 percent.
    EXPECT_GT(rms(middle(release, 0.0, 0.05)), note * 0.1) << "the release takes a while";
    EXPECT_LT(rms(middle(release, 0.5, 1.0)), note * 0.002) << "and ends in silence";
}

}  // namespace
