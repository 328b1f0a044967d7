// A runner with a game mod: the modded variant (app/modded) runs the test
// mod over the mod_scene program. Its game options on the command line, the
// mod's calls around every frame, its hook plugin and isolated calls in the
// summary, and the presented pictures of --present-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/state/hash.h"
#include "../support/run_binary.h"
#include "../support/scratch.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using cyc_test::read_text;
using cyc_test::run_result;

// Starts the modded runner as a separate process and judges it by its exit code, its two output
// streams and the files it leaves behind. The fixture holds a scratch folder for the test and
// turns the placeholders in the arguments into real paths; the free helpers then pick a line out
// of the captured text or read a picture's size. The test mod's printf lines reach these tests
// through the child's standard output, so the expected texts must change together with the formats
// and the option table in game_mod.cpp.
class Modded : public ::testing::Test {
protected:
    // "{dir}" stands for the test's folder, "{scene}" for mod_scene.
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> names[] = {{"{dir}", dir.string()},
                                                             {"{scene}", cyc_test::program("mod_scene").string()}};
        // The search restarts at the beginning after each replacement, so a placeholder may occur
        // several times in one text. A path that contained its own placeholder would keep this
        // loop going forever.
        for (const auto& [name, value] : names)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
        return text;
    }
    // Expands a copy of the arguments, so tests can write them with placeholders. Expected
    // messages do not pass through here: a test whose message holds a path has to call expand
    // itself.
    run_result runner(const std::vector<std::string>& args) const {
        std::vector<std::string> expanded;
        for (const std::string& a : args) expanded.push_back(expand(a));
        return cyc_test::run_binary(CYC_RUNNER_MODDED_BIN, expanded, dir);
    }

    // Must stay declared before dir: members are initialized in declaration order, and dir takes
    // its value from scratch.path.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

