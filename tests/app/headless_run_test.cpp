// The headless run as users meet it: the real cyc_runner on the project's
// own programs and on small images, its output files decoded by readers
// written from the formats (frame log, WAV, PNG through an independent
// decoder), its exit codes and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cyc/ppu/palette.h"
#include "../support/scratch.h"
#include "../support/frame_log_file.h"
#include "../support/run_binary.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using cyc_test::read_text;
using cyc_test::run_result;

// A program that increments $6000 once and then idles in a JMP to itself,
// on a cartridge with or without (battery-backed) work RAM.
std::vector<uint8_t> idle_image(uint8_t work_ram_units, bool battery = false) {
    // The bytes are INC $6000 at $8000 and JMP $8003 at $8003, so instructions start at just two
    // addresses. MissLogMergesAcrossRuns relies on exactly those two, so a change to this program
    // changes the lines that test expects.
    cyc_test::nrom_image image;
    image.put(0x8000, {0xEE, 0x00, 0x60, 0x4C, 0x03, 0x80});
    for (uint16_t v : {0xFFFA, 0xFFFC, 0xFFFE}) image.vector(v, 0x8000);
    // The header's byte 8 counts work RAM in units of 8 KB: with 1 the frame log test finds 8192
    // bytes of it, with 0 none.
    image.byte8 = work_ram_units;
    std::vector<uint8_t> bytes = image.bytes();
    // Bit 1 of header byte 6 marks battery-backed RAM. It is set in the finished bytes, so this
    // has to follow image.bytes().
    if (battery) bytes[6] |= 2;
    return bytes;
}

// Reads controller 1 in its NMI handler into $6000, once per frame.
std::vector<uint8_t> pad_reader_image() {
    cyc_test::nrom_image image;
    image.put(0x8000, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x05, 0x80});  // NMI on, then idle
    // After the strobe each read of $4016 gives one button in bit 0; LSR moves it into the carry
    // and ROL shifts it into $6000. Eight rounds push the old value out completely, so nothing has
    // to clear it. The first button read, A, ends in bit 7 and the fourth, START, in bit 4. The
    // branch offset $F6 is -10, back to the LDA $4016.
    image.put(0x8010, {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40,  // strobe
                       0xA2, 0x08, 0xAD, 0x16, 0x40, 0x4A, 0x2E, 0x00, 0x60,      // 8 x: bit into $6000
                       0xCA, 0xD0, 0xF6, 0x40});
    image.vector(0xFFFA, 0x8010);
    image.vector(0xFFFC, 0x8000);
    image.vector(0xFFFE, 0x8000);
    // Without work RAM there would be nothing at $6000 to hold the buttons, and the frame log's
    // wram area, where InputScriptPressesButtons looks for them, would be empty.
    image.byte8 = 1;
    return image.bytes();
}

// GoogleTest builds a new fixture object for each test, so each one gets its own scratch folder
// with freshly written images, and outputs of one test can't be mistaken for those of another.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_test::write_bytes(dir / "idle.nes", idle_image(0));
        cyc_test::write_bytes(dir / "wram.nes", idle_image(1));
        cyc_test::write_bytes(dir / "battery.nes", idle_image(1, true));
        cyc_test::write_bytes(dir / "pads.nes", pad_reader_image());
    }
    // "{dir}" stands for the test's folder, "{tone}", "{scene}" and "{ram}"
    // for the tone, picture and RAM-code programs.
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> names[] = {
            {"{dir}", dir.string()},
            {"{tone}", cyc_test::program("apu_square").string()},
            {"{scene}", cyc_test::program("ppu_scene").string()},
            {"{ram}", cyc_test::program("ram_code").string()}};
        // Each search starts again at the beginning of the text, which replaces repeated marks
        // too. A value that contained its own mark would keep this loop going forever.
        for (const auto& [name, value] : names)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
        return text;
    }
    run_result runner(std::initializer_list<const char*> args) const {
        std::vector<std::string> expanded;
        for (const char* a : args) expanded.push_back(expand(a));
        return cyc_test::run_binary(CYC_RUNNER_BIN, expanded, dir);
    }

    // Members are initialised in the order they are declared, and dir copies scratch.path, so
    // scratch has to stay above dir.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

