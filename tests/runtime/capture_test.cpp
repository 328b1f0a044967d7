// The capture log: the RAM code the interpreter ran, kept as instruction
// variants, chunk snapshots and volatile stores; its file merged into the
// next run's, and refused whole, never replaced, when a line is corrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cyc/machine/clock.h"
#include "cyc/runtime/capture.h"
#include "cyc/runtime/views.h"
#include "../support/capture_lines.h"
#include "../support/machine_fixture.h"
#include "../support/scratch.h"

namespace {

class Capture : public ::testing::Test {
protected:
    cyc_test::scratch_folder dir;
    std::string log = (dir.path / "capture.txt").string();

    void SetUp() override {
        cyc_test::boot(cyc_test::nrom_image{});
        cyc_views_reset();
        start_run();
    }
    void TearDown() override { cyc_capture_free(); }

    static void start_run() {
        cyc_capture_free();
        ASSERT_TRUE(cyc_capture_init());
    }
    static void put(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) cyc_hw.ram[address++ & 0x7FF] = b;
    }
    // Writes the log and returns its text.
    std::string write_log() {
        std::string error;
        EXPECT_GE(cyc_capture_log_write(log.c_str(), nullptr, &error), 0) << error;
        return cyc_test::read_text(log);
    }
    // The log's text, the file removed so that the next write does not merge it.
    std::string take_log() {
        std::string text = write_log();
        std::filesystem::remove(log);
        return text;
    }
};

// The lines of a text that begin with `word`.
std::vector<std::string> lines(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word, 0) == 0) out.push_back(line);
    return out;
}

TEST_F(Capture, StackPageCodeIsCountedButNeverCaptured) {
    put(0x01F0, {0xEA});
    put(0x0300, {0xA9, 0x01});
    uint64_t before = cyc_view_counters.ram_interpreted;
    cyc_capture_insn(0x01F0);
    cyc_capture_insn(0x0300);
    EXPECT_EQ(before + 2, cyc_view_counters.ram_interpreted);
    std::string text = take_log();
    EXPECT_EQ(std::vector<std::string>{"insn 0300 A901 1"}, lines(text, "insn"));
    std::vector<std::string> code = lines(text, "code");
    ASSERT_EQ(1u, code.size());
    EXPECT_NE(std::string::npos, code[0].find(" 1 0300")) << code[0];
}

// Code that rewrites its own operand gets a second variant, and from then
// on its snapshot matches on the opcode alone; a new opcode is new code.
TEST_F(Capture, RewrittenOperandsMatchTheirSnapshotOnTheOpcode) {
    put(0x0300, {0xA9, 0x01});
    cyc_capture_insn(0x0300);
    put(0x0301, {0x02});
    cyc_capture_insn(0x0300);
    std::string text = take_log();
    EXPECT_EQ((std::vector<std::string>{"insn 0300 A901 1", "insn 0300 A902 1"}), lines(text, "insn"));
    ASSERT_EQ(1u, lines(text, "code").size());
    put(0x0300, {0xA2});
    cyc_capture_insn(0x0300);
    EXPECT_EQ(2u, lines(take_log(), "code").size());
}

// LDA $1234 at $03FF: its last two bytes lie in the next chunk and are kept
// with the snapshot, so a later run of it matches though the chunk changed.
TEST_F(Capture, InstructionAtTheChunkEndMatchesTheBytesAfterTheChunk) {
    put(0x03FF, {0xAD, 0x34, 0x12});
    cyc_capture_insn(0x03FF);
    put(0x0200, {0x55});
    cyc_capture_insn(0x03FF);
    std::string text = take_log();
    std::vector<std::string> code = lines(text, "code");
    ASSERT_EQ(1u, code.size());
    EXPECT_NE(std::string::npos, code[0].find(" 2 03FF")) << code[0];
    std::vector<std::string> data = lines(text, "data");
    ASSERT_EQ(1u, data.size());
    EXPECT_EQ("AD3412", data[0].substr(data[0].size() - 6));
}

TEST_F(Capture, AChunkHoldsAtMost256Snapshots) {
    std::vector<uint8_t> data(CYC_CAPTURE_DATA);
    for (unsigned k = 0; k < 257; k++) {
        data[0] = uint8_t(k);
        data[1] = uint8_t(k >> 8);
        cyc_capture_code_snapshot(0, 0x0000, data.data(), data.data(), 2, 1);
    }
    std::string text = take_log();
    EXPECT_EQ(256u, lines(text, "code").size());
    EXPECT_EQ(std::vector<std::string>{"# 1 captures dropped (too many snapshots of one chunk)"},
              lines(text, "# 1 captures"));
}