// The newline put in front lets the first line match like the later ones. A last line without its
// own newline does not count as a line.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The summary line that starts with the given text.
std::string line_starting(const std::string& text, const std::string& start) {
    // The added newline shifts the text by one, so the position of the newline found here is the
    // position of the line's first character in the text itself. A match on the very first line
    // gives 0 in both.
    size_t at = ("\n" + text).find("\n" + start);
    if (at == std::string::npos) return "";
    // If the line has no newline after it, find returns npos, the length becomes huge, and substr
    // cuts it at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

TEST_F(Modded, GameOptionsApplyInCommandLineOrder) {
    // Game options stand before and after the image here, and "-x" is taken as the value of
    // --test-note although it begins with a dash. With --frames 0 no frame output follows.
    run_result r = runner({"--test-flag", "{scene}", "--frames", "0", "--test-note", "-x", "--test-note", "second"});
    ASSERT_EQ(0, r.code) << r.err;
    // Finding the block at position 0 means nothing is printed ahead of it. The mod puts a space
    // after the name when it gets a value, even an empty one, so the bare --test-flag line shows
    // that an option without a value is handed null.
    EXPECT_EQ(0u, r.out.find("[test mod] apply --test-flag\n"
                             "[test mod] apply --test-note -x\n"
                             "[test mod] apply --test-note second\n"
                             "[test mod] options done\n"))
        << r.out;

    r = runner({"{scene}", "--frames", "0"});
    EXPECT_EQ(0u, r.out.find("[test mod] options done\n")) << "with no options too";
}

TEST_F(Modded, RefusedArgumentsStopBeforeAnyFrame) {
    struct row {
        std::vector<std::string> args;
        std::string err, out;
    };
    // Both streams are compared whole. In the "wide" row view_mode finds no such name and apply
    // returns false, so the later --test-flag is not applied and "options done" is not printed.
    // The rows that name a path in their message expand it here, because runner expands just the
    // arguments.
    const row rows[] = {
        {{"{scene}", "--frames", "1", "--test-note"}, "--test-note needs a value\n", ""},
        {{"{scene}", "--frames", "1", "--nope"}, "unknown argument: --nope\n", ""},
        {{"{scene}", "{scene}"}, "unknown argument: " + expand("{scene}") + "\n", ""},
        {{"{scene}", "--frames", "1", "--test-view", "wide", "--test-flag"},
         "--test-view: invalid value wide\n",
         "[test mod] apply --test-view wide\n"},
        {{"{scene}", "--present-size", "12"}, "--present-size: WxH\n", ""},
        {{"{scene}", "--present-size", "0x5"}, "--present-size: WxH\n", ""},
        {{"{scene}", "--present-out", "{scene}"},
         expand("--present-out {scene}: the same file as the image; a run never writes its inputs\n"),
         ""},
    };
    for (const row& w : rows) {
        run_result r = runner(w.args);
        EXPECT_EQ(2, r.code) << w.err;
        EXPECT_EQ(w.err, r.err);
        EXPECT_EQ(w.out, r.out);
    }
}

TEST_F(Modded, UsageEndsWithTheGameOptions) {
    run_result r = runner({});
    EXPECT_EQ(2, r.code);
    // The block follows the order of the mod's option table. VALUE appears where the table says
    // the option takes one, and the null description of --test-flag leaves its line ending in two
    // spaces.
    const std::string block = "       game options:\n"
                              "         --test-note VALUE  printed when applied\n"
                              "         --test-flag  \n"
                              "         --test-view VALUE  stock, 16:9, 21:9, 32:9 or fit\n"
                              "         --test-frames  print the frame callbacks\n"
                              "         --test-skip-tick  the tick plugin handles its site\n"
                              "         --test-calls  isolated calls before each frame\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw instead of reporting a failure.
    ASSERT_GE(r.err.size(), block.size());
    EXPECT_EQ(block, r.err.substr(r.err.size() - block.size()));
    EXPECT_EQ(0u, r.err.find("usage: "));
}

TEST_F(Modded, ModsRootIsReportedNotRead) {
    run_result r = runner({"{scene}", "--frames", "0", "--mods-root", "{dir}/mods"});
    EXPECT_EQ(0, r.code);
    // The notice goes to standard error and the exit code stays 0, so the option is accepted and
    // does not stop the run.
    EXPECT_EQ(expand("[mods] this program is built without mod support; {dir}/mods is not read\n"), r.err);
    r = runner({"{scene}", "--frames", "0"});
    EXPECT_EQ("", r.err);
}

// The program counts its passes through the `tick` hook site in $10: seven
// in twelve frames.
TEST_F(Modded, FrameCallbacksSurroundEveryFrameAndThePluginServesTheSite) {
    run_result r = runner({"{scene}", "--frames", "12", "--test-frames"});
    ASSERT_EQ(0, r.code) << r.err;
    std::string want;
    // The frame counter moves on between the two callbacks, so frame f begins with f and ends with
    // f + 1. The tick count is still 0 at the end of frame 4, is 1 after frame 5, and reaches 11 -
    // 4 = 7 after frame 11.
    for (int f = 0; f < 12; f++)
        want += "[test mod] begin " + std::to_string(f) + "\n[test mod] end " + std::to_string(f + 1) +
                " ticks=" + std::to_string(f < 5 ? 0 : f - 4) + "\n";
    size_t at = r.out.find("[test mod] begin 0\n");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_EQ(want, r.out.substr(at, want.size()));
    EXPECT_EQ("mod hooks: 1 sites, 7 callbacks run, 0 handled, 0 content mismatches; isolated calls: 0 in 0 "
              "scopes, 0 cycles, 0 failed",
              line_starting(r.out, "mod hooks:"));

    // The plugin now returns 1 at the site. It still runs seven times, but those runs count as
    // handled and $10 stays 0.
    r = runner({"{scene}", "--frames", "12", "--test-frames", "--test-skip-tick"});
    EXPECT_TRUE(has_line(r.out, "[test mod] end 12 ticks=0")) << "the plugin returned before the count";
    EXPECT_EQ("mod hooks: 1 sites, 7 callbacks run, 7 handled, 0 content mismatches; isolated calls: 0 in 0 "
              "scopes, 0 cycles, 0 failed",
              line_starting(r.out, "mod hooks:"));
}

// Before each frame the mod calls `adds` (28 cycles) and `forever_loop`
// (out of its 1000-cycle budget after 1002) in one scope: the summary
// counts them, the failure is told once, and the run is the run without.
TEST_F(Modded, IsolatedCallsLeaveTheRunAsItWas) {
    run_result plain = runner({"{scene}", "--frames", "5", "--hash-out", "{dir}/plain.txt"});
    run_result calls = runner({"{scene}", "--frames", "5", "--hash-out", "{dir}/calls.txt", "--test-calls"});
    ASSERT_EQ(0, calls.code) << calls.err;
    // Two calls in each of five frames make 10 calls in 5 scopes, and 5 * (28 + 1002) = 5150
    // cycles. No hook callback has run yet, because the program first reaches the tick site in
    // frame 5 and this run ends after frame 4.
    EXPECT_EQ("mod hooks: 1 sites, 0 callbacks run, 0 handled, 0 content mismatches; isolated calls: 10 in 5 "
              "scopes, 5150 cycles, 5 failed",
              line_starting(calls.out, "mod hooks:"));
    EXPECT_EQ(0u, calls.err.find("[cyc mod] isolated call to $")) << calls.err;
    // The first newline being the last character means standard error holds exactly one line,
    // although five calls failed.
    EXPECT_EQ(calls.err.find('\n') + 1, calls.err.size()) << "told once: " << calls.err;
    // Two empty texts would compare equal below, so the plain hashes must have content for the
    // comparison to mean something.
    EXPECT_NE("", read_text(dir / "plain.txt"));
    EXPECT_EQ(read_text(dir / "plain.txt"), read_text(dir / "calls.txt"));
}

// Reads the size from the PNG header: width at byte 16 and height at byte 20, both big-endian. A
// file too short to hold them gives 0 by 0, which fails the caller's comparison.
std::pair<int, int> png_size(const fs::path& path) {
    std::string b = read_text(path);
    if (b.size() < 24) return {0, 0};
    auto be = [&](size_t at) {
        // Without the uint8_t casts, bytes from 0x80 up would be sign-extended where char is
        // signed and spoil the sum.
        return int(uint8_t(b[at]) << 24 | uint8_t(b[at + 1]) << 16 | uint8_t(b[at + 2]) << 8 | uint8_t(b[at + 3]));
    };
    return {be(16), be(20)};
}

TEST_F(Modded, PresentedPicturesHaveTheViewsWidth) {
    struct row {
        std::vector<std::string> view;
        int width;
        std::string summary;
    };
    const row rows[] = {
        {{}, 256, "present: width 256 (stock), 0 composed, 0 pillarboxed, 3 native"},
        {{"--test-view", "16:9"}, 426, "present: width 426 (16:9), 0 composed, 3 pillarboxed, 0 native"},
        {{"--test-view", "21:9"}, 560, "present: width 560 (21:9), 0 composed, 3 pillarboxed, 0 native"},
        {{"--test-view", "32:9"}, 854, "present: width 854 (32:9), 0 composed, 3 pillarboxed, 0 native"},
        {{"--test-view", "fit", "--present-size", "1920x1080"}, 426,
         "present: width 426 (fit), 0 composed, 3 pillarboxed, 0 native"},
        {{"--test-view", "fit", "--present-size", "3840x1080"}, 854,
         "present: width 854 (fit), 0 composed, 3 pillarboxed, 0 native"},
        {{"--test-view", "fit"}, 256, "present: width 256 (fit), 0 composed, 0 pillarboxed, 3 native"},
    };
    for (const row& w : rows) {
        // Emptied for each row, so the listing below cannot contain pictures from the row before.
        fs::remove_all(dir / "shots");
        fs::create_directories(dir / "shots");
        std::vector<std::string> args = {"{scene}", "--frames", "5", "--present-out", "{dir}/shots/p.png",
                                         "--present-every", "2"};
        args.insert(args.end(), w.view.begin(), w.view.end());
        run_result r = runner(args);
        ASSERT_EQ(0, r.code) << r.err;
        EXPECT_EQ(w.summary, line_starting(r.out, "present:"));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "shots")) names.push_back(e.path().filename().string());
        // Directory order is unspecified, hence the sort. '.' sorts before '_', which puts p.png
        // ahead of the numbered names.
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{"p.png", "p_00000.png", "p_00002.png", "p_00004.png"}), names);
        for (const std::string& n : names)
            EXPECT_EQ(std::make_pair(w.width, 240), png_size(dir / "shots" / n)) << n << " " << w.summary;
    }
    fs::remove_all(dir / "shots");
    fs::create_directories(dir / "shots");
    runner({"{scene}", "--frames", "3", "--present-out", "{dir}/shots/last.png"});
    EXPECT_EQ(fs::path("last.png"), fs::directory_iterator(dir / "shots")->path().filename());
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir / "shots"), fs::directory_iterator()))
        << "without --present-every only the last picture";
}