// Splits at newlines and drops them. Text after the last newline is left out, so "a\nb" gives just
// "a" and the line counts in the tests count finished lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

// Reads four bytes, lowest first: 80 BB 00 00 gives 0xBB80, or 48000. The cast to uint8_t comes
// before the widening, since a signed char of 0x80 would otherwise fill the upper bits with ones.
// The caller makes sure that at + 3 is inside the string.
uint32_t le32(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return uint32_t(uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

TEST_F(Headless, WavHoldsEverySampleOfTheRun) {
    run_result r = runner({"{tone}", "--frames", "30", "--wav-out", "{dir}/tone.wav"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("audio: 48000 Hz, nes output stage (the board's default)\n")) << r.out;
    std::string wav = read_text(dir / "tone.wav");
    // Stops the test here on a short file, because the header reads at offsets 4 and 40 would run
    // past its end.
    ASSERT_GE(wav.size(), 44u);
    uint32_t data = le32(wav, 40);
    EXPECT_EQ(wav.size(), 44 + size_t(data));
    // The RIFF size at offset 4 doesn't count its own field or the four bytes before it: 44 header
    // bytes less 8 leave 36, plus the data.
    EXPECT_EQ(data + 36, le32(wav, 4));
    size_t samples = data / 2;
    // Thirty frames at 60.0988 a second make about 23960 samples of two bytes each. The tolerance
    // of 800 is about one frame of sound, 48000 / 60.0988 = 798.7.
    EXPECT_NEAR(30 * 48000 / 60.0988, double(samples), 800.0);
    int16_t low = 0, high = 0;
    for (size_t i = 0; i < samples; i++) {
        // The low byte comes first. Both go through uint8_t so that a low byte of 0x80 or more
        // doesn't spread its sign over the high one.
        int16_t s = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
        low = std::min(low, s);
        high = std::max(high, s);
    }
    EXPECT_GT(high - low, 1000) << "the 440 Hz tone is in the file";

    // Naming the console replaces the default stage, and the message loses its "(the board's
    // default)". Comparing the position with 0 requires the line to be the first of the output.
    r = runner({"{tone}", "--frames", "1", "--console", "famicom", "--wav-out", "{dir}/fc.wav"});
    EXPECT_EQ(0u, r.out.find("audio: 48000 Hz, famicom output stage\n")) << r.out;
}

TEST_F(Headless, FrameLogHoldsOneRecordPerLoggedFrame) {
    run_result r = runner({"{dir}/idle.nes", "--frames", "3", "--frame-log", "{dir}/all.log"});
    ASSERT_EQ(0, r.code) << r.err;
    cyc_test::frame_log log = cyc_test::read_frame_log(dir / "all.log");
    ASSERT_EQ("", log.error);
    EXPECT_EQ(2u, log.version);
    ASSERT_EQ(3u, log.records.size());
    for (uint32_t m = 0; m < 3; m++) {
        const cyc_test::frame_record& rec = log.records[m];
        EXPECT_EQ(m, rec.frame);
        // The 36 + 32 + 256 bytes are there in both layouts this test checks; the other terms are
        // the nonzero areas of the size list below. The last, 122880, is 256 x 240 pixels of two
        // bytes, and the whole record comes to 127300.
        EXPECT_EQ(36u + 32 + 256 + 2048 + 2048 + 122880, rec.bytes) << "CHR ROM and no work RAM";
        const uint32_t sizes[6] = {2048, 2048, 0, 0, 122880, 0};
        EXPECT_TRUE(std::equal(sizes, sizes + 6, rec.sizes));
        if (m > 0) {
            // A frame is 341 x 262 picture dots at three to a CPU cycle, about 29780.67 cycles.
            // That isn't a whole number, so the distance between two records can't be one fixed
            // count and needs a tolerance.
            EXPECT_NEAR(29780.5, double(rec.cycles - log.records[m - 1].cycles), 2.0);
        }
    }

    // The range names its first and last frame, both included: 5:5 leaves one record out of ten
    // frames, and that record still carries its frame number, 5.
    r = runner({"{dir}/wram.nes", "--frames", "10", "--frame-log", "{dir}/one.log", "--frame-log-frames", "5:5"});
    ASSERT_EQ(0, r.code) << r.err;
    log = cyc_test::read_frame_log(dir / "one.log");
    ASSERT_EQ(1u, log.records.size()) << log.error;
    EXPECT_EQ(5u, log.records[0].frame);
    EXPECT_EQ(8192u, log.records[0].sizes[2]);
    EXPECT_EQ(36u + 32 + 256 + 2048 + 2048 + 8192 + 122880, log.records[0].bytes);
    // The program runs its INC once, before the idle loop, so the value is still 1 in frame 5.
    EXPECT_EQ(1, log.records[0].wram[0]) << "the program's INC $6000";
}

// In mesen mode the record is taken when the picture unit reaches line 240,
// one scanline (about 114 CPU cycles) before the vertical blank ends the
// frame.
TEST_F(Headless, MesenFrameLogPointIsOneLineEarlier) {
    // This run logs all eight frames, so the record at index 5 is frame 5 and can be set against
    // the single record of the second run.
    run_result r = runner({"{scene}", "--frames", "8", "--frame-log", "{dir}/v.log"});
    ASSERT_EQ(0, r.code) << r.err;
    r = runner({"{scene}", "--frames", "8", "--frame-log", "{dir}/m.log", "--frame-log-at", "mesen",
                "--frame-log-frames", "5:5"});
    ASSERT_EQ(0, r.code) << r.err;
    cyc_test::frame_log vblank = cyc_test::read_frame_log(dir / "v.log");
    cyc_test::frame_log mesen = cyc_test::read_frame_log(dir / "m.log");
    ASSERT_EQ(8u, vblank.records.size()) << vblank.error;
    ASSERT_EQ(1u, mesen.records.size()) << mesen.error;
    EXPECT_EQ(5u, mesen.records[0].frame);
    // One scanline is 341 dots, or 113.67 CPU cycles. The mesen count is subtracted from the later
    // one, so the order of the two matters.
    EXPECT_NEAR(114.0, double(vblank.records[5].cycles - mesen.records[0].cycles), 8.0);
}

// The screenshot decodes, with an independent PNG reader, to the palette
// colours of the picture the frame log holds for the same frame.
TEST_F(Headless, ScreenshotShowsTheLastFrame) {
    // Frames count from 0, so the last of ten is frame 9, the one the range 9:9 logs.
    run_result r = runner({"{scene}", "--frames", "10", "--screenshot", "{dir}/shot.png", "--frame-log",
                           "{dir}/f.log", "--frame-log-frames", "9:9"});
    ASSERT_EQ(0, r.code) << r.err;
    cyc_test::frame_log log = cyc_test::read_frame_log(dir / "f.log");
    ASSERT_EQ(1u, log.records.size()) << log.error;
    std::string decoded;
    std::string decode = "python3 " CYC_SOURCE_DIR "/tests/tools/png_decode.py " + (dir / "shot.png").string();
    FILE* pipe = popen(decode.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buf[65536];
    // The pipe is read to its end before pclose, as the decoder could otherwise still be writing
    // when its reader goes away. Appending by length keeps the bytes exactly as they came.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) decoded.append(buf, n);
    ASSERT_EQ(0, pclose(pipe)) << decoded;
    // The runner is a separate process, so the test has to build the palette table in its own
    // memory before the loop reads it.
    cyc_palette_build();
    std::string want = "256 240\n";
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 256; x++) {
            char hex[8];
            // The mask 511 keeps the index within 512 entries, and 0xFFFFFF drops the top byte, so
            // that %06x prints exactly six digits, which fit in hex with their terminator.
            std::snprintf(hex, sizeof hex, "%06x", cyc_palette[log.records[0].picture[y * 256 + x] & 511] & 0xFFFFFF);
            want += hex;
            want += x == 255 ? '\n' : ' ';
        }
    }
    // The two texts are compared as a bool because each is 430,088 characters long when right; a
    // failure then shows the first 200 instead of both in full.
    EXPECT_TRUE(want == decoded) << decoded.substr(0, 200);
    // Two blank pictures would also match each other, so this checks that the scene has more than
    // eight different pixel values.
    std::set<uint16_t> colours(log.records[0].picture.begin(), log.records[0].picture.end());
    EXPECT_GT(colours.size(), 8u) << "the scene's tiles and sprites are drawn";
}

TEST_F(Headless, NumberedShotsAndTheLastOne) {
    // With five frames and a step of 2, frames 0, 2 and 4 get numbered files. The plain s.png
    // comes as well, although the last frame, 4, already has a numbered one.
    run_result r = runner({"{dir}/idle.nes", "--frames", "5", "--screenshot", "{dir}/s.png", "--shot-every", "2"});
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") files.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no particular order. Sorted, s.png comes first
    // because '.' is below '_'.
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"s.png", "s_00000.png", "s_00002.png", "s_00004.png"}), files);
}

