// Public test ROMs run frame by frame through the machine API; each reports
// its own verdict (blargg's $6000 protocol or text on screen).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/rom_run.h"
#include "support/testroms.h"

namespace {

// Runs tables of NES test ROMs through one parameterized test body, so a new ROM needs only a new
// row. Each row carries the image path, a frame limit and the expected outcome. The body passes
// path and limit to run_blargg, then checks in order that the image loaded, that a verdict came,
// and that code and text match. The four tables, for CPU, APU, PPU and MMC3, are each registered
// under their own prefix, which lets a test filter pick one group.
struct rom_case {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* path;  // under the test-ROM folder
    int max_frames;
    int want_code;             // $6000 code; -1: judge by screen text
    // Must not be null, because std::string::find reads it as a C string. The match is
    // case-sensitive.
    const char* want_text;     // substring the final text must hold ("" for none)
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it,
    // listings and failures would show the struct as raw bytes.
    friend void PrintTo(const rom_case& c, std::ostream* os) { *os << c.name; }
};

// Holds no state of its own; all four instantiations below share it, and GoogleTest builds a fresh
// instance for each row.
class TestRom : public ::testing::TestWithParam<rom_case> {};

TEST_P(TestRom, Passes) {
    const rom_case& c = GetParam();
    // The macro also introduces the local variable path, which the next statement uses; c.path is
    // only the part under the ROM folder.
    CYC_REQUIRE_TESTROM(path, c.path);
    cyc_test::rom_result r = cyc_test::run_blargg(path, c.max_frames);
    // The ASSERT checks leave the test body on failure, so a refused image is reported as such and
    // not as a missing verdict or a wrong code.
    ASSERT_TRUE(r.loaded) << "image refused";
    ASSERT_TRUE(r.finished) << "no verdict after " << r.frames << " frames:\n" << r.text;
    // Rows with -1, such as cpu_dummy_reads, skip this comparison and rest on the text alone; rows
    // with 0 must match both code and text.
    if (c.want_code >= 0) {
        EXPECT_EQ(c.want_code, r.code) << r.text;
    }
    // A substring is enough, so the ROM may print its title or other lines around the verdict.
    EXPECT_NE(std::string::npos, r.text.find(c.want_text)) << r.text;
}

// The single ROMs look for "Passed", but the two whole suites need "All 16 tests passed": its
// lower-case "passed" would not match the other string. They also get 3000 frames, against 1200
// for a single.
const rom_case cpu_roms[] = {
    {"instr_test_01_basics", "instr_test-v5/rom_singles/01-basics.nes", 1200, 0, "Passed"},
    {"instr_test_02_implied", "instr_test-v5/rom_singles/02-implied.nes", 1200, 0, "Passed"},
    {"instr_test_03_immediate", "instr_test-v5/rom_singles/03-immediate.nes", 1200, 0, "Passed"},
    {"instr_test_04_zero_page", "instr_test-v5/rom_singles/04-zero_page.nes", 1200, 0, "Passed"},
    {"instr_test_05_zp_xy", "instr_test-v5/rom_singles/05-zp_xy.nes", 1200, 0, "Passed"},
    {"instr_test_06_absolute", "instr_test-v5/rom_singles/06-absolute.nes", 1200, 0, "Passed"},
    {"instr_test_07_abs_xy", "instr_test-v5/rom_singles/07-abs_xy.nes", 1200, 0, "Passed"},
    {"instr_test_08_ind_x", "instr_test-v5/rom_singles/08-ind_x.nes", 1200, 0, "Passed"},
    {"instr_test_09_ind_y", "instr_test-v5/rom_singles/09-ind_y.nes", 1200, 0, "Passed"},
    {"instr_test_10_branches", "instr_test-v5/rom_singles/10-branches.nes", 1200, 0, "Passed"},
    {"instr_test_11_stack", "instr_test-v5/rom_singles/11-stack.nes", 1200, 0, "Passed"},
    {"instr_test_12_jmp_jsr", "instr_test-v5/rom_singles/12-jmp_jsr.nes", 1200, 0, "Passed"},
    {"instr_test_13_rts", "instr_test-v5/rom_singles/13-rts.nes", 1200, 0, "Passed"},
    {"instr_test_14_rti", "instr_test-v5/rom_singles/14-rti.nes", 1200, 0, "Passed"},
    {"instr_test_15_brk", "instr_test-v5/rom_singles/15-brk.nes", 1200, 0, "Passed"},
    {"instr_test_16_special", "instr_test-v5/rom_singles/16-special.nes", 1200, 0, "Passed"},
    // The whole suites run on MMC1.
    {"instr_test_all_instrs", "instr_test-v5/all_instrs.nes", 3000, 0, "All 16 tests passed"},
    {"instr_test_official_only", "instr_test-v5/official_only.nes", 3000, 0, "All 16 tests passed"},
};

// The prefix, suite, test and row name join up, so the first row runs as
// Cpu/TestRom.Passes/instr_test_01_basics. Without the lambda, rows would be named by index, and
// inserting one would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cpu, TestRom, ::testing::ValuesIn(cpu_roms),
                         [](const auto& info) { return std::string(info.param.name); });

