// The picture unit: register timing edges the test ROMs do not pin, the
// sprite evaluation quirks, the quiet path against the full path, the
// picture of the project's own scene program, and the record's dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "cyc/ppu/fast_paths.h"
#include "cyc/ppu/ppu_parts.h"
#include "cyc/runtime/frame.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

namespace {

// One CPU bus cycle with no access: twelve master ticks.
void idle_cycle() {
    cyc_bus_begin(0x0000, CYC_BUS_IDLE);
    cyc_bus_end(false);
}

void idle_cycles(int n) {
    for (int i = 0; i < n; i++) idle_cycle();
}

uint8_t read_cycle(uint16_t address) {
    cyc_bus_begin(address, CYC_BUS_READ);
    uint8_t v = cyc_bus_read(address);
    cyc_bus_end(false);
    return v;
}

void write_cycle(uint16_t address, uint8_t value) {
    cyc_bus_begin(address, CYC_BUS_WRITE);
    cyc_bus_write(address, value);
    cyc_bus_end(false);
}

// Moves the PPU to a position with rendering off; the next half-steps
// decide the path afresh.
void place(unsigned line, unsigned dot) {
    cyc_ppu.scanline = uint16_t(line);
    cyc_ppu.dot = uint16_t(dot);
    cyc_ppu_leave_fast_path();
}

void half_steps(int dots) {
    for (int i = 0; i < dots; i++) {
        cyc_ppu_half_dot_first();
        cyc_ppu_half_dot_second();
    }
}

// Dots until the PPU next stands at (line, dot), stepping whole dots.
long dots_until(unsigned line, unsigned dot) {
    long n = 0;
    do {
        half_steps(1);
        n++;
    } while (cyc_ppu.scanline != line || cyc_ppu.dot != dot);
    return n;
}

void set_vram_address(uint16_t address) {
    write_cycle(0x2006, uint8_t(address >> 8));
    write_cycle(0x2006, uint8_t(address));
    idle_cycles(3);
}

uint64_t picture_hash() {
    uint64_t h = 0;
    for (uint16_t v : cyc_pic_index) h = h * 131 + v;
    return h;
}

// A synthetic cartridge whose CHR tile 1 is solid colour 3.
class Ppu : public ::testing::Test {
protected:
    cyc_test::nrom_image image;
    void boot(int align = 0) {
        for (int i = 16; i < 32; i++) image.chr[i] = 0xFF;
        for (int i = 0x1010; i < 0x1020; i++) image.chr[i] = 0xFF;
        cyc_test::boot(image, align);
    }
};

}  // namespace

// ---- power-on, dump, hash ----

TEST_F(Ppu, PowerOnDumpStartsWithThePositionAndHasOneLinePerField) {
    boot();
    cyc_ppu_power_on();
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    cyc_ppu_dump(f);
    std::fclose(f);
    std::string dump(text, size);
    std::free(text);
    EXPECT_EQ(0u, dump.find("ppu.scanline 0000\nppu.dot 0000\nppu.odd_frame 01\n"));
    EXPECT_EQ(109, std::count(dump.begin(), dump.end(), '\n'));
    std::string deadlines = "ppu.io_decay_deadline " + std::string(64, '0') + " " + std::string(64, '0') + "\n";
    EXPECT_NE(std::string::npos, dump.find(deadlines));
    EXPECT_NE(std::string::npos, dump.find("ppu.oam2 " + std::string(64, 'F') + "\n"));
}

TEST_F(Ppu, PowerOnFillsNametablesAndPalette) {
    boot();
    cyc_ppu_power_on();
    EXPECT_EQ(0xF0, cyc_ppu.ciram[0]);
    EXPECT_EQ(0x0F, cyc_ppu.ciram[2]);
    EXPECT_EQ(0x0F, cyc_ppu.ciram[16]);
    EXPECT_EQ(0x00, cyc_ppu.ciram[2048]);
    EXPECT_EQ(0x28, cyc_ppu.palette_ram[2]);
    EXPECT_EQ(0x21, cyc_ppu.palette_ram[22]);
    EXPECT_EQ(UINT64_MAX, cyc_ppu.io_decay_next);
}

TEST_F(Ppu, HashCoversTheFieldTableButNotTheMemories) {
    boot();
    uint64_t h = cyc_ppu_hash(7);
    cyc_ppu.ciram[100] ^= 0xFF;
    cyc_ppu.oam[3] ^= 0xFF;
    cyc_ppu.palette_ram[1] ^= 0x3F;
    cyc_ppu.io_decay_next = 12345;
    EXPECT_EQ(h, cyc_ppu_hash(7));
    cyc_ppu.color[3] ^= 1;
    EXPECT_NE(h, cyc_ppu_hash(7));
    EXPECT_NE(h, cyc_ppu_hash(8));
}

// ---- register port ----

struct vbl_race {
    unsigned dot;    // line 240 dot before the read cycle's ticks
    int bit7;        // $2002 bit 7 returned
    int flag_after;  // vblank right after the read
    int nmi;         // an NMI edge follows
};

class VblRace : public Ppu, public ::testing::WithParamInterface<vbl_race> {};

