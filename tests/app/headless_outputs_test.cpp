// Headless outputs written directly: the WAV header, numbered picture
// names, the pacing wait and the miss log's merge with an earlier file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/io/atomic.h"
#include "cyc/app/miss_log.h"
#include "cyc/app/outputs.h"
#include "cyc/app/pacing.h"
#include "../support/scratch.h"

namespace {

// Reads a little-endian 32-bit value; at + 3 must lie inside b. The top byte is widened to
// unsigned before its shift, because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// Reads from the start whatever the current position, and leaves the file open for the caller to
// close. The int c keeps a 0xFF byte distinct from EOF.
std::vector<uint8_t> file_bytes(FILE* f) {
    std::vector<uint8_t> bytes;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    return bytes;
}

TEST(WavHeader, DescribesMono16BitAt48kHz) {
    FILE* f = std::tmpfile();
    // 978 samples of two bytes are 1956 bytes, which with the 44-byte header make exactly 2000.
    // The header therefore overwrites the first 44 filler bytes and the rest stand for sample
    // data.
    std::vector<uint8_t> tail(2000, 0x5A);
    std::fwrite(tail.data(), 1, tail.size(), f);
    cyc_wav_header_write(f, 978);
    EXPECT_EQ(2000, std::ftell(f)) << "the header write returns to the end";
    std::vector<uint8_t> b = file_bytes(f);
    std::fclose(f);
    EXPECT_EQ("RIFF", std::string(b.begin(), b.begin() + 4));
    // The RIFF size leaves out its own 8-byte chunk header: 1956 + 36 = 1992 = 2000 - 8.
    EXPECT_EQ(2u * 978 + 36, le32(b, 4));
    EXPECT_EQ("WAVEfmt ", std::string(b.begin() + 8, b.begin() + 16));
    // In order: chunk size 16, format 1 (PCM), one channel, rate 0xBB80 = 48000, byte rate 0x17700
    // = 96000, 2 bytes per sample frame, 16 bits per sample.
    const uint8_t fmt[] = {16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0, 2, 0, 16, 0};
    EXPECT_EQ(std::vector<uint8_t>(fmt, fmt + 20), std::vector<uint8_t>(b.begin() + 16, b.begin() + 36));
    EXPECT_EQ("data", std::string(b.begin() + 36, b.begin() + 40));
    EXPECT_EQ(2u * 978, le32(b, 40));
    // The first byte after the header is still filler, so the write stopped at 44 bytes.
    EXPECT_EQ(0x5A, b[44]);
}

// Past 4 GB the sizes stop at the largest even value instead of wrapping.
TEST(WavHeader, ClampsSizesThatDoNotFit) {
    // The RIFF size is the data size plus 36 and must fit 32 bits too, so data stops at
    // 0xFFFFFFDA, giving 0xFFFFFFFE. 0x7FFFFFED samples reach that limit exactly; 1 << 31 samples
    // would otherwise wrap to a size of 0.
    for (uint64_t samples : {uint64_t(1) << 31, uint64_t(0x7FFFFFED), uint64_t(1) << 40}) {
        FILE* f = std::tmpfile();
        cyc_wav_header_write(f, samples);
        std::vector<uint8_t> b = file_bytes(f);
        std::fclose(f);
        EXPECT_EQ(0xFFFFFFDAu, le32(b, 40)) << samples;
        EXPECT_EQ(0xFFFFFFFEu, le32(b, 4)) << samples;
    }
    FILE* f = std::tmpfile();
    cyc_wav_header_write(f, 0x7FFFFFEC);
    EXPECT_EQ(0xFFFFFFD8u, le32(file_bytes(f), 40)) << "the largest size that fits is kept";
    std::fclose(f);
}

TEST(ShotPath, NumbersBeforeTheExtension) {
    struct shot_case {
        const char* path;
        long number;
        const char* want;
    };
    // A dot in a folder name is no extension, a name without one gets .png, and only the last dot
    // of "shot.v1.png" splits it. Five digits are a minimum width, so 654321 is not cut.
    const shot_case cases[] = {
        {"shots/a.b/pic", 7, "shots/a.b/pic_00007.png"},
        {"x.png", 654321, "x_654321.png"},
        {"out/frame.bmp", 0, "out/frame_00000.bmp"},
        {"c:\\pics.d\\shot.v1.png", 42, "c:\\pics.d\\shot.v1_00042.png"},
    };
    for (const shot_case& c : cases) EXPECT_EQ(c.want, cyc_shot_path(c.path, c.number)) << c.path;
    std::string long_path = std::string(2000, 'd') + "/shot.png";
    EXPECT_EQ(std::string(2000, 'd') + "/shot_00003.png", cyc_shot_path(long_path.c_str(), 3)) << "kept whole";
}

TEST(Pacing, WaitsUntilTheDeadline) {
    double deadline = cyc_clock_seconds() + 0.005;
    cyc_sleep_until(deadline);
    EXPECT_GE(cyc_clock_seconds(), deadline);
    cyc_sleep_until(0.0);  // long past: returns at once
}

// A 32-page cartridge (128 KB of PRG) whose $C000 window shows page 6.
class MissLog : public ::testing::Test {
protected:
    // Stands in for the mapper's current state: the merge needs it for old lines that give an
    // address but no bank.
    static unsigned page_at(uint16_t address) { return address >= 0xC000 && address < 0xD000 ? 6 : 31; }