// The last frame at 16:9: the console picture between two black bars of 85
// columns, pixel for pixel the screenshot of the same frame. (The file's
// hash pins the picture as it was looked at.)
TEST_F(Modded, WidePictureIsTheScreenshotBetweenBlackBars) {
    run_result r = runner({"{scene}", "--frames", "12", "--test-view", "16:9", "--present-out", "{dir}/wide.png",
                           "--screenshot", "{dir}/native.png"});
    ASSERT_EQ(0, r.code) << r.err;
    std::string wide = read_text(dir / "wide.png");
    // The hash covers the bytes of the PNG file, so a change in how the file is compressed alters
    // it even when the pixels stay the same.
    EXPECT_EQ(0xCABD9502u, cyc_fnv1a32(reinterpret_cast<const uint8_t*>(wide.data()), wide.size()));
    // Returns the script's text: a line with width and height, then one line of space-separated
    // six-digit pixels per row. If the pipe cannot be opened the result is empty, and the size
    // checks below fail.
    auto decode = [](const fs::path& p) {
        std::string out;
        std::string command = "python3 " CYC_SOURCE_DIR "/tests/tools/png_decode.py " + p.string();
        FILE* pipe = popen(command.c_str(), "r");
        char buf[4096];
        for (size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        if (pipe) pclose(pipe);
        return out;
    };
    std::string wide_rows = decode(dir / "wide.png"), native_rows = decode(dir / "native.png");
    ASSERT_EQ(0u, wide_rows.find("426 240\n"));
    ASSERT_EQ(0u, native_rows.find("256 240\n"));
    std::string bar;
    // 85 + 256 + 85 = 426 columns. The first pixel gets no leading space, so the bar can be joined
    // to the picture row with single spaces on both sides.
    for (int i = 0; i < 85; i++) bar += i ? " 000000" : "000000";
    size_t w = wide_rows.find('\n') + 1, n = native_rows.find('\n') + 1;
    for (int y = 0; y < 240; y++) {
        size_t w_end = wide_rows.find('\n', w), n_end = native_rows.find('\n', n);
        std::string want = bar + " " + native_rows.substr(n, n_end - n) + " " + bar;
        ASSERT_EQ(want, wide_rows.substr(w, w_end - w)) << "line " << y;
        w = w_end + 1;
        n = n_end + 1;
    }
}

}  // namespace