// A $2002 read that catches the flag's rising half-step suppresses it.
TEST_P(VblRace, StatusReadAroundTheFlag) {
    boot();
    const vbl_race& c = GetParam();
    cyc_ppu.nmi_enable = 1;
    place(240, c.dot);
    cyc_cpu.nmi_edge = 0;
    uint8_t status = read_cycle(0x2002);
    EXPECT_EQ(c.bit7, status >> 7);
    EXPECT_EQ(c.flag_after, cyc_ppu.vblank);
    idle_cycles(3);
    EXPECT_EQ(c.nmi, cyc_cpu.nmi_edge);
}

// The read cycle's own ticks move the PPU two dots before the access, its
// catch-up two more.
INSTANTIATE_TEST_SUITE_P(Align0, VblRace,
                         ::testing::Values(vbl_race{337, 0, 0, 1}, vbl_race{338, 0, 1, 1},
                                           vbl_race{339, 0, 0, 0}, vbl_race{340, 1, 0, 0}));

TEST_F(Ppu, VblankAndFrameDoneRiseInTheSameHalfStep) {
    boot();
    place(240, 340);
    cyc_frame_done = cyc_vblank_reached = 0;
    cyc_ppu_half_dot_first();
    cyc_ppu_half_dot_second();
    EXPECT_EQ(0, cyc_ppu.vblank);
    EXPECT_EQ(0, cyc_frame_done);
    cyc_ppu_half_dot_first();
    EXPECT_EQ(1, cyc_ppu.vblank);
    EXPECT_EQ(1, cyc_frame_done);
    EXPECT_EQ(1, cyc_vblank_reached);
}

class AddressCopy : public Ppu, public ::testing::WithParamInterface<int> {};

// The second $2006 write reaches v only after four first half-steps (five at alignment 2).
TEST_P(AddressCopy, SecondWriteReachesVAfterItsDelay) {
    int align = GetParam();
    boot(align);
    place(100, 10);
    cyc_ppu.v = 0x0123;
    cyc_ppu_cpu_write(0x2006, 0x21);
    cyc_ppu_cpu_write(0x2006, 0x55);
    int steps = 0;
    while (cyc_ppu.v != 0x2155 && steps < 10) {
        cyc_ppu_half_dot_first();
        if (cyc_ppu.v != 0x2155) cyc_ppu_half_dot_second();
        steps++;
    }
    EXPECT_EQ(align == 2 ? 5 : 4, steps);
}

INSTANTIATE_TEST_SUITE_P(Alignments, AddressCopy, ::testing::Values(0, 1, 2, 3));

TEST_F(Ppu, CopyLandingAtDot256StoresTheAndedAddresses) {
    boot();
    place(20, 250);
    cyc_ppu.show_bg = cyc_ppu.instant_bg = 1;
    cyc_ppu.render_count = 5;
    half_steps(5);
    ASSERT_EQ(255, cyc_ppu.dot);
    cyc_ppu.v = 0x1234;
    cyc_ppu.t = cyc_ppu.w2006_value = 0x2F0F;
    cyc_ppu.w2006_old_v = 0x1234;
    cyc_ppu.w2006_delay = 1;
    cyc_ppu_leave_fast_path();  // the record was changed behind the port's back
    half_steps(1);
    ASSERT_EQ(1, cyc_ppu.copy_v);
    cyc_ppu_half_dot_first();  // leaving dot 256: the vertical increment is replaced
    EXPECT_EQ(0x2F0F & 0x1234, cyc_ppu.v);
}

TEST_F(Ppu, ScrollWriteShowsTheStaleByteForOneHalfStep) {
    boot();
    place(100, 10);
    cyc_hw.data_bus = 0xFF;
    cyc_ppu_cpu_write(0x2005, 0x00);
    EXPECT_EQ(7, cyc_ppu.fine_x);
    EXPECT_EQ(0x1F, cyc_ppu.t & 0x1F);
    EXPECT_EQ(0, cyc_ppu.addr_latch);
    cyc_ppu_half_dot_first();
    EXPECT_EQ(0, cyc_ppu.fine_x);
    EXPECT_EQ(0, cyc_ppu.t & 0x1F);
    EXPECT_EQ(1, cyc_ppu.addr_latch);
}

TEST_F(Ppu, CtrlWriteRunsItsCatchUpWithTheStaleNametableBits) {
    boot();
    place(100, 10);
    cyc_hw.tick = 0;
    cyc_hw.data_bus = 0x03;
    cyc_ppu_cpu_write(0x2000, 0x80);
    EXPECT_EQ(2, cyc_hw.tick) << "two ticks ran ahead";
    EXPECT_EQ(0, cyc_ppu.t & 0x0C00);
    EXPECT_EQ(1, cyc_ppu.nmi_enable);
}

struct oam_write_case {
    unsigned line;
    bool rendering;
    uint8_t addr_after;
    bool written;
};

class OamWrite : public Ppu, public ::testing::WithParamInterface<oam_write_case> {};

TEST_P(OamWrite, DuringRenderingOnlyBumpsTheAddress) {
    boot();
    const oam_write_case& c = GetParam();
    place(c.line, 100);
    cyc_ppu.show_bg = c.rendering;
    cyc_ppu.oam_addr = 0x05;
    cyc_ppu.oam[5] = 0x11;
    cyc_ppu_cpu_write(0x2004, 0x77);
    EXPECT_EQ(c.addr_after, cyc_ppu.oam_addr);
    EXPECT_EQ(c.written ? 0x77 : 0x11, cyc_ppu.oam[5]);
}