    // Counts hold 32768 entries for each of the 32 pages. Opcodes hold 32 bytes, a bit for each of
    // the 256 opcode values, per RAM address.
    void SetUp() override {
        counts.assign(size_t(32) << 15, 0);
        ram.assign(65536, 0);
        opcodes.assign(65536 * 32, 0);
    }
    // The page sits above the low 15 address bits: page 0x1F at $E000 is entry 0xF8000 | 0x6000 =
    // 0xFE000.
    uint32_t& count(unsigned page, unsigned address) { return counts[page << 15 | (address & 0x7FFF)]; }
    // The tables are passed as pointers into the fixture's vectors. Results land in merged,
    // printed and complaint, and the file itself is not read back.
    void merge_only(const char* writer = "cyc_interp") {
        cyc_miss_tables t{counts.data(), 32, ram.data(), opcodes.data(), writer, page_at};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        merged = cyc_miss_log_merge(path.c_str(), t);
        complaint = ::testing::internal::GetCapturedStderr();
        printed = ::testing::internal::GetCapturedStdout();
    }
    // Returns what is on disk afterwards, which after a failed merge is the old content.
    std::string merge(const char* writer = "cyc_interp") {
        merge_only(writer);
        return cyc_test::read_text(path);
    }

    cyc_test::scratch_folder scratch;
    std::string path = (scratch.path / "miss.txt").string();
    std::vector<uint32_t> counts, ram;
    std::vector<uint8_t> opcodes;
    std::string printed, complaint;
    bool merged = false;
};

constexpr const char* HEADER =
    "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
    "# Written by cyc_interp --miss-log (merged across runs).\n";

TEST_F(MissLog, MergesEveryLineFormIntoTheCurrentOne) {
    cyc_test::write_bytes(scratch.path / "miss.txt",
                          std::string("# an old comment\n"
                                      "4k:1F:E000 5\n"
                                      "0F:F123 2\n"
                                      "C000 4\n"
                                      "4k:00:7FF0 3\n"
                                      "4k:20:8000 3\n"
                                      "10:8000 1\n"
                                      "4k:02:9000\n"
                                      "4k:03:9001 0\n"
                                      "4k:04:A000 4294967290\n"
                                      "nonsense\n"));
    // Bank 0F without "4k:" is an 8 KB bank, so $F123 falls in page 2 * 15 + 1 = 0x1F; by the same
    // rule bank 10 starts at page 32, past the end, and is dropped like page 20 and address $7FF0.
    // Bare C000 takes page 6 from page_at. A missing or zero count becomes 1, and 4294967290 + 9
    // stops at the 32-bit maximum.
    count(0x1F, 0xE000) = 3;
    count(0x04, 0xA000) = 9;
    count(0x00, 0x8000) = 1;
    EXPECT_EQ(std::string(HEADER) +
                  "4k:00:8000 1\n"
                  "4k:02:9000 1\n"
                  "4k:03:9001 1\n"
                  "4k:04:A000 4294967295\n"
                  "4k:06:C000 4\n"
                  "4k:1F:E000 8\n"
                  "4k:1F:F123 2\n",
              merge());
    // Three is the number of addresses counted in this run, not the seven lines in the merged
    // file.
    EXPECT_EQ("miss-log: 3 ROM addresses started an instruction on the interpreter this run -> " + path + "\n",
              printed);
}

TEST_F(MissLog, ListsRamStartsAsComments) {
    ram[0x0300] = 12;
    // One bit per opcode: 0xA9 is bit 1 of byte 21. Below, 0x03 in byte 0 marks opcodes 0x00 and
    // 0x01, hence two distinct ones at $6004.
    opcodes[0x0300 * 32 + (0xA9 >> 3)] = 1 << (0xA9 & 7);
    ram[0x6004] = 2;
    opcodes[0x6004 * 32 + 0] = 0x03;
    EXPECT_EQ(std::string(HEADER) +
                  "#\n# 2 RAM addresses also started an instruction this run (not seedable).\n"
                  "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
                  "# there; 1 means only operands change at that address.\n# address count opcodes\n"
                  "# 0300 12 1\n"
                  "# 6004 2 2\n"
                  "# 1 addresses with one opcode, 1 with several\n",
              merge());
    EXPECT_EQ("miss-log: 0 ROM addresses started an instruction on the interpreter this run -> " + path + "\n",
              printed);
}

// The file is replaced whole: where it cannot be written the old one stays,
// and the merge fails with a message. Every temporary name the replacement
// could use is taken here.
TEST_F(MissLog, KeepsTheOldFileWhenItCannotBeWritten) {
    cyc_test::write_bytes(scratch.path / "miss.txt", std::string("4k:01:8000 2\n"));
    // The names carry this process's id and an attempt number, so the loop must cover every number
    // below CYC_ATOMIC_ATTEMPTS; one left free would let the write succeed.
    for (unsigned n = 0; n < CYC_ATOMIC_ATTEMPTS; n++)
        cyc_test::write_bytes(path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(n), std::string());
    // A merge that went through would write 3 here, so the 2 read back shows the file is
    // untouched.
    count(1, 0x8000) = 1;
    EXPECT_EQ("4k:01:8000 2\n", merge());
    EXPECT_FALSE(merged);
    EXPECT_EQ("", printed) << "no \"-> PATH\" for a file not written";
    EXPECT_EQ("cannot write " + path + "; it is left as it was\n", complaint);
}

// An existing file that cannot be read is not replaced by this run's counts
// alone: here it is over the bound (a sparse file, so nothing is written).
TEST_F(MissLog, KeepsAnOldFileItCannotRead) {
    cyc_test::write_bytes(scratch.path / "miss.txt", std::string("4k:01:8000 2\n"));
    std::filesystem::resize_file(path, CYC_MISS_LOG_LIMIT + 1);
    count(1, 0x8000) = 1;
    // merge() would read the oversized file back into memory; its size alone is enough to show it
    // was kept.
    merge_only();
    EXPECT_FALSE(merged);
    EXPECT_EQ(CYC_MISS_LOG_LIMIT + 1, std::filesystem::file_size(path));
    EXPECT_EQ("cannot read " + path + ": larger than " + std::to_string(CYC_MISS_LOG_LIMIT) +
                  " bytes; it is left as it was\n",
              complaint);
    EXPECT_EQ("", printed);
}

}  // namespace
