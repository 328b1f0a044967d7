// Public test ROMs run through cyc_runner, each once, as a user would run
// them: a fixed number of frames, with the last frame's record in a frame
// log from which the verdict is read. Blargg's ROMs report through $6000 in
// work RAM (a mapper-0 image without it runs from a copy whose header asks
// for 8 KB), or else in text on the screen. AccuracyCoin runs its own
// driver and is judged by its summary line and the exit code.
//
// Each row names the CPU/PPU alignments it runs at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "../support/frame_log_file.h"
#include "../support/run_binary.h"
#include "../support/testroms.h"

namespace {

enum : uint8_t { A0 = 1, EVERY_ALIGN = 15 };

struct rom_row {
    const char* name;
    const char* path;          // under the test-ROM folder
    int frames;                // the ROM has reported by then, with half as many again to spare
    int want_code;             // $6000 code; -1: judge by screen text
    const char* want_text;     // substring the final text must hold
    uint8_t aligns = EVERY_ALIGN;  // alignments (bit per alignment) with this outcome
};

// One row at one alignment; alignment 0 keeps the row's own name.
struct rom_case {
    rom_row row;
    int align;
    std::string name;
    friend void PrintTo(const rom_case& c, std::ostream* os) { *os << c.name; }
};

std::vector<rom_case> at_alignments(std::initializer_list<rom_row> rows) {
    std::vector<rom_case> cases;
    for (const rom_row& r : rows)
        for (int a = 0; a < 4; a++)
            if ((r.aligns >> a) & 1)
                cases.push_back({r, a, a ? std::string(r.name) + "_align" + std::to_string(a) : r.name});
    return cases;
}

std::string case_name(const ::testing::TestParamInfo<rom_case>& info) { return info.param.name; }

struct verdict {
    bool reported = false;  // a final code, or no protocol at all
    int code = -1;
    std::string text;
};

// The $6000 protocol: signature $DE $B0 $61 at $6001, result below $80 at
// $6000, text from $6004; without the signature, the screen's text.
verdict read_verdict(const cyc_test::frame_record& rec) {
    verdict v;
    const std::vector<uint8_t>& w = rec.wram;
    if (w.size() < 8 || w[1] != 0xDE || w[2] != 0xB0 || w[3] != 0x61) {
        v.reported = true;
        v.text = cyc_test::nametable_text(rec.ciram);
        return v;
    }
    v.reported = w[0] < 0x80;
    v.code = w[0];
    for (size_t i = 4; i < w.size() && w[i]; i++) v.text += char(w[i]);
    return v;
}

class TestRom : public ::testing::TestWithParam<rom_case> {
protected:
    cyc_test::scratch_folder scratch;
};

TEST_P(TestRom, Reports) {
    const rom_row& c = GetParam().row;
    CYC_REQUIRE_TESTROM(path, c.path);
    std::vector<uint8_t> image = cyc_test::read_file(path);
    ASSERT_GE(image.size(), 16u);
    if (((image[6] >> 4) | (image[7] & 0xF0)) == 0 && image[8] == 0) image[8] = 1;
    std::filesystem::path rom = scratch.path / "rom.nes", log = scratch.path / "f.log";
    cyc_test::write_bytes(rom, image);
    std::string last = std::to_string(c.frames - 1);
    cyc_test::run_result r = cyc_test::run_binary(CYC_RUNNER_BIN,
                                           {rom.string(), "--frames", std::to_string(c.frames), "--align",
                                            std::to_string(GetParam().align), "--frame-log", log.string(),
                                            "--frame-log-frames", last + ":" + last},
                                           scratch.path);
    ASSERT_EQ(0, r.code) << r.err;
    cyc_test::frame_log frames = cyc_test::read_frame_log(log);
    ASSERT_EQ(1u, frames.records.size()) << frames.error;
    verdict v = read_verdict(frames.records[0]);
    ASSERT_TRUE(v.reported) << "no verdict after " << c.frames << " frames:\n" << v.text;
    if (c.want_code >= 0) {
        EXPECT_EQ(c.want_code, v.code) << v.text;
    }
    EXPECT_NE(std::string::npos, v.text.find(c.want_text)) << v.text;
}

const std::vector<rom_case> cpu_roms = at_alignments({
    {"instr_test_01_basics", "instr_test-v5/rom_singles/01-basics.nes", 50, 0, "Passed"},
    {"instr_test_02_implied", "instr_test-v5/rom_singles/02-implied.nes", 150, 0, "Passed"},
    {"instr_test_03_immediate", "instr_test-v5/rom_singles/03-immediate.nes", 130, 0, "Passed"},
    {"instr_test_04_zero_page", "instr_test-v5/rom_singles/04-zero_page.nes", 180, 0, "Passed"},
    {"instr_test_05_zp_xy", "instr_test-v5/rom_singles/05-zp_xy.nes", 390, 0, "Passed"},
    {"instr_test_06_absolute", "instr_test-v5/rom_singles/06-absolute.nes", 170, 0, "Passed"},
    {"instr_test_07_abs_xy", "instr_test-v5/rom_singles/07-abs_xy.nes", 550, 0, "Passed"},
    {"instr_test_08_ind_x", "instr_test-v5/rom_singles/08-ind_x.nes", 220, 0, "Passed"},
    {"instr_test_09_ind_y", "instr_test-v5/rom_singles/09-ind_y.nes", 210, 0, "Passed"},
    {"instr_test_10_branches", "instr_test-v5/rom_singles/10-branches.nes", 80, 0, "Passed"},
    {"instr_test_11_stack", "instr_test-v5/rom_singles/11-stack.nes", 250, 0, "Passed"},
    {"instr_test_12_jmp_jsr", "instr_test-v5/rom_singles/12-jmp_jsr.nes", 50, 0, "Passed"},
    {"instr_test_13_rts", "instr_test-v5/rom_singles/13-rts.nes", 50, 0, "Passed"},
    {"instr_test_14_rti", "instr_test-v5/rom_singles/14-rti.nes", 50, 0, "Passed"},
    {"instr_test_15_brk", "instr_test-v5/rom_singles/15-brk.nes", 60, 0, "Passed"},
    {"instr_test_16_special", "instr_test-v5/rom_singles/16-special.nes", 50, 0, "Passed"},
    // The whole suites run on MMC1; they repeat the singles, which run at
    // every alignment, so once is enough.
    {"instr_test_all_instrs", "instr_test-v5/all_instrs.nes", 3610, 0, "All 16 tests passed", A0},
    {"instr_test_official_only", "instr_test-v5/official_only.nes", 2820, 0, "All 16 tests passed", A0},
});

INSTANTIATE_TEST_SUITE_P(Cpu, TestRom, ::testing::ValuesIn(cpu_roms), case_name);

const std::vector<rom_case> apu_roms = at_alignments({
    {"apu_test_1_len_ctr", "apu_test/rom_singles/1-len_ctr.nes", 60, 0, "Passed"},
    {"apu_test_2_len_table", "apu_test/rom_singles/2-len_table.nes", 50, 0, "Passed"},
    {"apu_test_3_irq_flag", "apu_test/rom_singles/3-irq_flag.nes", 50, 0, "Passed"},
    {"apu_test_4_jitter", "apu_test/rom_singles/4-jitter.nes", 50, 0, "Passed"},
    {"apu_test_5_len_timing", "apu_test/rom_singles/5-len_timing.nes", 180, 0, "Passed"},
    {"apu_test_6_irq_flag_timing", "apu_test/rom_singles/6-irq_flag_timing.nes", 60, 0, "Passed"},
    {"apu_test_7_dmc_basics", "apu_test/rom_singles/7-dmc_basics.nes", 60, 0, "Passed"},
    {"apu_test_8_dmc_rates", "apu_test/rom_singles/8-dmc_rates.nes", 60, 0, "Passed"},
    {"cpu_interrupts_1_cli_latency", "cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 50, 0, "Passed"},
    {"cpu_interrupts_2_nmi_and_brk", "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 160, 0, "Passed"},
    {"cpu_interrupts_3_nmi_and_irq", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 190, 0, "Passed"},
    {"cpu_interrupts_4_irq_and_dma", "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 110, 0, "Passed"},
    {"cpu_interrupts_5_branch_delays_irq", "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 570, 0,
     "Passed"},
    {"instr_timing_1_instr_timing", "instr_timing/rom_singles/1-instr_timing.nes", 1520, 0, "Passed"},
    {"instr_timing_2_branch_timing", "instr_timing/rom_singles/2-branch_timing.nes", 220, 0, "Passed"},
});

INSTANTIATE_TEST_SUITE_P(Apu, TestRom, ::testing::ValuesIn(apu_roms), case_name);

const std::vector<rom_case> ppu_roms = at_alignments({
    {"vbl_nmi_01_vbl_basics", "ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 220, 0, "Passed"},
    {"vbl_nmi_02_vbl_set_time", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 270, 0, "Passed"},
    {"vbl_nmi_03_vbl_clear_time", "ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 260, 0, "Passed"},
    {"vbl_nmi_04_nmi_control", "ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 70, 0, "Passed"},
    {"vbl_nmi_05_nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 330, 0, "Passed"},
    {"vbl_nmi_06_suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 340, 0, "Passed"},
    {"vbl_nmi_07_nmi_on_timing", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 300, 0, "Passed"},
    {"vbl_nmi_08_nmi_off_timing", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 330, 0, "Passed"},
    {"vbl_nmi_09_even_odd_frames", "ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 120, 0, "Passed"},
    {"vbl_nmi_10_even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 220, 0, "Passed"},
    {"oam_read", "oam_read/oam_read.nes", 60, 0, "Passed"},
    {"ppu_open_bus", "ppu_open_bus/ppu_open_bus.nes", 380, 0, "Passed"},
    {"cpu_dummy_reads", "cpu_dummy_reads/cpu_dummy_reads.nes", 80, -1, "Passed"},
    {"dmc_dma_4016_read", "dmc_dma_during_read4/dma_4016_read.nes", 50, -1, "Passed"},
    {"dmc_dma_read_write_2007", "dmc_dma_during_read4/read_write_2007.nes", 50, -1, "Passed"},
    {"dmc_dma_2007_write", "dmc_dma_during_read4/dma_2007_write.nes", 60, -1, "Passed"},
    // These two check nothing themselves: they print the bytes that $2007
    // reads returned (after a DMC fetch halted LDX $2007, and after LDA
    // $20F7,X read $2007 twice in a row) and a CRC of that text, for a
    // comparison with a console. Reads of $2007 in consecutive CPU cycles
    // are each a read of their own (v steps for each: "44 55" after the
    // fetch, "22 44 55 66 77" after the double read) at every alignment; the
    // rows pin that text by its CRC.
    {"dmc_dma_2007_read", "dmc_dma_during_read4/dma_2007_read.nes", 60, -1, "5E3DF9C4"},
    {"dmc_dma_double_2007_read", "dmc_dma_during_read4/double_2007_read.nes", 60, -1, "85CFD627"},
});

INSTANTIATE_TEST_SUITE_P(Ppu, TestRom, ::testing::ValuesIn(ppu_roms), case_name);

// The MMC3 scanline counter, clocked through $2006 and by rendering.
const std::vector<rom_case> mmc3_roms = at_alignments({
    {"mmc3_test_2_1_clocking", "mmc3_test_2/rom_singles/1-clocking.nes", 60, 0, "Passed"},
    {"mmc3_test_2_2_details", "mmc3_test_2/rom_singles/2-details.nes", 60, 0, "Passed"},
    {"mmc3_test_2_3_a12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", 60, 0, "Passed"},
    {"mmc3_test_2_4_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 470, 0, "Passed"},
    {"mmc3_test_2_5_mmc3", "mmc3_test_2/rom_singles/5-MMC3.nes", 60, 0, "Passed"},
    // Known difference: this test is for the older MMC3 revision, which sets
    // no IRQ when a reload to 0 follows a count that reached 0 by itself; the
    // board is the newer chip, which test 5 checks.
    {"mmc3_test_2_6_mmc3_alt", "mmc3_test_2/rom_singles/6-MMC3_alt.nes", 60, 2,
     "IRQ shouldn't be set when reloading to 0 due to counter naturally reaching 0 previously"},
});

INSTANTIATE_TEST_SUITE_P(Mmc3, TestRom, ::testing::ValuesIn(mmc3_roms), case_name);

class AccuracyCoin : public ::testing::TestWithParam<int> {};

// The driver runs the suite to its end on its own; its verdict is the
// summary line, and the exit code agrees with it. The score itself belongs
// to the console model, not to the driver.
TEST_P(AccuracyCoin, RunsToTheEndAndReports) {
    int align = GetParam();
    CYC_REQUIRE_TESTROM(path, "AccuracyCoin/AccuracyCoin.nes");
    cyc_test::scratch_folder scratch;
    cyc_test::run_result r = cyc_test::run_binary(
        CYC_RUNNER_BIN, {path.string(), "--headless", "--acccoin", "--align", std::to_string(align)}, scratch.path);
    std::smatch m;
    std::regex summary("(?:^|\n)AccuracyCoin: (\\d+)/(\\d+) passed, (\\d+) failed, (\\d+) skipped, (\\d+) not run\n");
    ASSERT_TRUE(std::regex_search(r.out, m, summary)) << r.out << r.err;
    int passed = std::stoi(m[1]), total = std::stoi(m[2]), failed = std::stoi(m[3]),
        not_run = std::stoi(m[5]);
    EXPECT_EQ(141, total);
    EXPECT_EQ(total, passed) << r.out;
    EXPECT_EQ(failed || not_run ? 1 : 0, r.code) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("TIMEOUT")) << r.out;
    std::printf("%s", r.out.c_str());
}

// "$2002 flag timing" reads $2002 one dot later each frame across a line
// where a sprite-0 hit and the overflow happen a dot apart, and wants the
// hit readable no later than the overflow at every alignment.
INSTANTIATE_TEST_SUITE_P(Alignments, AccuracyCoin,
                         ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "align" + std::to_string(info.param); });

}  // namespace
