// The PPU's fast paths (the quiet path, the path at rest, the lag behind the
// clock and its runs of whole dots) against the reference, every half-step
// on the full path in step with the clock (cyc_ppu_force_full): frame by
// frame the machine must be the same, down to the bytes the hashes leave
// out. The scene program's frames are also pinned, so that a change to what
// the reference itself does cannot pass unnoticed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/state/hash.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "../support/disk_image.h"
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

// Outside code that looks in the middle of a frame (here the trace
// observer, every cycle) sees the PPU as the reference has it then: the
// lag catches up for it, and runs of dots end wherever it looks.
uint64_t cycle_fold;

void fold_ppu_registers(const cyc_trace_observation&) {
    constexpr size_t registers = offsetof(cyc_ppu_t, oam);
    cycle_fold = cyc_hash_mix(cycle_fold, cyc_hash_bytes(0, reinterpret_cast<const uint8_t*>(&cyc_ppu), registers));
}

std::vector<uint64_t> cycle_folds(const run_case& c, int align, bool reference) {
    std::vector<uint64_t> folds;
    cyc_trace_observer = fold_ppu_registers;
    cyc_trace_enabled = 1;
    cycle_fold = 0;
    run_case traced = c;
    traced.frames = 0;
    run_marks(traced, align, reference);  // power-on only
    cyc_ppu_force_full = reference;
    for (int f = 0; f < c.frames; f++) {
        bool start = c.start_from >= 0 && f >= c.start_from && f < c.start_from + 4;
        cyc_set_pad(0, start ? 0x10 : 0);
        cyc_run_frame();
        folds.push_back(cycle_fold);
    }
    cyc_ppu_force_full = 0;
    cyc_trace_enabled = 0;
    cyc_trace_observer = nullptr;
    return folds;
}

class PpuLag : public ::testing::TestWithParam<int> {};

TEST_P(PpuLag, EveryCycleOutsideCodeSeesTheReferencePpu) {
    run_case scene{with_work_ram(cyc_test::read_file(cyc_test::program("ppu_scene"))), 10};
    ASSERT_FALSE(scene.image.empty());
    EXPECT_EQ(cycle_folds(scene, GetParam(), true), cycle_folds(scene, GetParam(), false));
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
// DMA in the middle of rendering, and AccuracyCoin's whole run of tests.
constexpr rom_case rom_cases[] = {
    {"accuracycoin", "AccuracyCoin/AccuracyCoin.nes", 400, 60},
    {"nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 150, -1},
    {"even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 150, -1},
    {"oam_read", "oam_read/oam_read.nes", 150, -1},
    {"ppu_open_bus", "ppu_open_bus/ppu_open_bus.nes", 150, -1},
    {"dmc_dma_2007_read", "dmc_dma_during_read4/dma_2007_read.nes", 150, -1},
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
    EXPECT_EQ(cycle_folds(run, GetParam(), true), cycle_folds(run, GetParam(), false));
}

INSTANTIATE_TEST_SUITE_P(Alignments, PpuLag, ::testing::Values(0, 1, 2, 3));
INSTANTIATE_TEST_SUITE_P(Roms, PpuLagRom,
                         ::testing::Combine(::testing::ValuesIn(rom_cases), ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_align" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
