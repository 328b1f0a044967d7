// The PPU's fast paths (the quiet path, the path at rest, the lag behind the
// clock and its runs of whole dots) against the reference, every half-step
// on the full path in step with the clock (cyc_ppu_force_full): frame by
// frame the machine must be the same, down to the bytes the hashes leave
// out. The scene program's frames are also pinned, so that a change to what
// the reference itself does cannot pass unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/state/hash.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/ppu/poll.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "../support/disk_image.h"
#include "../support/machine_fixture.h"
#include "../support/machine_marks.h"
#include "../support/testroms.h"

namespace {

struct run_case {
    std::vector<uint8_t> image;
    int frames;
    int start_from = -1;  // frames from which Start is held for four frames
    bool disk = false;    // the image is a disk, run with the test BIOS
};

bool load(const run_case& c) {
    if (!c.disk) return cyc_cart_load_ines(c.image.data(), c.image.size());
    std::vector<uint8_t> bios = cyc_test::test_bios();
    return cyc_cart_load_fds(bios.data(), bios.size(), c.image.data(), c.image.size(), nullptr);
}

// A plain NROM image gets 8 KB of work RAM, as the test-ROM runs give it.
std::vector<uint8_t> with_work_ram(std::vector<uint8_t> image) {
    if (image.size() >= 16 && ((image[6] >> 4) | (image[7] & 0xF0)) == 0 && image[8] == 0) image[8] = 1;
    return image;
}

std::vector<cyc_test::machine_mark> run_marks(const run_case& c, int align, bool reference) {
    cyc_ppu_force_full = reference;
    std::vector<cyc_test::machine_mark> marks;
    EXPECT_TRUE(load(c));
    cyc_power_on(align);
    cyc_runner_reset();
    for (int f = 0; f < c.frames; f++) {
        bool start = c.start_from >= 0 && f >= c.start_from && f < c.start_from + 4;
        cyc_set_pad(0, start ? 0x10 : 0);
        cyc_run_frame();
        marks.push_back(cyc_test::mark_machine());
    }
    cyc_ppu_force_full = 0;
    return marks;
}

// The first frame where the fast paths leave another machine, or -1.
int first_difference(const run_case& c, int align) {
    std::vector<cyc_test::machine_mark> fast = run_marks(c, align, false);
    std::vector<cyc_test::machine_mark> reference = run_marks(c, align, true);
    for (size_t f = 0; f < fast.size(); f++)
        if (!(fast[f] == reference[f])) return int(f);
    return -1;
}

// Outside code that looks in the middle of a frame sees the PPU as the
// reference has it then: the lag catches up for it (cyc_machine_sync), and
// runs of dots end wherever it looks. Here it looks through the trace
// observer, every cycle, or through the store watch, at every change of a
// RAM byte.
enum class outside_code { trace_observer, store_watch };

uint64_t look_fold;

void fold_ppu_registers() {
    constexpr size_t registers = offsetof(cyc_ppu_t, oam);
    look_fold = cyc_hash_mix(look_fold, cyc_hash_bytes(0, reinterpret_cast<const uint8_t*>(&cyc_ppu), registers));
}

void look_from(outside_code who, bool on) {
    if (who == outside_code::trace_observer) {
        cyc_trace_observer = on ? +[](const cyc_trace_observation&) { fold_ppu_registers(); } : nullptr;
        cyc_trace_enabled = on;
    } else {
        cyc_store_watch = on ? +[](uint32_t, uint8_t) { fold_ppu_registers(); } : cyc_store_watch_none;
        std::fill(std::begin(cyc_watch_flags), std::begin(cyc_watch_flags) + 2048, uint8_t(on));
    }
}

std::vector<uint64_t> look_folds(const run_case& c, int align, bool reference, outside_code who) {
    std::vector<uint64_t> folds;
    look_fold = 0;
    run_case traced = c;
    traced.frames = 0;
    run_marks(traced, align, reference);  // power-on only
    look_from(who, true);
    cyc_ppu_force_full = reference;
    for (int f = 0; f < c.frames; f++) {
        bool start = c.start_from >= 0 && f >= c.start_from && f < c.start_from + 4;
        cyc_set_pad(0, start ? 0x10 : 0);
        cyc_run_frame();
        folds.push_back(look_fold);
    }
    cyc_ppu_force_full = 0;
    look_from(who, false);
    return folds;
}

class PpuLag : public ::testing::TestWithParam<int> {};

TEST_P(PpuLag, EveryCycleOutsideCodeSeesTheReferencePpu) {
    run_case scene{with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene"))), 10};
    ASSERT_FALSE(scene.image.empty());
    EXPECT_EQ(look_folds(scene, GetParam(), true, outside_code::trace_observer),
              look_folds(scene, GetParam(), false, outside_code::trace_observer));
}

TEST_P(PpuLag, EveryStoreWatchSeesTheReferencePpu) {
    run_case scene{with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene"))), 10};
    ASSERT_FALSE(scene.image.empty());
    std::vector<uint64_t> reference = look_folds(scene, GetParam(), true, outside_code::store_watch);
    EXPECT_NE(0u, reference.back()) << "the watch never fired";
    EXPECT_EQ(reference, look_folds(scene, GetParam(), false, outside_code::store_watch));
}

TEST_P(PpuLag, SceneProgramFramesMatchTheReference) {
    run_case scene{with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene"))), 40};
    ASSERT_FALSE(scene.image.empty());
    EXPECT_EQ(-1, first_difference(scene, GetParam()));
}

// The test BIOS works the disk with its IRQs (reads, writes, a rewind),
// then plays a tone: the drive's clock runs beside the lagging PPU.
TEST_P(PpuLag, DiskProgramFramesMatchTheReference) {
    run_case disk{cyc_test::disk_image({cyc_test::disk_side{}}), 50, -1, true};
    EXPECT_EQ(-1, first_difference(disk, GetParam()));
}

// A program that waits in a jump to itself for the APU's frame IRQ (whose
// handler turns the NMI on once the PPU takes writes) and the NMI: the
// interpreter counts the jump's plain cycles in one step, and must still
// take each interrupt at the reference's cycle.
TEST_P(PpuLag, IdleJumpFramesMatchTheReference) {
    cyc_test::nrom_image image;
    image.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A,              // SEI; LDX #$FF; TXS
                       0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,  // $10 and $11 count
                       0x8D, 0x17, 0x40,                    // frame IRQ on
                       0x58, 0x4C, 0x0E, 0x80});            // CLI; JMP $800E
    image.put(0x9000, {0xE6, 0x10, 0x48, 0x68, 0x40});  // NMI: INC $10; PHA; PLA; RTI
    image.put(0x9100, {0xAD, 0x15, 0x40, 0xA9, 0x80, 0x8D, 0x00, 0x20,
                       0xE6, 0x11, 0x40});  // IRQ: LDA $4015; NMI on; INC $11; RTI
    image.vector(0xFFFA, 0x9000);
    image.vector(0xFFFC, 0x8000);
    image.vector(0xFFFE, 0x9100);
    EXPECT_EQ(-1, first_difference({image.bytes(), 20}, GetParam()));
    EXPECT_GE(cyc_hw.ram[0x10], 15) << "NMIs taken";
    EXPECT_GE(cyc_hw.ram[0x11], 15) << "frame IRQs taken";
}

// An OAM copy in vertical blank while the PPU lags, of a page of zero and
// nonzero bytes, then two $2004 writes (nonzero, zero): each write lands
// while the PPU is still owed the half-steps before it, and the latch's
// decay clock must come out as the reference counts it.
TEST_P(PpuLag, OamWritesInVerticalBlankFramesMatchTheReference) {
    cyc_test::nrom_image image;
    image.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A, 0xA2, 0x00,  // SEI; LDX #$FF; TXS; LDX #0
                       0x8A, 0x29, 0x55, 0x9D, 0x00, 0x02,  // TXA; AND #$55; STA $0200,X
                       0xE8, 0xD0, 0xF7,                    // INX; BNE
                       0x2C, 0x02, 0x20, 0x10, 0xFB,        // two vertical blanks
                       0x2C, 0x02, 0x20, 0x10, 0xFB,
                       0xA9, 0x80, 0x8D, 0x00, 0x20,  // NMI on
                       0xA9, 0x1E, 0x8D, 0x01, 0x20,  // rendering on
                       0x4C, 0x23, 0x80});            // JMP $8023
    image.put(0x9000, {0xA9, 0x00, 0x8D, 0x03, 0x20,   // OAMADDR 0
                       0xA9, 0x02, 0x8D, 0x14, 0x40,   // OAM copy of page 2
                       0x8D, 0x04, 0x20, 0xA9, 0x00,   // $2004 = 2, then 0
                       0x8D, 0x04, 0x20, 0x40});       // RTI
    image.vector(0xFFFA, 0x9000);
    image.vector(0xFFFC, 0x8000);
    EXPECT_EQ(-1, first_difference({image.bytes(), 12}, GetParam()));
    EXPECT_EQ(0x44, cyc_ppu.oam[0x44]) << "the page copied";
    EXPECT_EQ(2, cyc_ppu.oam[0]) << "the writes after it";
}

