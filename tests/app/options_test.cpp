// The option walk: which arguments match, which make the run headless, how
// values are read, and the small value parsers behind the options.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cyc/app/disk_events.h"
#include "cyc/app/options.h"

namespace {

// Calls the option parser and the small value parsers directly, within the test process, and
// compares the filled record, the return value and the exact message on standard error. Most tests
// go through parse, which makes an argument vector and returns all three together; tables of
// refused command lines go through expect_refused. Save-state requests and disk events land in
// global lists instead of the record, so the tests that look at them rely on the fixture to empty
// the lists first.
struct parsed {
    bool ok;
    cyc_runner_options o;
    std::string err;
};

// Puts a program name in front, as main would receive it, and captures standard error around the
// parser call alone. The vector has no closing null pointer, so argc is what marks its end. It is
// gone when this returns, while the argument strings belong to the caller and must live as long as
// the record is read.
parsed parse(const std::vector<const char*>& args) {
    std::vector<char*> argv{const_cast<char*>("cyc_runner")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    parsed p;
    ::testing::internal::CaptureStderr();
    p.ok = cyc_runner_parse_options(int(argv.size()), argv.data(), &p.o);
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}

// A command line and the whole text expected on standard error, newline included.
struct refusal_case {
    std::vector<const char*> args;
    const char* err;
};

// Each refused with exactly its message.
template <size_t N>
void expect_refused(const refusal_case (&cases)[N]) {
    // The first argument labels a failure, so args must not be empty.
    for (const refusal_case& c : cases) {
        parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_EQ(c.err, p.err);
    }
}

class Options : public ::testing::Test {
protected:
    // These globals outlive a test, and the value parsers append to them. Without the reset, the
    // size checks would also count entries left by earlier tests in the same process.
    void SetUp() override {
        cyc_save_state_requests.clear();
        cyc_disk_events = {};
    }
};

TEST_F(Options, ValuesReachTheRecord) {
    parsed p = parse({"rom.nes", "--align", "2", "--console", "famicom", "--ram-init", "ones", "--interp-only",
                      "--save-file", "-odd.sav", "--frame-log-frames", "5:9", "--present-out", "p.png",
                      "--present-every", "5", "--present-size", "512x480", "--mods-root", "mods",
                      "--fds-boot-disk", "none", "--fds-profile", "hardware"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_STREQ("rom.nes", p.o.image);
    EXPECT_EQ(2, p.o.align);
    EXPECT_STREQ("p.png", p.o.present_out);
    EXPECT_EQ(5, p.o.present_every);
    EXPECT_EQ(512, p.o.present_width);
    EXPECT_EQ(480, p.o.present_height);
    EXPECT_STREQ("mods", p.o.mods_root);
    // Words are stored as numbers: famicom is 2, ones is 2, hardware is 2, and a boot disk of none
    // is -1.
    EXPECT_EQ(2, p.o.console);
    EXPECT_EQ(2, p.o.ram_init);
    EXPECT_TRUE(p.o.interp_only);
    EXPECT_STREQ("-odd.sav", p.o.save_file) << "a value may begin with a dash";
    EXPECT_EQ(5, p.o.frame_log_first);
    EXPECT_EQ(9, p.o.frame_log_last);
    EXPECT_EQ(-1, p.o.fds_boot_side);
    EXPECT_EQ(2, p.o.fds_profile);
    // None of the options given above belongs to the headless group.
    EXPECT_FALSE(p.o.headless);
}

TEST_F(Options, NumbersAreWholeAndFitTheirField) {
    // --spam takes two values, and its second may be negative. The largest unsigned and the
    // smallest signed 32-bit numbers are still accepted.
    parsed p = parse({"--frames", "12", "--spam", "3", "-1", "--spam-seed", "4294967295", "--align", "-2147483648"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(12, p.o.frames);
    // Tells a frame count from the command line apart from one that was not given.
    EXPECT_TRUE(p.o.frames_given);
    EXPECT_EQ(3, p.o.spam_page);
    EXPECT_EQ(-1, p.o.spam_row);
    EXPECT_EQ(UINT32_MAX, p.o.spam_seed);
    EXPECT_EQ(INT32_MIN, p.o.align);
    // A number must fill its whole argument, without leading space or trailing text. 2147483648
    // and 4294967296 lie one past the limits of their fields. -1 is refused for
    // --barcode-module-cycles though --spam accepts it, so the sign depends on the option. Options
    // with several numbers answer with their own message.
    const refusal_case refused[] = {
        {{"--frames", "abc"}, "--frames: 'abc' is not a decimal number in range\n"},
        {{"--frames", ""}, "--frames: '' is not a decimal number in range\n"},
        {{"--frames", "12abc"}, "--frames: '12abc' is not a decimal number in range\n"},
        {{"--frames", " 5"}, "--frames: ' 5' is not a decimal number in range\n"},
        {{"--frames", "99999999999999999999"}, "--frames: '99999999999999999999' is not a decimal number in range\n"},
        {{"--scale", "2147483648"}, "--scale: '2147483648' is not a decimal number in range\n"},
        {{"--spam-seed", "4294967296"}, "--spam-seed: '4294967296' is not a decimal number in range\n"},
        {{"--barcode-module-cycles", "-1"}, "--barcode-module-cycles: '-1' is not a decimal number in range\n"},
        {{"--spam", "1", "x"}, "--spam: expected PAGE ROW, two decimal numbers\n"},
        {{"--ring-frames", "0:99999999999999"}, "--ring-frames: expected FIRST:LAST\n"},
    };
    expect_refused(refused);
}

struct group_case {
    std::vector<const char*> args;
    bool headless;
};

TEST_F(Options, OnlyTheHeadlessGroupMakesTheRunHeadless) {
    // Neighbours differ: --spam and --barcode make the run headless, while --spam-seed and
    // --barcode-frame do not. The cases name no image, so the parser itself accepts a command line
    // without one.
    const group_case cases[] = {
        {{"--headless"}, true},           {{"--trace-frame", "3"}, true},   {{"--barcode", "1"}, true},
        {{"--miss-log", "m"}, true},      {{"--spam", "0", "1"}, true},     {{"--realtime"}, true},
        {{"--capture-log", "c"}, true},   {{"--ram-view-list", "v"}, true},
        {{"--spam-seed", "3"}, false},    {{"--spam-no-dpad"}, false},      {{"--frame-log-at", "mesen"}, false},
        {{"--ring-frames", "1:2"}, false}, {{"--barcode-frame", "4"}, false}, {{"--save-file", "s"}, false},
        {{"--fds-bios", "b"}, false},     {{"--no-save"}, false},           {{"--tcp", "4370"}, false},
    };
    for (const group_case& c : cases) {
        parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << p.err;
        EXPECT_EQ(c.headless, p.o.headless) << c.args[0];
    }
}

TEST_F(Options, WindowOptionsAreCollectedInOrder) {
    parsed p = parse({"--tcp", "4370", "--hidden", "--config", "my.ini"});
    ASSERT_TRUE(p.ok) << p.err;
    ASSERT_EQ(3u, p.o.window_options.size());
    EXPECT_STREQ("--tcp", p.o.window_options[0].first);
    EXPECT_STREQ("4370", p.o.window_options[0].second);
    EXPECT_STREQ("--hidden", p.o.window_options[1].first);
    // An option without a value is stored with an empty string, not null, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ("", p.o.window_options[1].second);
    EXPECT_STREQ("my.ini", p.o.window_options[2].second);
}

TEST_F(Options, RefusalsNameTheirReason) {
    // Names match whole and in exact case. An option with too few values, such as --frames alone
    // or --spam with one number, is reported as unknown; a value that is present but wrong gets
    // the option's own message.
    const refusal_case cases[] = {
        {{"--frame"}, "unknown argument: --frame\n"},
        {{"--FRAMES", "3"}, "unknown argument: --FRAMES\n"},
        {{"--frames"}, "unknown argument: --frames\n"},
        {{"--spam", "1"}, "unknown argument: --spam\n"},
        {{"a.nes", "b.nes"}, "unknown argument: b.nes\n"},
        {{"--console", "NES"}, "--console: nes, famicom or default\n"},
        {{"--frame-log-at", "late"}, "--frame-log-at: vblank or mesen\n"},
        {{"--frame-log-frames", "4:"}, "--frame-log-frames: expected FIRST:LAST\n"},
        {{"--fds-boot-disk", "3C"}, "--fds-boot-disk: none or a side\n"},
        {{"--fds-event", "10:select"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        {{"--fds-crc", "none"}, "--fds-crc: computed or mesen\n"},
        {{"--fds-write-at", "tail"}, "--fds-write-at: head or mesen\n"},
        {{"--fds-profile", "mesen3"}, "--fds-profile: mesen, mesen2 or hardware\n"},
        {{"--save-state", "s.state"}, "--save-state: FRAME:FILE\n"},
    };
    expect_refused(cases);
}

TEST(FrameRange, Table) {
    struct row {
        const char* text;
        bool ok;
        long first, last;
    };
    // The numbers are what the outputs hold even when the text is refused: "9:3" leaves 9 and 3,
    // ":3" leaves 0 and -1. A caller must therefore go by the return value, not by the outputs.
    const row rows[] = {
        {"0:0", true, 0, 0},     {"5:9", true, 5, 9},  {"9:3", false, 9, 3},  {"-1:4", false, -1, 4},
        {"2:", false, 2, 0},     {":3", false, 0, -1}, {"1:2x", false, 1, 2}, {"12", false, 12, -1},
        {"+3:+4", true, 3, 4},
    };
    for (const row& r : rows) {
        // 77 occurs in no row, so an output the parser left untouched would show up as a mismatch.
        long first = 77, last = 77;
        EXPECT_EQ(r.ok, cyc_parse_frame_range(r.text, &first, &last)) << r.text;
        EXPECT_EQ(r.first, first) << r.text;
        EXPECT_EQ(r.last, last) << r.text;
    }
}

TEST_F(Options, SaveStateRequestsKeepCommandLineOrder) {
    for (const char* bad : {"5", "5:", "x:y", "-1:a", " 5:a", "99999999999:a"})
        EXPECT_FALSE(cyc_parse_save_state_at(bad)) << bad;
    EXPECT_TRUE(cyc_parse_save_state_at("99:b.state"));
    // The text is split at the first colon, so the path may contain more of them.
    EXPECT_TRUE(cyc_parse_save_state_at("0:a:b"));
    EXPECT_TRUE(cyc_parse_save_state_at("99:a.state"));
    // Three entries also show that the refused texts added nothing. The frames stand as 99, 0, 99:
    // the list is not sorted.
    ASSERT_EQ(3u, cyc_save_state_requests.size());
    EXPECT_EQ(99, cyc_save_state_requests[0].frame);
    EXPECT_STREQ("b.state", cyc_save_state_requests[0].path);
    EXPECT_STREQ("a:b", cyc_save_state_requests[1].path);
    EXPECT_STREQ("a.state", cyc_save_state_requests[2].path);
}

TEST(DiskSide, Table) {
    struct row {
        const char* text;
        int side;
    };
    // A disk number with a letter gives (disk - 1) * 2, plus 1 for B: "9B" is 16 + 1 = 17. A
    // letter alone means disk 1, and digits alone are the side itself, up to 255. Disk 0, other
    // letters, empty text and null give -1.
    const row rows[] = {
        {"1A", 0}, {"1b", 1},  {"9B", 17},    {"A", 0},    {"b", 1},    {"0", 0},   {"12", 12}, {"255", 255},
        {"0007", 7}, {"256", -1}, {"", -1}, {"1C", -1}, {"0A", -1}, {"x", -1}, {"-1", -1}, {nullptr, -1},
    };
    for (const row& r : rows) EXPECT_EQ(r.side, cyc_parse_disk_side(r.text)) << (r.text ? r.text : "(none)");
}

TEST_F(Options, DiskEventsSortByFrameAndKeepTheirOrderWithinOne) {
    EXPECT_TRUE(cyc_parse_fds_event("200:eject"));
    EXPECT_TRUE(cyc_parse_fds_event("100:select=1B"));
    EXPECT_TRUE(cyc_parse_fds_event("200:insert"));
    EXPECT_TRUE(cyc_disk_event_add(150, "DISK_ACTION", nullptr));
    // Frame 100 select, 150 action, then the eject and insert of frame 200 in the order they were
    // added.
    const char* expected = "SAEI";
    ASSERT_EQ(4u, cyc_disk_events.events.size());
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(expected[i], cyc_disk_events.events[i].kind) << i;
    EXPECT_EQ(1, cyc_disk_events.events[0].side);
    // The insert was given without a side, which is stored as -1.
    EXPECT_EQ(-1, cyc_disk_events.events[3].side);
}

TEST_F(Options, DiskEventsRefused) {
    for (const char* bad : {"5:select", "5:action=1", "a:eject", "-5:eject", "5:bogus", "5:insert=9C", "5", "5:"})
        EXPECT_FALSE(cyc_parse_fds_event(bad)) << bad;
    // A refused text must leave no partial event behind, even when its frame number was readable.
    EXPECT_TRUE(cyc_disk_events.events.empty());
}

TEST_F(Options, LongDiskEventTextIsCutAt63Characters) {
    // "7:insert=" has 9 characters, and 9 + 53 + 1 = 63. What remains after the cut is zeros and a
    // 2, digits alone, so it reads as side 2.
    std::string kept = "7:insert=" + std::string(53, '0') + "2";
    ASSERT_EQ(63u, kept.size());
    // Whole, the side would be "0...02B", no side; the 64th character is dropped.
    EXPECT_TRUE(cyc_parse_fds_event((kept + "B").c_str()));
    ASSERT_EQ(1u, cyc_disk_events.events.size());
    EXPECT_EQ(2, cyc_disk_events.events[0].side);
}

}  // namespace