// Also holds the CPU interrupt and instruction timing ROMs, so a filter on Cpu/ leaves those out.
// Instruction timing gets 1500 frames where the other rows get 600.
const rom_case apu_roms[] = {
    {"apu_test_1_len_ctr", "apu_test/rom_singles/1-len_ctr.nes", 600, 0, "Passed"},
    {"apu_test_2_len_table", "apu_test/rom_singles/2-len_table.nes", 600, 0, "Passed"},
    {"apu_test_3_irq_flag", "apu_test/rom_singles/3-irq_flag.nes", 600, 0, "Passed"},
    {"apu_test_4_jitter", "apu_test/rom_singles/4-jitter.nes", 600, 0, "Passed"},
    {"apu_test_5_len_timing", "apu_test/rom_singles/5-len_timing.nes", 600, 0, "Passed"},
    {"apu_test_6_irq_flag_timing", "apu_test/rom_singles/6-irq_flag_timing.nes", 600, 0, "Passed"},
    {"apu_test_7_dmc_basics", "apu_test/rom_singles/7-dmc_basics.nes", 600, 0, "Passed"},
    {"apu_test_8_dmc_rates", "apu_test/rom_singles/8-dmc_rates.nes", 600, 0, "Passed"},
    {"cpu_interrupts_1_cli_latency",
     "cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 600, 0, "Passed"},
    {"cpu_interrupts_2_nmi_and_brk",
     "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 600, 0, "Passed"},
    {"cpu_interrupts_3_nmi_and_irq",
     "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 600, 0, "Passed"},
    {"cpu_interrupts_4_irq_and_dma",
     "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 600, 0, "Passed"},
    {"cpu_interrupts_5_branch_delays_irq",
     "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 600, 0, "Passed"},
    {"instr_timing_1_instr_timing",
     "instr_timing/rom_singles/1-instr_timing.nes", 1500, 0, "Passed"},
    {"instr_timing_2_branch_timing",
     "instr_timing/rom_singles/2-branch_timing.nes", 600, 0, "Passed"},
};

INSTANTIATE_TEST_SUITE_P(Apu, TestRom, ::testing::ValuesIn(apu_roms),
                         [](const auto& info) { return std::string(info.param.name); });

// The last four rows, cpu_dummy_reads and the three dmc_dma ones, are judged by text alone; the
// others must also give code 0.
const rom_case ppu_roms[] = {
    {"vbl_nmi_01_vbl_basics", "ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 1200, 0, "Passed"},
    {"vbl_nmi_02_vbl_set_time", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 1200, 0, "Passed"},
    {"vbl_nmi_03_vbl_clear_time", "ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 1200, 0, "Passed"},
    {"vbl_nmi_04_nmi_control", "ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 1200, 0, "Passed"},
    {"vbl_nmi_05_nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 1200, 0, "Passed"},
    {"vbl_nmi_06_suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 1200, 0, "Passed"},
    {"vbl_nmi_07_nmi_on_timing", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 1200, 0, "Passed"},
    {"vbl_nmi_08_nmi_off_timing", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 1200, 0, "Passed"},
    {"vbl_nmi_09_even_odd_frames", "ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 1200, 0, "Passed"},
    {"vbl_nmi_10_even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 1200, 0, "Passed"},
    {"oam_read", "oam_read/oam_read.nes", 1200, 0, "Passed"},
    {"ppu_open_bus", "ppu_open_bus/ppu_open_bus.nes", 1200, 0, "Passed"},
    {"cpu_dummy_reads", "cpu_dummy_reads/cpu_dummy_reads.nes", 1200, -1, "Passed"},
    {"dmc_dma_4016_read", "dmc_dma_during_read4/dma_4016_read.nes", 1200, -1, "Passed"},
    {"dmc_dma_read_write_2007", "dmc_dma_during_read4/read_write_2007.nes", 1200, -1, "Passed"},
    {"dmc_dma_2007_write", "dmc_dma_during_read4/dma_2007_write.nes", 1200, -1, "Passed"},
};

// Prefixes must differ between instantiations of the same suite, since row names are only kept
// apart within one table.
INSTANTIATE_TEST_SUITE_P(Ppu, TestRom, ::testing::ValuesIn(ppu_roms),
                         [](const auto& info) { return std::string(info.param.name); });

// The MMC3 scanline counter, clocked through $2006 and by rendering.
const rom_case mmc3_roms[] = {
    {"mmc3_test_2_1_clocking", "mmc3_test_2/rom_singles/1-clocking.nes", 600, 0, "Passed"},
    {"mmc3_test_2_2_details", "mmc3_test_2/rom_singles/2-details.nes", 600, 0, "Passed"},
    {"mmc3_test_2_3_a12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", 600, 0, "Passed"},
    {"mmc3_test_2_5_mmc3", "mmc3_test_2/rom_singles/5-MMC3.nes", 600, 0, "Passed"},
};

// A table takes part only through a line like this one; rows in an array that is never
// instantiated would not run, and no test would fail to show it.
INSTANTIATE_TEST_SUITE_P(Mmc3, TestRom, ::testing::ValuesIn(mmc3_roms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