TEST_F(Headless, DumpsAndTraceAtTheirFrames) {
    // Each dump asks for a different frame, so one taken at the wrong frame shows up as a cycle
    // count that belongs to another record of the log.
    run_result r = runner({"{dir}/idle.nes", "--frames", "4", "--state-frame", "1", "--state-out", "{dir}/state.txt",
                           "--mem-frame", "2", "--mem-out", "{dir}/mem.txt", "--trace-frame", "3", "--trace-out",
                           "{dir}/trace.txt", "--frame-log", "{dir}/f.log"});
    ASSERT_EQ(0, r.code) << r.err;
    cyc_test::frame_log log = cyc_test::read_frame_log(dir / "f.log");
    ASSERT_EQ(4u, log.records.size()) << log.error;
    std::string state = read_text(dir / "state.txt");
    EXPECT_NE(std::string::npos, state.find("hw.cycles " + std::to_string(log.records[1].cycles) + "\n")) << state;
    std::string mem = read_text(dir / "mem.txt");
    EXPECT_EQ(0u, mem.find("cycles " + std::to_string(log.records[2].cycles) + "\n")) << mem.substr(0, 80);
    // Each trace line starts with its cycle: all of them lie in frame 3.
    std::vector<std::string> trace = lines(read_text(dir / "trace.txt"));
    // An idle frame holds roughly 29780 / 3 = 9900 JMPs of three cycles, far above this bound.
    // Stopping here also keeps front() and back() off an empty list.
    ASSERT_GT(trace.size(), 1000u);
    // Record 2 is taken where frame 3 begins and record 3 where it ends, so these two counts
    // bracket the trace. stoull stops at the first character that isn't a digit, which leaves the
    // rest of the line out.
    EXPECT_GE(std::stoull(trace.front()), log.records[2].cycles);
    EXPECT_LE(std::stoull(trace.back()), log.records[3].cycles);

    r = runner({"{dir}/idle.nes", "--frames", "2", "--trace-out", "{dir}/never.txt"});
    EXPECT_EQ(0, r.code);
    EXPECT_FALSE(fs::exists(dir / "never.txt")) << "no --trace-frame, no trace file";
}