// A CPU jammed with the NMI on and rendering running: its reads of $FFFF
// are counted in one step wherever they are plain.
TEST_P(PpuLag, JammedCpuFramesMatchTheReference) {
    cyc_test::nrom_image image;
    image.put(0x8000, {0x2C, 0x02, 0x20, 0x10, 0xFB,  // BIT $2002; BPL (twice: the PPU warms up)
                       0x2C, 0x02, 0x20, 0x10, 0xFB,
                       0xA9, 0x80, 0x8D, 0x00, 0x20,  // NMI on
                       0xA9, 0x1E, 0x8D, 0x01, 0x20,  // rendering on
                       0x02});                        // JAM
    image.vector(0xFFFA, 0x8000);
    image.vector(0xFFFC, 0x8000);
    EXPECT_EQ(-1, first_difference({image.bytes(), 8}, GetParam()));
    EXPECT_EQ(1, cyc_cpu.jammed);
}

// Rendering switched off and on in the middle of frames, around sprites
// on nine and more lines' evaluations.
TEST_P(PpuLag, SpriteEvaluationProgramFramesMatchTheReference) {
    run_case program{with_work_ram(cyc_test::read_file(cyc_test::program("sprite_eval_rendering"))), 24};
    ASSERT_FALSE(program.image.empty());
    EXPECT_EQ(-1, first_difference(program, GetParam()));
}

