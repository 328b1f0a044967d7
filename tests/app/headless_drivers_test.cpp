// The AccuracyCoin drivers on a made-up ROM that lays out its tables the way
// the test ROM does, with the driver's RAM bytes set by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "cyc/app/drivers.h"

namespace {

struct table_row {
    std::string name;
    uint16_t result;
};

// A 32 KB PRG with the page pointer table at $8100 and each page's title
// and rows from $8200 on.
struct fake_rom {
    std::vector<uint8_t> prg = std::vector<uint8_t>(0x8000, 0x00);

    void put(uint16_t address, uint8_t value) { prg[address - 0x8000] = value; }
    void put_word(uint16_t address, uint16_t value) {
        put(address, uint8_t(value));
        put(uint16_t(address + 1), uint8_t(value >> 8));
    }
    void put_text(uint16_t& at, const std::string& text) {
        for (char c : text) put(at++, uint8_t(c));
        put(at++, 0xFF);
    }
    void pages(const std::vector<std::pair<std::string, std::vector<table_row>>>& list) {
        uint16_t at = 0x8200;
        for (size_t p = 0; p < list.size(); p++) {
            put_word(uint16_t(0x8100 + 2 * p), at);
            put_text(at, list[p].first);
            for (const table_row& row : list[p].second) {
                put_text(at, row.name);
                put_word(at, row.result);
                at = uint16_t(at + 4);
            }
            put(at++, 0xFF);
        }
    }
};

std::string capture(FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    return text;
}

class AccuracyCoinReport : public ::testing::Test {
protected:
    void SetUp() override {
        rom.pages({{"CPU Behavior",
                    {{"Passes", 0x401}, {"Passes with code", 0x402}, {"Fails", 0x403}, {"Fails with A", 0x404}}},
                   {"More\x01", {{"Skipped", 0x405}, {"Not run", 0x406}, {"Hidden", 0x350}}}});
        ram[0x401] = 1;
        ram[0x402] = 5;
        ram[0x403] = 2;
        ram[0x404] = 0x2A;
        ram[0x405] = 0xFF;
        ram[0x406] = 4;
        ram[0x350] = 2;
    }
    std::string report(bool verbose) {
        FILE* f = std::tmpfile();
        cyc_acccoin_report(&result, rom.prg.data(), rom.prg.size(), ram, f, verbose);
        return capture(f);
    }