INSTANTIATE_TEST_SUITE_P(Lines, OamWrite,
                         ::testing::Values(oam_write_case{10, true, 0x08, false},
                                           oam_write_case{261, true, 0x08, false},
                                           oam_write_case{245, true, 0x06, true},
                                           oam_write_case{10, false, 0x06, true}));

TEST_F(Ppu, OamAttributeBytesLoseBits2To4) {
    boot();
    place(245, 0);
    for (int i = 0; i < 256; i++) cyc_ppu_cpu_write(0x2004, 0xFF);
    for (int i = 0; i < 256; i++) EXPECT_EQ((i & 3) == 2 ? 0xE3 : 0xFF, cyc_ppu.oam[i]) << i;
}

TEST_F(Ppu, OamReadDuringRenderingReturnsTheEvaluationLatch) {
    boot();
    place(100, 10);
    cyc_ppu.oam_addr = 0;
    cyc_ppu.oam[0] = 0x42;
    cyc_ppu.show_spr = 1;
    EXPECT_EQ(0xFF, read_cycle(0x2004)) << "secondary OAM clear reads $FF";
    cyc_ppu.show_spr = 0;
    EXPECT_EQ(0x42, read_cycle(0x2004));
}

struct palette_case {
    uint16_t address;
    int entry;
};

class PaletteWrite : public Ppu, public ::testing::WithParamInterface<palette_case> {};

TEST_P(PaletteWrite, MirrorsLandInTheirEntries) {
    boot();
    place(245, 0);
    set_vram_address(GetParam().address);
    write_cycle(0x2007, 0x2D);
    idle_cycles(3);
    EXPECT_EQ(0x2D, cyc_ppu.palette_ram[GetParam().entry]);
}

INSTANTIATE_TEST_SUITE_P(Addresses, PaletteWrite,
                         ::testing::Values(palette_case{0x3F00, 0}, palette_case{0x3F10, 0},
                                           palette_case{0x3F14, 4}, palette_case{0x3F18, 8},
                                           palette_case{0x3F1C, 12}, palette_case{0x3F11, 17},
                                           palette_case{0x3FE5, 5}, palette_case{0x3F3F, 31}));

TEST_F(Ppu, PaletteReadIsImmediateAndLoadsTheNametableByteUnderIt) {
    boot();
    place(245, 0);
    set_vram_address(0x3F05);
    cyc_ppu.palette_ram[5] = 0x2A;
    cyc_ppu.greyscale = 1;
    cyc_ppu.ciram[0x705] = 0x5C;  // the nametable byte under $3F05
    cyc_ppu.io_bus = 0xC0;
    uint8_t v = read_cycle(0x2007);
    EXPECT_EQ(0xC0 | (0x2A & 0x30), v);
    idle_cycles(3);
    EXPECT_EQ(0x5C, cyc_ppu.read_buffer);
    EXPECT_EQ(0x3F06, cyc_ppu.v);
}

TEST_F(Ppu, DataReadGoesThroughTheBufferAndStepsV) {
    boot();
    place(245, 0);
    cyc_ppu.ciram[0x010] = 0xAB;
    cyc_ppu.ciram[0x011] = 0xCD;
    set_vram_address(0x2010);
    read_cycle(0x2007);
    idle_cycles(3);
    EXPECT_EQ(0xAB, read_cycle(0x2007));
    idle_cycles(3);
    EXPECT_EQ(0xCD, read_cycle(0x2007));
    idle_cycles(3);
    write_cycle(0x2000, 0x04);
    uint16_t v = cyc_ppu.v;
    read_cycle(0x2007);
    idle_cycles(3);
    EXPECT_EQ(v + 32, cyc_ppu.v);
}

class ConsecutiveDataReads : public Ppu, public ::testing::WithParamInterface<int> {};

// Reads of $2007 in back-to-back CPU cycles (an indexed read's dummy read
// and its read, a DMC fetch's halt and dummy cycles) are each a read of
// their own at every alignment: each returns the buffer, and the buffer
// and v move on once for each.
TEST_P(ConsecutiveDataReads, EachLoadsTheBufferAndStepsV) {
    boot(GetParam());
    place(245, 0);
    for (int i = 0; i < 5; i++) cyc_ppu.ciram[0x010 + i] = uint8_t(0x11 * (i + 1));
    set_vram_address(0x2010);
    read_cycle(0x2007);  // fills the buffer with $11
    idle_cycles(3);
    EXPECT_EQ(0x11, read_cycle(0x2007));
    EXPECT_EQ(0x11, read_cycle(0x2007));  // the buffer is not loaded yet
    EXPECT_EQ(0x22, read_cycle(0x2007));
    idle_cycles(3);
    EXPECT_EQ(0x2014, cyc_ppu.v);
    EXPECT_EQ(0x44, cyc_ppu.read_buffer);
}

INSTANTIATE_TEST_SUITE_P(Alignments, ConsecutiveDataReads, ::testing::Values(0, 1, 2, 3));