// Hash lines: one per frame, the same bytes on a second run, each naming
// the frame and the cycle count the frame log holds for it.
TEST_F(Headless, HashLinesRepeatAcrossRuns) {
    // The first run writes a frame log and the second doesn't, so equal files also show that
    // logging leaves the hashes alone.
    run_result r = runner({"{tone}", "--frames", "4", "--hash-out", "{dir}/a.txt", "--frame-log", "{dir}/f.log"});
    ASSERT_EQ(0, r.code) << r.err;
    r = runner({"{tone}", "--frames", "4", "--hash-out", "{dir}/b.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    std::string a = read_text(dir / "a.txt");
    EXPECT_EQ(a, read_text(dir / "b.txt"));
    cyc_test::frame_log log = cyc_test::read_frame_log(dir / "f.log");
    std::vector<std::string> hash_lines = lines(a);
    ASSERT_EQ(4u, hash_lines.size()) << a;
    ASSERT_EQ(4u, log.records.size()) << log.error;
    // The two groups capture the frame number and the cycle count, which are compared with the
    // log. The other fields are checked for their form alone.
    std::regex form("(\\d+) trace=[0-9A-F]{16} mem=[0-9A-F]{16} PC=[0-9A-F]{4} A=[0-9A-F]{2} X=[0-9A-F]{2} "
                    "Y=[0-9A-F]{2} S=[0-9A-F]{2} P=[0-9A-F]{2} int=[01][01] cycles=(\\d+) hw=[0-9A-F]{16}");
    for (size_t m = 0; m < hash_lines.size(); m++) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(hash_lines[m], match, form)) << hash_lines[m];
        EXPECT_EQ(std::to_string(m), match[1]);
        EXPECT_EQ(std::to_string(log.records[m].cycles), match[2]);
    }
}