    fake_rom rom;
    uint8_t ram[2048] = {};
    cyc_acccoin_result result{};
};

TEST_F(AccuracyCoinReport, ShowsFailuresAndRowsNotRun) {
    EXPECT_EQ("  [FAIL] Fails                        $403=02 (error 0)\n"
              "  [FAIL] Fails with A                 $404=2A (error A)\n"
              "  [----] Not run                      $406=04\n"
              "AccuracyCoin: 2/6 passed, 2 failed, 1 skipped, 1 not run\n",
              report(false));
    EXPECT_EQ(2, result.passed);
    EXPECT_EQ(2, result.failed);
    EXPECT_EQ(1, result.skipped);
    EXPECT_EQ(1, result.not_run);
    EXPECT_EQ(6, result.total) << "the $03xx row counts nowhere";
}

TEST_F(AccuracyCoinReport, VerboseShowsPagesAndEveryRow) {
    std::string text = report(true);
    EXPECT_EQ(0u, text.find("Page 1: CPU Behavior\n  [PASS] Passes                       $401=01\n"
                            "  [PASS] Passes with code             $402=05 (code 1)\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Page 2: More?\n")) << text;
    EXPECT_NE(std::string::npos, text.find("  [SKIP] Skipped                      $405=FF\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Hidden")) << text;
}

// Images that are not AccuracyCoin end the report after bounded walks.
TEST(AccuracyCoinTables, AnyImageGivesAReport) {
    struct image_case {
        const char* name;
        uint8_t fill;
        bool rows_never_end;
        const char* last_line;
    };
    const image_case cases[] = {
        {"first pointer below $8102", 0x00, false, "AccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n"},
        {"names without terminator", 0x90, false, "AccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n"},
        {"pages without end", 0x90, true, nullptr},
    };
    for (const image_case& c : cases) {
        std::vector<uint8_t> prg(0x8000, c.fill);
        // Every row is "A", $FF, result $0400, two bytes: a page never ends.
        for (size_t i = 0; c.rows_never_end && i + 6 <= prg.size(); i += 6)
            for (size_t k = 0; k < 6; k++) prg[i + k] = "\x41\xFF\x00\x04\x00\x00"[k];
        if (c.rows_never_end) prg[0x100] = 0x06, prg[0x101] = 0x83;  // many pages
        uint8_t ram[2048] = {};
        cyc_acccoin_result r{};
        FILE* f = std::tmpfile();
        cyc_acccoin_report(&r, prg.data(), prg.size(), ram, f, false);
        std::string text = capture(f);
        if (c.last_line) {
            EXPECT_EQ(c.last_line, text) << c.name;
        }
        EXPECT_LE(r.total, 256 * 256) << c.name;
        EXPECT_EQ(0u, cyc_spam_result_addr(prg.data(), prg.size(), 0, 1000)) << c.name;
    }
    EXPECT_EQ(0u, cyc_spam_result_addr(nullptr, 0, 0, 0));
}

// Drives the AccuracyCoin step function with a RAM the test changes.
struct acccoin_run {
    cyc_acccoin_state s{};
    uint8_t ram[2048] = {};
    // Calls the step n times; returns how many calls pressed START.
    int frames(int n) {
        int presses = 0;
        for (int i = 0; i < n; i++) presses += cyc_acccoin_step(&s, ram) == 0x10;
        return presses;
    }
};

TEST(AccuracyCoinDriver, StartsTheSuiteAndWaitsForItToSettle) {
    acccoin_run r;
    cyc_acccoin_init(&r.s);
    r.ram[0xEC] = 10;
    EXPECT_EQ(0, r.frames(31)) << "the menu is given thirty frames";
    EXPECT_EQ(4, r.frames(4));
    EXPECT_EQ(0, r.frames(121)) << "no run within 120 frames";
    EXPECT_EQ(4, r.frames(4)) << "START is pressed again";
    r.ram[0x35] = 1;
    r.frames(1);
    EXPECT_EQ(3, r.s.step);
    r.frames(500);
    r.ram[0x35] = 0;
    r.frames(59);
    EXPECT_EQ(3, r.s.step);
    r.frames(1);
    EXPECT_EQ(4, r.s.step) << "the sixtieth quiet frame in a row";
    r.frames(120);
    EXPECT_FALSE(r.s.done);
    r.frames(1);
    EXPECT_TRUE(r.s.done);
    EXPECT_FALSE(r.s.timed_out);
}

// After a save-state load the driver picks up a suite under way instead of
// pressing START into it; on a machine at the menu it starts afresh.
TEST(AccuracyCoinDriver, ResumesASuiteUnderWay) {
    acccoin_run running;
    running.ram[0xEC] = 10;
    running.ram[0x35] = 1;
    cyc_acccoin_resume(&running.s, running.ram);
    EXPECT_EQ(0, running.frames(500));
    running.ram[0x35] = 0;
    running.frames(60);
    EXPECT_EQ(4, running.s.step) << "sixty quiet frames end the suite";

    acccoin_run menu;
    menu.ram[0xEC] = 10;
    menu.frames(20);
    cyc_acccoin_resume(&menu.s, menu.ram);
    EXPECT_EQ(0, menu.s.step);
    EXPECT_EQ(0, menu.frames(31)) << "the menu is given thirty frames again";
    EXPECT_EQ(4, menu.frames(4));
}

TEST(AccuracyCoinDriver, TimesOut) {
    acccoin_run menu;
    menu.frames(3600);
    EXPECT_FALSE(menu.s.done);
    menu.frames(1);
    EXPECT_TRUE(menu.s.done && menu.s.timed_out) << "a menu that never comes";

    acccoin_run run;
    run.ram[0xEC] = 10;
    run.frames(35);
    run.ram[0x35] = 1;
    run.frames(1);
    run.frames(72000);
    EXPECT_EQ(3, run.s.step);
    run.frames(1);
    EXPECT_EQ(4, run.s.step) << "a run that never settles";
    EXPECT_TRUE(run.s.timed_out);
    run.frames(121);
    EXPECT_TRUE(run.s.done);
}

// An image whose RAM looks like a ready menu but whose tests never start
// (any image that is not AccuracyCoin may): the driver presses START a
// bounded number of times, then gives up, so the run ends.
TEST(AccuracyCoinDriver, GivesUpWhenTheTestsNeverStart) {
    acccoin_run r;
    r.ram[0xEC] = 10;
    int presses = 0;
    for (int frame = 0; frame < 100000 && !r.s.done; frame++) presses += r.frames(1);
    EXPECT_TRUE(r.s.done && r.s.timed_out);
    EXPECT_EQ(CYC_ACCCOIN_NEVER_STARTED, r.s.gave_up);
    EXPECT_EQ(4 * CYC_ACCCOIN_START_PRESSES, presses) << "four frames of START per press";
    EXPECT_STREQ("10 presses of START never started its tests", cyc_acccoin_gave_up_text(r.s));

    acccoin_run menu;
    menu.frames(3601);
    EXPECT_STREQ("its menu never came up within 3600 frames", cyc_acccoin_gave_up_text(menu.s));
    acccoin_run fine;
    EXPECT_EQ(nullptr, cyc_acccoin_gave_up_text(fine.s));
}

// The row runner on a ROM whose page 2 has rows 0 and 1.
class RowRunner : public ::testing::Test {
protected:
    void SetUp() override {
        rom.pages({{"First", {{"x", 0x400}}}, {"Second", {{"Row zero", 0x410}, {"Row one", 0x411}}}});
    }
    void init(uint32_t seed, bool dpad, int row = 0) {
        cyc_spam_init(&s, rom.prg.data(), rom.prg.size(), 1, row, seed, dpad);
    }
    // Steps through the menu to the row: page 1 shown, cursor on row 0.
    std::string reach_row(FILE* out) {
        ram[0xEC] = 10;
        ram[0x14] = 1;
        ram[0x16] = 0;
        for (int i = 0; i < 40; i++) cyc_spam_step(&s, ram, out);
        return out ? capture(out) : "";
    }
    std::vector<uint8_t> presses(int n) {
        std::vector<uint8_t> out;
        for (int i = 0; i < n; i++) out.push_back(cyc_spam_step(&s, ram, nullptr));
        return out;
    }