TEST_F(Ppu, OpenBusBitsDecayInTheOrderTheyWereRefreshed) {
    boot();
    place(20, 0);
    cyc_ppu_cpu_write(0x2003, 0xFF);
    idle_cycles(1000);
    cyc_ppu.vblank = cyc_ppu.s0hit = cyc_ppu.s0hit_late = cyc_ppu.overflow = cyc_ppu.overflow_late = 1;
    cyc_ppu_cpu_read(0x2002);
    uint64_t status_read_at = cyc_ppu.io_decay_clock;
    EXPECT_EQ(0xFF, cyc_ppu_cpu_read(0x2000));
    while (cyc_ppu.io_bus == 0xFF) idle_cycle();
    EXPECT_EQ(0xE0, cyc_ppu_cpu_read(0x2001)) << "bits 0-4 first";
    EXPECT_NEAR(1786830.0, double(cyc_ppu.io_decay_clock), 3.0);
    while (cyc_ppu.io_bus) idle_cycle();
    EXPECT_EQ(1786830u, cyc_ppu.io_decay_clock - status_read_at);
    EXPECT_EQ(UINT64_MAX, cyc_ppu.io_decay_next);
}

// ---- dot clock ----

TEST(PpuVertical, IncrementWrapsRowsAsTheHardwareDoes) {
    struct { uint16_t from, to; } cases[] = {
        {0x0042, 0x1042},                          // fine Y steps
        {0x7000 | (29 << 5) | 1, 0x0800 | 1},      // row 29 switches the vertical nametable
        {0x7800 | (29 << 5) | 1, 0x0000 | 1},
        {0x7400 | (31 << 5), 0x0400},              // row 31 wraps without switching
        {0x7000 | (30 << 5), 31 << 5},
    };
    for (const auto& c : cases) EXPECT_EQ(c.to, cyc_ppu_vertical_increment(c.from)) << std::hex << c.from;
}

struct frame_length_case {
    bool rendering;
    int odd;
    long dots;
};

class FrameLength : public Ppu, public ::testing::WithParamInterface<frame_length_case> {};

TEST_P(FrameLength, OddFramesWithRenderingLoseOneDot) {
    boot();
    const frame_length_case& c = GetParam();
    place(261, 300);
    cyc_ppu.odd_frame = uint8_t(c.odd);
    cyc_ppu.show_bg = cyc_ppu.instant_bg = c.rendering;
    cyc_ppu.render_count = c.rendering ? 5 : 0;
    EXPECT_EQ(c.dots, dots_until(261, 300));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLength,
                         ::testing::Values(frame_length_case{false, 1, 89342},
                                           frame_length_case{true, 1, 89341},
                                           frame_length_case{true, 0, 89342}));

// The short line's flag (all sprite slots active, counters held) ends at dot
// 2 even when rendering was switched off during dot 1.
TEST_F(Ppu, ShortLineFlagEndsAtDot2WhateverRenderingDoes) {
    boot();
    place(261, 339);
    cyc_ppu.odd_frame = 1;
    cyc_ppu.show_bg = cyc_ppu.instant_bg = 1;
    cyc_ppu.render_count = 5;
    half_steps(2);
    ASSERT_EQ(0, cyc_ppu.scanline);
    ASSERT_EQ(1, cyc_ppu.dot);
    ASSERT_EQ(1, cyc_ppu.skipped_dot);
    cyc_ppu.show_bg = cyc_ppu.instant_bg = 0;
    half_steps(1);
    EXPECT_EQ(0, cyc_ppu.skipped_dot);
}

class ShortLineEnable : public Ppu, public ::testing::WithParamInterface<int> {};

