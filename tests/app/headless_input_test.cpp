// The --input script: its line forms, the order in which steps apply, and
// the scripts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cyc/app/disk_events.h"
#include "cyc/app/input_script.h"
#include "../support/scratch.h"

// Found by argument-dependent lookup, so beside the record.
static bool operator==(const cyc_input_step& a, const cyc_input_step& b) {
    // Steps match when frame, port and button byte all agree; this is what lets whole step lists
    // be compared with one EXPECT_EQ.
    return a.frame == b.frame && a.port == b.port && a.buttons == b.buttons;
}
// GoogleTest calls this to show steps in a failed comparison. The int casts make byte-sized fields
// print as numbers instead of characters, in decimal: A+B on the first port at frame 120 shows as
// {120, 0, 192}.
static void PrintTo(const cyc_input_step& s, std::ostream* os) {
    *os << "{" << s.frame << ", " << int(s.port) << ", " << int(s.buttons) << "}";
}

namespace {

class InputScript : public ::testing::Test {
protected:
    // The script's steps, the pads and the disk events are globals, so each test starts from empty
    // ones and TearDown clears them again for whatever runs next in the process.
    void SetUp() override {
        cyc_input_steps = {};
        cyc_input_pads[0] = cyc_input_pads[1] = 0;
        cyc_disk_events = {};
    }
    void TearDown() override { SetUp(); }

    // Loads the text as a script; the standard output and error it printed
    // land in out and err.
    bool load(const std::string& text) {
        cyc_test::write_bytes(dir / "script.txt", text);
        return load_file((dir / "script.txt").string());
    }
    bool load_file(const std::string& path) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool ok = cyc_input_script_load(path.c_str());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return ok;
    }
    // Fills in the scratch path, known only at run time, so expected messages can be plain
    // literals. Just the first {path} is replaced; text without one comes back unchanged.
    std::string expand(const std::string& text) const {
        std::string s = text;
        size_t at = s.find("{path}");
        if (at != std::string::npos) s.replace(at, 6, (dir / "script.txt").string());
        return s;
    }

    cyc_test::scratch_folder scratch;
    std::filesystem::path dir = scratch.path;
    std::string out, err;
};

TEST_F(InputScript, ReadsEveryLineForm) {
    ASSERT_TRUE(load("# a comment\n"
                     "\n"
                     "120 1:A+B\n"
                     "130 2:-\n"
                     "140 start right\n"
                     "go 5 A\n"
                     " \t150\tselect\r\n"
                     "160 a Up bogus+left down\n"
                     "170\n"
                     "180 2:b\n"
                     "-3 A\n"
                     "190 DISK_EJECT\n"
                     "191 DISK_INSERT 1B\n"));
    // Ports are numbered from 1 in the script and from 0 in the record. Names are ORed into one
    // byte whatever their case: "a Up bogus+left down" gives 0x80 | 0x08 | 0x02 | 0x04 = 0x8E, the
    // unknown word adding nothing. "go 5 A" yields no step, while frame -3 is accepted.
    std::vector<cyc_input_step> want = {{120, 0, 0xC0}, {130, 1, 0x00}, {140, 0, 0x11}, {150, 0, 0x20},
                                        {160, 0, 0x8E}, {170, 0, 0x00}, {180, 1, 0x40}, {-3, 0, 0x80}};
    EXPECT_EQ(want, cyc_input_steps.steps);
    ASSERT_EQ(2u, cyc_disk_events.events.size());
    EXPECT_EQ('I', cyc_disk_events.events[1].kind);
    EXPECT_EQ(1, cyc_disk_events.events[1].side);
    EXPECT_EQ(expand("input: 8 steps, 2 disk events from {path}\n"), out);
    EXPECT_EQ("", err);
}

TEST_F(InputScript, RefusesUnreadableFilesAndBadDiskCommands) {
    EXPECT_FALSE(load_file((dir / "none.txt").string()));
    EXPECT_EQ("cannot read " + (dir / "none.txt").string() + ": No such file or directory\n", err);
    struct bad_case {
        const char* text;
        const char* err;
    };
    // One bad disk command fails the whole load, even after a good step as in the first case, and
    // the summary line is not printed.
    const bad_case cases[] = {
        {"10 A\n300 DISK_SELECT\n", "{path}: bad disk command: DISK_SELECT\n"},
        {"300 DISK_ACTION 1A\n", "{path}: bad disk command: DISK_ACTION 1A\n"},
        {"300 DISK_SPIN\n", "{path}: bad disk command: DISK_SPIN\n"},
        {"300 DISK_INSERT 1C\n", "{path}: bad disk command: DISK_INSERT 1C\n"},
        {"300 DISK_EJECT 1C", "{path}: bad disk command: DISK_EJECT 1C\n"},  // the last line, unended
    };
    for (const bad_case& c : cases) {
        EXPECT_FALSE(load(c.text)) << c.text;
        EXPECT_EQ(expand(c.err), err) << c.text;
        EXPECT_EQ("", out);
    }
}

// Steps are not sorted: a later frame early in the file holds back the rest.
TEST_F(InputScript, AppliesStepsInFileOrder) {
    ASSERT_TRUE(load("50 A\n40 B\n60 2:start\n"));
    for (long frame = 0; frame < 50; frame++) {
        cyc_input_script_apply(frame);
        ASSERT_EQ(0, cyc_input_pads[0]) << frame;
    }
    // The second step replaces the byte rather than adding to it, so the pad reads 0x40 and not
    // 0xC0. The step for frame 60 is not due yet.
    cyc_input_script_apply(50);
    EXPECT_EQ(0x40, cyc_input_pads[0]) << "both apply at frame 50, B last";
    EXPECT_EQ(0, cyc_input_pads[1]);
    // Frame 60 was skipped over, yet its step still applies: a step is due at its frame or any
    // later one.
    cyc_input_script_apply(75);
    EXPECT_EQ(0x40, cyc_input_pads[0]) << "a port keeps its byte";
    EXPECT_EQ(0x10, cyc_input_pads[1]);
}

}  // namespace