// Status polls in the loop shapes games use (poll_loops.s): the vertical
// blank, the sprite-0 hit's clear and set, the overflow, a latch bit's
// decay, with the NMI on and off and a branch across a page. Their turns
// that can read nothing new are counted in one step; the frames stay the
// reference's.
TEST_P(PpuLag, PollLoopFramesMatchTheReference) {
    run_case program{with_work_ram(cyc_test::read_file(cyc_test::program("poll_loops"))), 40};
    ASSERT_FALSE(program.image.empty());
    uint64_t counted = cyc_poll_turns_counted;
    EXPECT_EQ(-1, first_difference(program, GetParam()));
    EXPECT_GT(cyc_poll_turns_counted - counted, 10000u) << "the turns ran one by one";
    EXPECT_GE(cyc_hw.ram[0x11], 12) << "NMIs taken";
    EXPECT_GT(cyc_hw.ram[0x10], 7) << "the wait for the latch's decay ended";
}

// The boards that watch the PPU's address bus and still let it lag: MMC1
// switching its CHR modes and banks every frame; MMC3, RAMBO-1 and TC0690
// counting A12 rises for two IRQs a frame (RAMBO-1 one by CPU cycles in
// some frames, RAMBO-1 and TC0690 raising theirs some cycles after the
// count); TxSROM with its nametables following its CHR banks, changed in
// the middle of frames; through the scene's four pattern-table layouts
// (8x16 sprites among them).
TEST_P(PpuLag, BoardSceneFramesMatchTheReference) {
    for (const char* name : {"mmc1_scene", "mmc3_scene", "rambo_scene", "tc0690_scene", "txsrom_scene"}) {
        run_case scene{cyc_test::read_file(cyc_test::program(name)), 200};
        ASSERT_FALSE(scene.image.empty()) << name;
        ASSERT_TRUE(load(scene)) << name;
        cyc_power_on(GetParam());
        EXPECT_TRUE(cyc_ppu_lag_allowed()) << name << ": the board keeps the PPU in step";
        EXPECT_EQ(-1, first_difference(scene, GetParam())) << name;
    }
}