TEST_F(Headless, SummaryLines) {
    run_result r = runner({"{dir}/idle.nes", "--frames", "0"});
    // With no cycles at all the share is still printed as 0.0%, and the line about interpreted
    // code is absent.
    EXPECT_EQ("mode=native frames=0 cycles=0 native_cycles=0 (0.0%)\n", r.out);
    r = runner({"{dir}/idle.nes", "--frames", "2", "--interp-only"});
    std::regex interp_only("mode=interp-only frames=2 cycles=(\\d+) native_cycles=0 \\(0\\.0%\\)\n");
    EXPECT_TRUE(std::regex_match(r.out, interp_only)) << r.out;
    r = runner({"{dir}/idle.nes", "--frames", "2"});
    // The image is made up by this test and gets no native code here, so ROM on the interpreter
    // makes up the full 100%. regex_match has to cover the whole output, so an extra line fails.
    std::regex native("mode=native frames=2 cycles=(\\d+) native_cycles=0 \\(0\\.0%\\)\n"
                      "  interpreted: ROM \\d+ \\(100\\.0%, add to cycle_seed_file\\)  RAM 0 \\(0\\.0%, CPU RAM "
                      "code no view covers: --capture-log\\)\n");
    EXPECT_TRUE(std::regex_match(r.out, native)) << r.out;
}