    fake_rom rom;
    cyc_spam_state s{};
    uint8_t ram[2048] = {};
};

TEST_F(RowRunner, FindsTheRowsResultAddresses) {
    EXPECT_EQ(0x410, cyc_spam_result_addr(rom.prg.data(), rom.prg.size(), 1, 0));
    EXPECT_EQ(0x411, cyc_spam_result_addr(rom.prg.data(), rom.prg.size(), 1, 1));
    EXPECT_EQ(0, cyc_spam_result_addr(rom.prg.data(), rom.prg.size(), 1, 2));
    init(1, true);
    EXPECT_EQ("spam: page 2 row 0, results $410 and $411\n", reach_row(std::tmpfile()));
    EXPECT_EQ(4u, s.step);
}

// Any page and row the command line gives are safe to walk to.
TEST_F(RowRunner, TakesAnyPageAndRow) {
    for (int value : {INT_MAX, 300, 40000}) {
        cyc_spam_init(&s, rom.prg.data(), rom.prg.size(), value, value, 5, true);
        EXPECT_EQ(0, s.result_addr) << value;
        EXPECT_EQ(0, s.next_result_addr) << value;
        ram[0xEC] = 10;
        ram[0x14] = uint8_t(value);
        ram[0x16] = 0xFE;
        FILE* out = std::tmpfile();
        for (int i = 0; i < 40; i++) cyc_spam_step(&s, ram, out);
        std::string text = capture(out);
        // The menu shows only the row's low byte; row $FF is never reached.
        std::string want = "spam: page " + std::to_string(long(value) + 1) + " row " + std::to_string(value) +
                           ", results $000 and $000\n";
        EXPECT_EQ(value == INT_MAX ? "" : want, text) << value;
    }
}

TEST_F(RowRunner, SeedZeroIsSeedOneAndRunsRepeat) {
    init(0, true);
    reach_row(nullptr);
    std::vector<uint8_t> zero = presses(200);
    init(1, true);
    reach_row(nullptr);
    EXPECT_EQ(zero, presses(200));
    init(7, true);
    reach_row(nullptr);
    EXPECT_NE(zero, presses(200));
}

TEST_F(RowRunner, PressesOnlyAWithoutTheDpad) {
    init(3, false);
    reach_row(nullptr);
    bool pressed_a = false;
    for (uint8_t pad : presses(200)) {
        EXPECT_TRUE(pad == 0 || pad == 0x80) << int(pad);
        pressed_a = pressed_a || pad == 0x80;
    }
    EXPECT_TRUE(pressed_a);
    init(3, true);
    reach_row(nullptr);
    bool down = false;
    for (uint8_t pad : presses(200)) down = down || (pad & 0x04);
    EXPECT_TRUE(down) << "the cursor on the row: the d-pad presses DOWN";
}

TEST_F(RowRunner, CountsResultsAndReportsFailures) {
    init(1, true);
    reach_row(nullptr);
    FILE* out = std::tmpfile();
    auto frame = [&](uint8_t row0, uint8_t row1) {
        ram[0x410] = row0;
        ram[0x411] = row1;
        cyc_spam_step(&s, ram, out);
    };
    frame(3, 3);
    frame(1, 3);  // row 0 passes
    frame(3, 0);  // row 1 back to 0: no result
    frame(0x0A, 3);  // row 0 fails with error 2
    frame(3, 3);
    frame(3, 3);
    EXPECT_EQ(2u, s.results);
    EXPECT_EQ(1u, s.passed);
    EXPECT_EQ("frame 44: row 0 FAIL error 2 ($410=0A) after 2 results\n", capture(out));
}

}  // namespace