// Folds of the reference's hardware and memory hashes over frames 0-39,
// as the machine gave them before its fast paths existed.
TEST_P(PpuLag, SceneProgramFramesArePinned) {
    static constexpr uint64_t pinned[4] = {0x1c3c60f9e22efb93ull, 0x0441c9285391c8abull,
                                           0xc2b5435506d17a6aull, 0x7637fb6714184d70ull};
    run_case scene{with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene"))), 40};
    ASSERT_FALSE(scene.image.empty());
    uint64_t h = 0;
    for (const cyc_test::machine_mark& m : run_marks(scene, GetParam(), true)) h = cyc_hash_mix(cyc_hash_mix(h, m.hw), m.memory);
    EXPECT_EQ(pinned[GetParam()], h) << std::hex << "0x" << h;
}

struct rom_case {
    const char* name;
    const char* path;
    int frames;
    int start_from;
};

// Programs that stress what the fast paths leave out: register timing
// around vertical blank, $2002 and $2004 reads in every part of the frame,
// DMA in the middle of rendering, AccuracyCoin's whole run of tests, and
// the MMC3's A12 counter clocked by $2006 writes and at every place of a line.
constexpr rom_case rom_cases[] = {
    {"accuracycoin", "AccuracyCoin/AccuracyCoin.nes", 400, 60},
    {"nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 150, -1},
    {"even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 150, -1},
    {"oam_read", "oam_read/oam_read.nes", 150, -1},
    {"ppu_open_bus", "ppu_open_bus/ppu_open_bus.nes", 150, -1},
    {"dmc_dma_2007_read", "dmc_dma_during_read4/dma_2007_read.nes", 150, -1},
    {"mmc3_a12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", 150, -1},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 150, -1},
};

void PrintTo(const rom_case& c, std::ostream* out) { *out << c.name; }

class PpuLagRom : public ::testing::TestWithParam<std::tuple<rom_case, int>> {};

TEST_P(PpuLagRom, FramesMatchTheReference) {
    auto [c, align] = GetParam();
    CYC_REQUIRE_TESTROM(path, c.path);
    run_case run{with_work_ram(cyc_test::read_file(path)), c.frames, c.start_from};
    EXPECT_EQ(-1, first_difference(run, align));
}

TEST_P(PpuLag, AccuracyCoinEveryCycleSeesTheReferencePpu) {
    CYC_REQUIRE_TESTROM(path, "AccuracyCoin/AccuracyCoin.nes");
    run_case run{with_work_ram(cyc_test::read_file(path)), 130, 60};
    EXPECT_EQ(look_folds(run, GetParam(), true, outside_code::trace_observer),
              look_folds(run, GetParam(), false, outside_code::trace_observer));
}

// While the PPU lags its record is behind the clock: Debug builds stop
// whoever reads it then without cyc_machine_sync.
TEST(PpuLagDeathTest, ReadingTheLaggingPpuIsCaught) {
    ASSERT_TRUE(cyc_test::boot_bytes(with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene")))));
    cyc_ppu_start_lag();
    for (int i = 0; i < 10; i++) {
        cyc_bus_begin(0x0000, CYC_BUS_IDLE);
        cyc_bus_end(false);
    }
    ASSERT_NE(0u, cyc_ppu_owed);
    EXPECT_DEBUG_DEATH(cyc_ppu_hash(0), "while it lags");
    {
        auto synced = cyc_machine_sync();
        EXPECT_EQ(0u, cyc_ppu_owed);
        cyc_ppu_hash(0);
    }
    EXPECT_EQ(1, cyc_ppu_lagging) << "the lag goes on after the outside code";
    cyc_ppu_stop_lag();
}

INSTANTIATE_TEST_SUITE_P(Alignments, PpuLag, ::testing::Values(0, 1, 2, 3));
INSTANTIATE_TEST_SUITE_P(Roms, PpuLagRom,
                         ::testing::Combine(::testing::ValuesIn(rom_cases), ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_align" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