// Whatever the alignment, a $2001 write enabling the background shortens the
// odd frame when line 0's dot 0 is the fourth first half-step after it, not
// when it is the third (ppu_vbl_nmi's even/odd timing test pins both).
TEST_P(ShortLineEnable, SkipSeesTheWriteThreeFirstHalfStepsLater) {
    boot(GetParam());
    for (unsigned from : {337u, 338u}) {
        place(261, from);
        cyc_ppu.odd_frame = 1;
        cyc_ppu.show_bg = cyc_ppu.instant_bg = 0;
        cyc_ppu.render_count = 0;
        cyc_ppu_cpu_write(0x2001, 0x08);
        half_steps(340 - from + 1);
        ASSERT_EQ(0, cyc_ppu.scanline);
        EXPECT_EQ(from == 337 ? 1 : 0, cyc_ppu.dot) << "write after dot " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Alignments, ShortLineEnable, ::testing::Values(0, 1, 2, 3));

TEST_F(Ppu, RenderingOffShowsThePaletteEntryUnderV) {
    boot();
    cyc_ppu.palette_ram[0] = 0x0F;
    cyc_ppu.palette_ram[4] = 0x24;
    place(9, 340);
    cyc_ppu.v = 0x3F04;
    half_steps(30);
    EXPECT_EQ(0x24, cyc_pic_index[10 * 256 + 20]);
    cyc_ppu.v = 0x2004;
    place(11, 340);
    half_steps(30);
    EXPECT_EQ(0x0F, cyc_pic_index[12 * 256 + 20]);
}

// ---- sprites ----

namespace {

// Puts sprite i at (x, y) with the tile and attribute.
void put_sprite(int i, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
    cyc_ppu.oam[4 * i] = y;
    cyc_ppu.oam[4 * i + 1] = tile;
    cyc_ppu.oam[4 * i + 2] = attr;
    cyc_ppu.oam[4 * i + 3] = x;
}

// Runs line `line` with sprites shown, from its dot 0 to its end.
void evaluate_line(unsigned line) {
    place(line, 0);
    cyc_ppu.show_spr = cyc_ppu.instant_spr = cyc_ppu.eval_spr = 1;
    cyc_ppu.render_count = 5;
    half_steps(340);
}

}  // namespace

TEST_F(Ppu, NinthSpriteOnALineSetsOverflow) {
    boot();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    for (int i = 0; i < 9; i++) put_sprite(i, 50, 1, 0, uint8_t(10 * i));
    evaluate_line(55);
    EXPECT_EQ(1, cyc_ppu.overflow);
    EXPECT_EQ(50, cyc_ppu.oam2[28]) << "eighth sprite in the last slot";
}

struct overflow_quirk {
    uint8_t ninth_y;
    uint8_t tenth_tile;  // compared as a Y byte by the buggy search
    int overflow;
};

class OverflowQuirk : public Ppu, public ::testing::WithParamInterface<overflow_quirk> {};

// With secondary OAM full, an out-of-range sprite moves the search to the
// next sprite's next byte, so later sprites are compared on the wrong byte.
TEST_P(OverflowQuirk, SearchSlidesAcrossBytes) {
    boot();
    const overflow_quirk& c = GetParam();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    for (int i = 0; i < 8; i++) put_sprite(i, 50, 1, 0, uint8_t(10 * i));
    put_sprite(8, c.ninth_y, 1, 0, 0);
    put_sprite(9, 200, c.tenth_tile, 0, 0);
    evaluate_line(55);
    EXPECT_EQ(c.overflow, cyc_ppu.overflow);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverflowQuirk,
                         ::testing::Values(overflow_quirk{52, 0xFF, 1},    // plain ninth sprite
                                           overflow_quirk{200, 0xFF, 0},   // nothing in range
                                           overflow_quirk{200, 53, 1}));  // tile byte looks in range

TEST_F(Ppu, SpriteAtY255IsNeverInRangeAndEmptySlotsFetchNothing) {
    boot();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    put_sprite(0, 255, 1, 0, 10);
    for (unsigned line : {0u, 1u, 7u, 239u}) {
        evaluate_line(line);
        EXPECT_EQ(0xFF, cyc_ppu.oam2[0]) << line;
        for (int s = 0; s < 8; s++) EXPECT_EQ(0, cyc_ppu.spr_lo[s] | cyc_ppu.spr_hi[s]) << line;
    }
}

namespace {

struct evaluation_case {
    int first;       // the first of the sprites on the line
    int on_line;     // how many follow it there (wrapping past sprite 63)
    bool tall;       // 8x16 sprites, the line in their lower half
    uint8_t oam_addr;  // where the evaluation starts
};

// The record after line 100's dots 3 to `end` (of the line `lines` on),
// run from the same start as runs of whole dots at most `step` long (a
// lagging PPU catching up between the CPU's accesses) or, for the
// reference, half-step by half-step.
std::vector<uint8_t> evaluated_line(const cyc_ppu_t& start, unsigned step, bool reference, unsigned end = 256,
                                    unsigned lines = 0) {
    const unsigned first_line = start.scanline, last_line = first_line + lines;
    std::fill_n(cyc_pic_index + first_line * CYC_PIC_W, CYC_PIC_W * (lines + 1), 0xFFFF);
    std::fill_n(cyc_pic_bg + first_line * CYC_PIC_W, CYC_PIC_W * (lines + 1), 0xFF);
    std::memset(cyc_pic_lines[first_line], 0xFF, sizeof cyc_pic_lines[0] * (lines + 1));
    cyc_ppu = start;
    cyc_ppu_leave_fast_path();
    cyc_ppu_force_full = reference;
    cyc_frame_done = 0;
    unsigned run = 0;
    while (cyc_ppu.scanline < last_line || cyc_ppu.dot < end) {
        unsigned left = (last_line - cyc_ppu.scanline) * 341 + end - cyc_ppu.dot;
        unsigned dots = reference ? 0 : cyc_ppu_run_dots(std::min(step, left));
        if (!dots) half_steps(1);
        run += dots;
    }
    cyc_ppu_force_full = 0;
    EXPECT_EQ(reference, run == 0) << "the runs took no dots";
    // The record, then the lines' pixels, their background's opaque ones,
    // their line records and the frame-log point.
    auto bytes = reinterpret_cast<const uint8_t*>(&cyc_ppu);
    std::vector<uint8_t> seen(bytes, bytes + sizeof cyc_ppu);
    auto rows = reinterpret_cast<const uint8_t*>(cyc_pic_index + first_line * CYC_PIC_W);
    seen.insert(seen.end(), rows, rows + 2 * CYC_PIC_W * (lines + 1));
    seen.insert(seen.end(), cyc_pic_bg + first_line * CYC_PIC_W, cyc_pic_bg + (last_line + 1) * CYC_PIC_W);
    seen.insert(seen.end(), cyc_pic_lines[first_line], cyc_pic_lines[last_line + 1]);
    seen.push_back(cyc_frame_done);
    return seen;
}

}  // namespace

class RunEvaluation : public Ppu, public ::testing::WithParamInterface<evaluation_case> {};

// The evaluation in runs of whole dots takes its own short cuts through
// the stretches where it only steps on; wherever the runs break off, it
// must leave the record the half-steps leave. OAM's other bytes are mixed,
// so that the overflow search's misaligned compares find some in range.
TEST_P(RunEvaluation, LeavesTheRecordOfTheHalfSteps) {
    const evaluation_case& c = GetParam();
    boot();
    for (int i = 0; i < 256; i++) cyc_ppu.oam[i] = i % 4 ? uint8_t(i * 37 + 11) : 0xF0;
    uint8_t y = c.tall ? 90 : 97;
    for (int i = 0; i < c.on_line; i++) put_sprite((c.first + i) % 64, y, 1, 0, uint8_t(8 * i));
    place(100, 0);
    cyc_ppu.show_spr = cyc_ppu.instant_spr = cyc_ppu.eval_spr = 1;
    cyc_ppu.render_count = 5;
    cyc_ppu.sprite16 = c.tall;
    cyc_ppu.oam_addr = c.oam_addr;
    half_steps(2);
    const cyc_ppu_t start = cyc_ppu;
    std::vector<uint8_t> reference = evaluated_line(start, 0, true);
    for (unsigned step : {1u, 2u, 3u, 7u, 8u, 13u, 254u})
        EXPECT_TRUE(evaluated_line(start, step, false) == reference) << "runs of " << step;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEvaluation,
                         ::testing::Values(evaluation_case{0, 0, false, 0},     // nothing on the line
                                           evaluation_case{10, 3, false, 0},    // a few, then OAM wraps
                                           evaluation_case{0, 8, false, 0},     // full: the overflow search
                                           evaluation_case{20, 9, false, 0},    // nine: overflow
                                           evaluation_case{62, 2, false, 0},    // the copy wraps OAM
                                           evaluation_case{5, 4, true, 0},      // 8x16
                                           evaluation_case{30, 3, false, 5}));  // a misaligned start

// The runs keep which sprites are on each line from one line to the next:
// a change of OAM or of the sprite height in between must show in them.
TEST_F(Ppu, RunEvaluationFollowsOamAndHeightChanges) {
    boot();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    put_sprite(40, 90, 1, 0, 0);  // on line 100 only when 16 tall
    place(100, 0);
    cyc_ppu.show_spr = cyc_ppu.instant_spr = cyc_ppu.eval_spr = 1;
    cyc_ppu.render_count = 5;
    half_steps(2);
    cyc_ppu_t start = cyc_ppu;
    for (int change = 0; change < 3; change++) {
        if (change == 1) start.sprite16 = 1;
        if (change == 2) start.oam[4 * 50] = 97;  // one more onto the line
        std::vector<uint8_t> reference = evaluated_line(start, 0, true);
        EXPECT_TRUE(evaluated_line(start, 254, false) == reference) << "change " << change;
    }
}

// The sprite fetch slots after the evaluation run slot by slot or several
// at once, and skip the pattern reads of the slots left empty; the record
// at the line's end must be the half-steps'. A flipped sprite, one in its
// lower half of 8x16 and empty slots, with the background on.
TEST_P(RunEvaluation, FetchesTheSpritesAsTheHalfStepsDo) {
    const evaluation_case& c = GetParam();
    if (c.on_line > 8) return;  // the overflow search adds nothing to the fetches
    for (size_t i = 0; i < image.chr.size(); i++) image.chr[i] = uint8_t(i * 13 + 5);
    boot();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    for (int i = 0; i < 0x400; i++) cyc_ppu.ciram[i] = uint8_t(i * 7);
    uint8_t y = c.tall ? 90 : 97;
    for (int i = 0; i < c.on_line; i++)
        put_sprite((c.first + i) % 64, y, uint8_t(3 + i), i & 1 ? 0x40 : 0x21, uint8_t(8 * i));
    place(100, 0);
    cyc_ppu.show_spr = cyc_ppu.instant_spr = cyc_ppu.eval_spr = 1;
    cyc_ppu.show_bg = cyc_ppu.instant_bg = cyc_ppu.eval_bg = 1;
    cyc_ppu.render_count = 5;
    cyc_ppu.sprite16 = c.tall;
    half_steps(2);
    const cyc_ppu_t start = cyc_ppu;
    // Ending at a slot's end, the record holds that slot's bus.
    for (unsigned end : {304u, 340u}) {
        std::vector<uint8_t> reference = evaluated_line(start, 0, true, end);
        for (unsigned step : {1u, 5u, 8u, 13u, 61u, 254u, 337u})
            EXPECT_TRUE(evaluated_line(start, step, false, end) == reference) << "runs of " << step << " to " << end;
    }
}

// A visible line's run goes on into the next lines' starts (dot 0's
// pattern address, the line record at dot 1, the clear's first dots),
// however the runs break off; it stops short of the frame-log line, whose
// start raises the frame-log point. Sprites with the background, fine X
// scrolled and the leftmost pixels hidden.
TEST_F(Ppu, RunsAcrossLineStartsLeaveTheRecordOfTheHalfSteps) {
    for (size_t i = 0; i < image.chr.size(); i++) image.chr[i] = uint8_t(i * 13 + 5);
    boot();
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    for (int i = 0; i < 0x800; i++) cyc_ppu.ciram[i] = uint8_t(i * 7);
    for (int i = 0; i < 6; i++) put_sprite(i * 9, uint8_t(97 + i), uint8_t(3 + i), i & 1 ? 0x40 : 0x21, uint8_t(40 * i));
    place(100, 0);
    cyc_ppu.show_spr = cyc_ppu.instant_spr = cyc_ppu.eval_spr = 1;
    cyc_ppu.show_bg = cyc_ppu.instant_bg = cyc_ppu.eval_bg = 1;
    cyc_ppu.show_spr8 = 1;
    cyc_ppu.fine_x = 3;
    cyc_ppu.render_count = 5;
    half_steps(2);
    const cyc_ppu_t start = cyc_ppu;
    const int32_t log_line = cyc_frame_log_line;
    cyc_frame_log_line = -1;
    EXPECT_EQ(1100u, cyc_ppu_run_dots(1100)) << "one run through three line starts";
    for (int32_t log : {-1, 102}) {
        cyc_frame_log_line = log;
        std::vector<uint8_t> reference = evaluated_line(start, 0, true, 20, 3);
        for (unsigned step : {1u, 2u, 3u, 7u, 339u, 340u, 341u, 342u, 700u, 1100u})
            EXPECT_TRUE(evaluated_line(start, step, false, 20, 3) == reference) << "runs of " << step << ", log " << log;
    }
    cyc_frame_log_line = log_line;
}

struct hit_case {
    uint8_t x;
    uint8_t mask;  // $2001
    bool hit;
};

class SpriteZeroHit : public Ppu, public ::testing::WithParamInterface<hit_case> {};

TEST_P(SpriteZeroHit, NeedsOpaqueVisiblePixelsBeforeX255) {
    const hit_case& c = GetParam();
    boot();
    std::memset(cyc_ppu.ciram, 1, 0x3C0);  // every background tile solid
    std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
    put_sprite(0, 30, 1, 0, c.x);
    write_cycle(0x2000, 0x08);  // sprites at $1000
    while (cyc_ppu.scanline != 241) idle_cycle();
    write_cycle(0x2001, c.mask);
    while (cyc_ppu.scanline != 60) idle_cycle();
    EXPECT_EQ(c.hit, cyc_ppu.s0hit == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteZeroHit,
                         ::testing::Values(hit_case{100, 0x1E, true}, hit_case{254, 0x1E, true},
                                           hit_case{255, 0x1E, false}, hit_case{0, 0x1E, true},
                                           hit_case{0, 0x1A, false}, hit_case{0, 0x1C, false},
                                           hit_case{100, 0x10, false}));

class OamCorruption : public Ppu, public ::testing::WithParamInterface<int> {};

// Rendering switched off during line 0's secondary OAM clear records a row;
// OAM stays as it was until rendering is switched on again (here in vertical
// blank), and then row 0 is copied over the recorded row on the pre-render
// line. The show bits themselves still stand for two or three first
// half-steps after the disabling write, long enough for the row to be
// recorded.
TEST_P(OamCorruption, WaitsForRenderingToComeBack) {
    boot(GetParam());
    for (int i = 0; i < 256; i++) cyc_ppu.oam[i] = uint8_t(i);
    place(0, 4);
    cyc_ppu.show_bg = cyc_ppu.instant_bg = cyc_ppu.eval_bg = 1;
    cyc_ppu.render_count = 5;
    write_cycle(0x2001, 0x00);
    idle_cycles(20);
    ASSERT_EQ(1, cyc_ppu.oamc_pending);
    unsigned row = cyc_ppu.oamc_index;
    ASSERT_NE(0u, row);
    for (int i = 0; i < 256; i++) ASSERT_EQ(i, cyc_ppu.oam[i]) << "byte " << i << " right after the disable";
    place(245, 0);
    write_cycle(0x2001, 0x18);
    while (cyc_ppu.scanline != 261 || cyc_ppu.dot < 4) idle_cycle();
    EXPECT_EQ(0, cyc_ppu.oamc_pending);
    for (unsigned i = 0; i < 8; i++) EXPECT_EQ(i, cyc_ppu.oam[8 * row + i]) << "row " << row << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Alignments, OamCorruption, ::testing::Values(0, 1, 2, 3));

// A hit is set two second half-steps after its pixel; $2002 reads it back
// from the next first half-step on, as it reads the overflow flag from the
// first half-step after evaluation sets it. A hit and an overflow a dot
// apart (pixel at dot 129, ninth sprite found at dot 130) become readable
// in the same half-step, so no read, whatever half-step it comes after,
// sees the overflow without the hit.
TEST_F(Ppu, HitAndOverflowADotApartBecomeReadableTogether) {
    boot();
    place(100, 129);
    cyc_ppu.s0hit_pending1 = 1;  // the hit's pixel, in dot 129's first half-step
    cyc_ppu_half_dot_second();
    cyc_ppu_half_dot_first();
    cyc_ppu.overflow = 1;  // the ninth sprite, in dot 130's first half-step
    for (int half = 0; half < 6; half++) {
        if (half & 1) cyc_ppu_half_dot_first();
        else cyc_ppu_half_dot_second();
        EXPECT_EQ(cyc_ppu.overflow_late, cyc_ppu.s0hit_late) << "half-step " << half;
    }
    EXPECT_EQ(1, cyc_ppu.s0hit);
    EXPECT_EQ(1, cyc_ppu.s0hit_late);
}

// ---- the quiet path and the pictures ----

namespace {

struct machine_image {
    std::vector<uint8_t> ppu, pictures, hw, cpu;
};

machine_image run_program(const std::vector<uint8_t>& rom, int align, int frames, bool full) {
    cyc_ppu_force_full = full;
    EXPECT_TRUE(cyc_test::boot_bytes(rom, align));
    for (int f = 0; f < frames; f++) cyc_run_frame();
    cyc_ppu_force_full = 0;
    machine_image m;
    auto bytes = [](const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    m.ppu = bytes(&cyc_ppu, sizeof cyc_ppu);
    m.pictures = bytes(cyc_pic_index, sizeof cyc_pic_index);
    auto lines = bytes(cyc_pic_lines, sizeof cyc_pic_lines);
    auto bg = bytes(cyc_pic_bg, sizeof cyc_pic_bg);
    m.pictures.insert(m.pictures.end(), lines.begin(), lines.end());
    m.pictures.insert(m.pictures.end(), bg.begin(), bg.end());
    m.hw = bytes(&cyc_hw, sizeof cyc_hw);
    m.cpu = bytes(&cyc_cpu, sizeof cyc_cpu);
    return m;
}

}  // namespace

class QuietPath : public ::testing::TestWithParam<int> {};

// The scene program spends its first frames with rendering off and register
// traffic, then renders: both paths must leave the same machine.
TEST_P(QuietPath, LeavesExactlyTheStateOfTheFullPath) {
    std::vector<uint8_t> rom = cyc_test::read_file(cyc_test::program("ppu_scene"));
    ASSERT_FALSE(rom.empty());
    machine_image quiet = run_program(rom, GetParam(), 8, false);
    machine_image full = run_program(rom, GetParam(), 8, true);
    EXPECT_TRUE(quiet.hw == full.hw);
    EXPECT_TRUE(quiet.cpu == full.cpu);
    EXPECT_TRUE(quiet.ppu == full.ppu);
    EXPECT_TRUE(quiet.pictures == full.pictures);
}

INSTANTIATE_TEST_SUITE_P(Alignments, QuietPath, ::testing::Values(0, 1, 2, 3));

TEST(PpuScene, PictureMatchesTheOneLookedAt) {
    std::vector<uint8_t> rom = cyc_test::read_file(cyc_test::program("ppu_scene"));
    ASSERT_TRUE(cyc_test::boot_bytes(rom, 0));
    for (int f = 0; f < 8; f++) cyc_run_frame();
    EXPECT_GT(cyc_hw.ram[0x20], 0) << "sprite 0 hit seen";
    EXPECT_EQ(0x40, cyc_hw.ram[0x21] & 0x40);
    EXPECT_EQ(1, cyc_ppu.overflow) << "nine sprites on line 121";
    const uint8_t* line10 = cyc_pic_lines[10];
    EXPECT_EQ(3, line10[2]) << "fine X";
    EXPECT_EQ(0x08, line10[3]);
    EXPECT_EQ(0x1E, line10[4]);
    for (const auto& r : cyc_pic_lines) EXPECT_EQ(0, r[5]);
    EXPECT_EQ(0xc82f0347fc0dd1daull, picture_hash());
}

class SpriteEvaluation : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// The program switches rendering off and on at lines before, within and
// after ten sprites' lines and reads the overflow flag in the vertical
// blank after each frame: only lines rendered with rendering on may set it
// (tests/asm/sprite_eval_rendering.s). Every alignment, on the reference
// path and on the fast paths.
TEST_P(SpriteEvaluation, OverflowComesOnlyFromLinesRenderedWithRenderingOn) {
    auto [align, full] = GetParam();
    std::vector<uint8_t> rom = cyc_test::read_file(cyc_test::program("sprite_eval_rendering"));
    ASSERT_FALSE(rom.empty());
    cyc_ppu_force_full = full;
    ASSERT_TRUE(cyc_test::boot_bytes(rom, align));
    for (int f = 0; f < 30 && cyc_hw.ram[0x0E] != 0xA5; f++) cyc_run_frame();
    cyc_ppu_force_full = 0;
    ASSERT_EQ(0xA5, cyc_hw.ram[0x0E]) << "the program did not finish";
    std::string flags;
    for (int i = 0; i < 10; i++) flags += cyc_hw.ram[0x10 + i] ? '1' : '0';
    EXPECT_EQ(0, cyc_hw.ram[0x0F]) << "first case that read the wrong flag, plus one; flags read: " << flags;
}

INSTANTIATE_TEST_SUITE_P(Paths, SpriteEvaluation,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Bool()),
                         [](const auto& info) {
                             return "align" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_reference" : "_fast");
                         });