// The miss log of a second run adds its counts to the first run's, read in
// all three line forms.
TEST_F(Headless, MissLogMergesAcrossRuns) {
    run_result r = runner({"{dir}/idle.nes", "--frames", "3", "--miss-log", "{dir}/first.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("miss-log: 2 ROM addresses started an instruction on the interpreter "
                                            "this run -> " + expand("{dir}/first.txt\n")))
        << r.out;
    std::vector<std::string> first = lines(read_text(dir / "first.txt"));
    ASSERT_EQ(4u, first.size());
    EXPECT_EQ("4k:00:8000 1", first[2]);
    // How often the idle JMP runs depends on the length of the frames, so its count is read from
    // the first log instead of being fixed here.
    unsigned loops = 0;
    ASSERT_EQ(1, std::sscanf(first[3].c_str(), "4k:00:8003 %u", &loops)) << first[3];

    // The added lines give an address with a bank, an address alone, and the 4k form the runner
    // itself writes. The last names an address this program never runs.
    cyc_test::write_bytes(dir / "second.txt", read_text(dir / "first.txt") + "00:8000 2\n8003 4\n4k:07:F000 9\n");
    r = runner({"{dir}/idle.nes", "--frames", "3", "--miss-log", "{dir}/second.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<std::string> second = lines(read_text(dir / "second.txt"));
    // $8000 adds up to 1 from the first run, 2 from the added line and 1 from this run, so 4.
    // $8003 gets the loop count twice plus 4, and $F000 keeps its 9.
    std::vector<std::string> want = {first[0], first[1], "4k:00:8000 4",
                                     "4k:00:8003 " + std::to_string(2 * loops + 4), "4k:07:F000 9"};
    EXPECT_EQ(want, second);
}

// The RAM-code program runs its routine in RAM 3 times a frame; a second
// run doubles every count of the first and keeps what only the file held.
TEST_F(Headless, CaptureLogMergesAcrossRuns) {
    run_result r = runner({"{ram}", "--frames", "20", "--capture-log", "{dir}/cap.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("capture-log: 1938 RAM instructions ran with no view this run; 13 "
                                            "instruction variants -> " + expand("{dir}/cap.txt\n")))
        << r.out;
    std::vector<std::string> first = lines(read_text(dir / "cap.txt"));
    // Three lines come first, the 13 instruction lines fill indexes 3 to 15, and two more follow,
    // the last being the snapshot.
    ASSERT_EQ(18u, first.size());
    // 57 is 3 x 19, one frame's share short of 3 x 20. The instruction at 0304 runs four times as
    // often, 228.
    EXPECT_EQ("insn 0300 E604 57", first[3]);
    EXPECT_EQ("insn 0304 A501 228", first[5]);

    cyc_test::write_bytes(dir / "cap.txt", read_text(dir / "cap.txt") + "insn 0500 EA 7\n");
    r = runner({"{ram}", "--frames", "20", "--capture-log", "{dir}/cap.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<std::string> second = lines(read_text(dir / "cap.txt"));
    ASSERT_EQ(19u, second.size());
    for (size_t k = 3; k < 16; k++) {
        unsigned one = 0, two = 0;
        // The %*s fields are skipped and don't count as conversions, so a good line returns 1.
        ASSERT_EQ(1, std::sscanf(first[k].c_str(), "insn %*s %*s %u", &one)) << first[k];
        ASSERT_EQ(1, std::sscanf(second[k].c_str(), "insn %*s %*s %u", &two)) << second[k];
        // The text up to the last space is the address and the instruction bytes; comparing it
        // shows that both logs list the same instructions in the same order.
        EXPECT_EQ(first[k].substr(0, first[k].rfind(' ')), second[k].substr(0, second[k].rfind(' ')));
        EXPECT_EQ(2 * one, two) << second[k];
    }
    // The added instruction comes after the 13 others and moves the trailing lines down by one, so
    // the snapshot goes from index 17 to 18.
    EXPECT_EQ("insn 0500 EA 7", second[16]);
    EXPECT_EQ(first[17], second[18]) << "the same snapshot";
}

// A corrupt file is not replaced with less: the run says why and ends with 2.
TEST_F(Headless, CorruptCaptureLogIsLeftAsItWas) {
    // The first line is well formed and the second has x for a count, so a run that kept just the
    // readable part would change the file and fail the last check.
    std::string corrupt = "insn 0300 E604 57\ninsn 0302 A004 x\n";
    cyc_test::write_bytes(dir / "cap.txt", corrupt);
    run_result r = runner({"{ram}", "--frames", "2", "--capture-log", "{dir}/cap.txt"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand("{dir}/cap.txt: line 2: bad count x; it is left as it was\ncannot write {dir}/cap.txt\n"), r.err);
    EXPECT_EQ(corrupt, read_text(dir / "cap.txt"));
}

TEST_F(Headless, RamViewListOfAProgramWithoutViews) {
    run_result r = runner({"{ram}", "--frames", "2", "--ram-view-list", "{dir}/views.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("# RAM views: index hash first-last entries folded-bytes runs state\n", read_text(dir / "views.txt"));
}

TEST_F(Headless, RingDump) {
    run_result r = runner({"{dir}/idle.nes", "--frames", "2", "--ring-out", "{dir}/ring.txt"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_TRUE(fs::exists(dir / "ring.txt"));
}

// The arguments and the message keep their marks until the test runs, because the table is built
// before a scratch folder exists.
struct refusal_case {
    const char* name;
    std::vector<const char*> args;
    int code;
    const char* err;
    // GoogleTest finds this by argument lookup and prints the case's name in place of the raw
    // bytes of the struct.
    friend void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }
};

class HeadlessExit : public Headless, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(HeadlessExit, CodeAndMessage) {
    const refusal_case& c = GetParam();
    // The list comes from the table as a vector, which runner() can't take as its
    // initializer_list, so the expansion is done here.
    std::vector<std::string> args;
    for (const char* a : c.args) args.push_back(expand(a));
    run_result r = cyc_test::run_binary(CYC_RUNNER_BIN, args, dir);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(expand(c.err), r.err);
}

const refusal_case refusal_cases[] = {
    {"input_unreadable", {"{dir}/idle.nes", "--input", "{dir}/none.txt"}, 2,
     "cannot read {dir}/none.txt: No such file or directory\n"},
    {"spam_with_acccoin_needs_frames", {"{dir}/idle.nes", "--acccoin", "--spam", "0", "1"}, 2,
     "--spam with --acccoin needs --frames\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, HeadlessExit, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The script's buttons reach the program, which reads them in the NMI that
// opens the frame they are set for (a frame runs from one vertical blank to
// the next).
TEST_F(Headless, InputScriptPressesButtons) {
    // Frame 2 presses A and START on controller 1 and B on controller 2, and frame 4 releases
    // controller 1. The program reads $4016 alone, so the B must not show in its byte.
    cyc_test::write_bytes(dir / "in.txt", std::string("2 A+START\n2 2:B\n4 -\n"));
    run_result r = runner({"{dir}/pads.nes", "--frames", "7", "--input", "{dir}/in.txt", "--frame-log", "{dir}/f.log"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find(expand("input: 3 steps, 0 disk events from {dir}/in.txt\n"))) << r.out;
    cyc_test::frame_log log = cyc_test::read_frame_log(dir / "f.log");
    ASSERT_EQ(7u, log.records.size()) << log.error;
    std::vector<int> seen;
    for (const cyc_test::frame_record& rec : log.records) seen.push_back(rec.wram[0]);
    // A in bit 7 and START in bit 4 make 0x90. Frame 3 has no line of its own and keeps the
    // buttons of frame 2.
    EXPECT_EQ((std::vector<int>{0, 0, 0x90, 0x90, 0, 0, 0}), seen);
}

TEST_F(Headless, BadDiskLineInTheScriptEndsTheRun) {
    // The faulty line is meant for frame 20, but the log must hold no record at all: the whole
    // script is checked before the run starts.
    cyc_test::write_bytes(dir / "in.txt", std::string("10 A\n20 DISK_SELECT\n"));
    run_result r = runner({"{dir}/idle.nes", "--input", "{dir}/in.txt", "--frame-log", "{dir}/f.log"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand("{dir}/in.txt: bad disk command: DISK_SELECT\n"), r.err);
    EXPECT_EQ(0u, cyc_test::read_frame_log(dir / "f.log").records.size()) << "before the first frame";
}

}  // namespace