TEST_F(Capture, VolatileStoresAddUpWhileTheTableGrows) {
    for (unsigned k = 0; k < 1500; k++) cyc_capture_volatile_store(uint16_t(k), uint8_t(k), 0xABCD0000u + k / 700, 1);
    cyc_capture_volatile_store(0x0123, 0x23, 0xABCD0000u, 2);
    std::vector<std::string> stores = lines(take_log(), "volatile");
    EXPECT_EQ(1500u, stores.size());
    EXPECT_NE(std::find(stores.begin(), stores.end(), "volatile 0123 23 ABCD0000 3"), stores.end());
}

// A second run adds its counts to the file's; what only the file holds stays.
TEST_F(Capture, TheNextRunMergesTheFile) {
    put(0x0300, {0xE8});
    for (int k = 0; k < 3; k++) cyc_capture_insn(0x0300);
    cyc_capture_volatile_store(0x0300, 0xCA, 0x11111111u, 1);
    cyc_test::write_bytes(log, write_log() + "insn 0500 EA 7\n");

    start_run();
    cyc_capture_insn(0x0300);
    std::string text = write_log();
    EXPECT_EQ((std::vector<std::string>{"insn 0300 E8 4", "insn 0500 EA 7"}), lines(text, "insn"));
    std::vector<std::string> code = lines(text, "code");
    ASSERT_EQ(1u, code.size());
    EXPECT_NE(std::string::npos, code[0].find(" 4 0300")) << code[0];
    EXPECT_EQ(std::vector<std::string>{"volatile 0300 CA 11111111 1"}, lines(text, "volatile"));
}

// A code line and its data line of 1026 bytes of $EA.
std::string code_pair(const std::string& head) { return cyc_test::capture_code(head, std::vector<uint8_t>(1026, 0xEA)); }

struct corrupt_case {
    std::string text;
    const char* reason;
};

TEST_F(Capture, ACorruptFileIsRefusedAndLeftAsItWas) {
    const std::string good = "# a log\ninsn 0300 EA 1\n\n";
    std::string short_data = code_pair("code 0000 HASH 1 0300");
    short_data.erase(short_data.size() - 3, 2);
    std::string bad_digit = code_pair("code 0000 HASH 1 0300");
    bad_digit[bad_digit.size() - 2] = 'G';
    const corrupt_case cases[] = {
        {"insn 0300 A9 01 1\n", "line 4: an insn line has an address, bytes and a count"},
        {"insn 0800 EA 1\n", "line 4: address 0800 is no RAM this program captures"},
        {"insn 10300 EA 1\n", "line 4: bad address 10300"},
        {"insn 0300 EA 4294967296\n", "line 4: bad count 4294967296"},
        {"insn 0300 E 1\n", "line 4: bad instruction bytes E"},
        {"insn 0300 A9010203 1\n", "line 4: bad instruction bytes A9010203"},
        {"volatile 0300 100 0 1\n", "line 4: bad value 100"},
        {"volatile 0300 10 123456789 1\n", "line 4: bad image 123456789"},
        {"hello\n", "line 4: not a line of a capture log"},
        {code_pair("code 0000 HASH 1 0300,0400"), "line 4: entry 0400 lies outside its chunk"},
        {code_pair("code 0400 HASH 1 03FF"), "line 4: entry 03FF lies outside its chunk"},
        {code_pair("code 0100 HASH 1 0100"), "line 4: address 0100 is no chunk start"},
        {code_pair("code 0000 HASH 1 0300,"), "line 4: bad address "},
        {code_pair("code 0000 12345678 1 0300"), "line 5: the hash is not that of the data"},
        {short_data, "line 5: the data line holds no 1026 bytes in hex"},
        {bad_digit, "line 5: the data line holds no 1026 bytes in hex"},
        {"code 0000 00000000 1 0300\ninsn 0300 EA 1\n", "line 5: a data line must follow the code line"},
        {"code 0000 00000000 1 0300", "line 5: a data line must follow the code line"},
    };
    put(0x0300, {0xEA});
    cyc_capture_insn(0x0300);
    for (const corrupt_case& c : cases) {
        std::string text = good + c.text;
        cyc_test::write_bytes(log, text);
        std::string error;
        EXPECT_EQ(-1, cyc_capture_log_write(log.c_str(), nullptr, &error)) << c.text;
        EXPECT_EQ(log + ": " + c.reason + "; it is left as it was", error);
        EXPECT_EQ(text, cyc_test::read_text(log));
    }
}

TEST_F(Capture, TheLogIsWrittenOnlyWhileItIsOn) {
    cyc_capture_free();
    std::string error;
    EXPECT_EQ(-1, cyc_capture_log_write(log.c_str(), nullptr, &error));
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
