// The runner's command line against hostile paths: its inputs named as
// outputs, pipes, devices, folders, missing folders, links, read-only saves
// and very long paths. Each refusal is exit code 2 with one line naming the
// path, before the first frame, and leaves every file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../support/machine_fixture.h"
#include "../support/run_binary.h"
#include "../support/run_in_process.h"
#include "../support/scratch.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using cyc_test::read_text;
using cyc_test::run_result;
using cyc_test::write_bytes;

constexpr int TIME_LIMIT = 60;  // seconds: a run that hangs fails

// INC $6000 in a loop, on a cartridge with 8 KB of battery-backed work RAM.
std::vector<uint8_t> battery_image() {
    cyc_test::nrom_image image;
    image.put(0x8000, {0xEE, 0x00, 0x60, 0x4C, 0x03, 0x80});
    image.vector(0xFFFA, 0x8000);
    image.vector(0xFFFC, 0x8000);
    image.vector(0xFFFE, 0x8000);
    image.byte8 = 1;
    std::vector<uint8_t> bytes = image.bytes();
    bytes[6] |= 2;
    return bytes;
}

// Every entry of a folder tree: regular files by their bytes, links by
// their text, folders and pipes by their kind.
using tree = std::map<std::string, std::string>;

tree snapshot(const fs::path& dir) {
    tree t;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(e.path(), dir).string();
        if (name == "stdout.txt" || name == "stderr.txt") continue;
        if (e.is_symlink())
            t[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            t[name] = read_text(e.path());
        else
            t[name] = e.is_directory() ? "folder" : "other";
    }
    return t;
}

class HostilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(dir / "game.nes", battery_image());
        write_bytes(dir / "game.sav", std::string(8192, '\x5A'));
        write_bytes(dir / "ro.sav", std::string(8192, '\x33'));
        chmod((dir / "ro.sav").c_str(), 0444);
        write_bytes(dir / "in.txt", std::string("0 A\n"));
        fs::create_directory(dir / "folder");
        ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
        fs::create_symlink("game.nes", dir / "image_link.nes");
    }
    // "{dir}" stands for the test's folder, "{long}" for a file name longer
    // than the system allows.
    std::string expand(std::string text) const {
        const std::pair<const char*, std::string> marks[] = {{"{dir}", dir.string()},
                                                             {"{long}", std::string(300, 'n')}};
        for (const auto& [mark, value] : marks)
            for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, strlen(mark), value);
        return text;
    }
    run_result run(const std::vector<const char*>& args) const {
        std::vector<std::string> expanded;
        for (const char* a : args) expanded.push_back(expand(a));
        return cyc_test::run_binary(CYC_RUNNER_BIN, expanded, dir, TIME_LIMIT);
    }
    std::vector<uint8_t> file(const fs::path& path) const {
        std::string s = read_text(path);
        return {s.begin(), s.end()};
    }

    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

struct hostile_case {
    const char* name;
    std::vector<const char*> options;  // after the image and --frames 1, unless they name an image first
    const char* err;                   // the whole standard error text
    friend void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }
};

class HostilePathCase : public HostilePaths, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostilePathCase, RefusedBeforeAFrameAndEveryFileKept) {
    const hostile_case& c = GetParam();
    std::vector<const char*> args;
    if (c.options.empty() || c.options[0][0] == '-') args = {"{dir}/game.nes", "--frames", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    tree before = snapshot(dir);
    run_result r = run(args);
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand(c.err), r.err);
    EXPECT_EQ("", r.out) << "no frame ran";
    EXPECT_EQ(before, snapshot(dir)) << "every input and earlier save as it was, and nothing new";
}

#define NEVER_INPUT "; a run never writes its inputs\n"

const hostile_case hostile_cases[] = {
    // The image, however it is named, as each file the run writes.
    {"image_as_save", {"--save-file", "{dir}/game.nes"}, "--save-file {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_datach_save", {"--datach-save-file", "{dir}/game.nes"},
     "--datach-save-file {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_miss_log", {"--miss-log", "{dir}/game.nes"}, "--miss-log {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_hash_out", {"--hash-out", "{dir}/game.nes"}, "--hash-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_trace_out", {"--trace-frame", "0", "--trace-out", "{dir}/game.nes"},
     "--trace-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_screenshot", {"--screenshot", "{dir}/game.nes"},
     "--screenshot {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_state_out", {"--state-frame", "0", "--state-out", "{dir}/game.nes"},
     "--state-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_mem_out", {"--mem-frame", "0", "--mem-out", "{dir}/game.nes"},
     "--mem-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_wav_out", {"--wav-out", "{dir}/game.nes"}, "--wav-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_frame_log", {"--frame-log", "{dir}/game.nes"},
     "--frame-log {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_as_ring_out", {"--ring-out", "{dir}/game.nes"}, "--ring-out {dir}/game.nes: the same file as the image" NEVER_INPUT},
    {"image_through_a_link", {"--hash-out", "{dir}/image_link.nes"},
     "--hash-out {dir}/image_link.nes: the same file as the image" NEVER_INPUT},
    {"image_spelled_otherwise", {"--miss-log", "{dir}/folder/../game.nes"},
     "--miss-log {dir}/folder/../game.nes: the same file as the image" NEVER_INPUT},
    {"input_script_as_output", {"--input", "{dir}/in.txt", "--frame-log", "{dir}/in.txt"},
     "--frame-log {dir}/in.txt: the same file as --input" NEVER_INPUT},
    {"two_outputs_one_file", {"--save-file", "{dir}/game.sav", "--hash-out", "{dir}/game.sav"},
     "--hash-out {dir}/game.sav: the same file as --save-file\n"},
    // A pipe: read, it would block forever; written, it would be replaced.
    {"fifo_as_image", {"{dir}/fifo", "--frames", "1"}, "cannot load {dir}/fifo: not a regular file\n"},
    {"fifo_as_save", {"--save-file", "{dir}/fifo"}, "--save-file {dir}/fifo: not a regular file\n"},
    {"fifo_as_miss_log", {"--miss-log", "{dir}/fifo"}, "--miss-log {dir}/fifo: not a regular file\n"},
    {"fifo_as_input", {"--input", "{dir}/fifo"}, "cannot read {dir}/fifo: not a regular file\n"},
    {"fifo_as_output", {"--hash-out", "{dir}/fifo"}, "--hash-out {dir}/fifo: not a regular file\n"},
    // Devices: endless input, or output that fails.
    {"dev_zero_as_image", {"/dev/zero", "--frames", "1"}, "cannot load /dev/zero: not a regular file\n"},
    {"dev_zero_as_miss_log", {"--miss-log", "/dev/zero"}, "--miss-log /dev/zero: not a regular file\n"},
    {"dev_zero_as_input", {"--input", "/dev/zero"}, "cannot read /dev/zero: not a regular file\n"},
    {"dev_full_as_save", {"--save-file", "/dev/full"}, "--save-file /dev/full: not a regular file\n"},
    {"dev_full_as_hash_out", {"--hash-out", "/dev/full"}, "--hash-out /dev/full: not a regular file\n"},
    {"dev_full_as_screenshot", {"--screenshot", "/dev/full"}, "--screenshot /dev/full: not a regular file\n"},
    // A folder.
    {"folder_as_image", {"{dir}/folder", "--frames", "1"}, "cannot load {dir}/folder: not a regular file\n"},
    {"folder_as_save", {"--save-file", "{dir}/folder"}, "--save-file {dir}/folder: not a regular file\n"},
    {"folder_as_input", {"--input", "{dir}/folder"}, "cannot read {dir}/folder: not a regular file\n"},
    {"folder_as_wav_out", {"--wav-out", "{dir}/folder"}, "--wav-out {dir}/folder: not a regular file\n"},
    {"folder_name_as_output", {"--ring-out", "{dir}/folder/"}, "--ring-out {dir}/folder/: no file name\n"},
    // A folder that does not exist.
    {"missing_folder_save", {"--save-file", "{dir}/none/x.sav"}, "--save-file {dir}/none/x.sav: no such folder\n"},
    {"missing_folder_miss_log", {"--miss-log", "{dir}/none/m.txt"}, "--miss-log {dir}/none/m.txt: no such folder\n"},
    {"missing_folder_hash_out", {"--hash-out", "{dir}/none/h.txt"}, "--hash-out {dir}/none/h.txt: no such folder\n"},
    {"missing_folder_state_out", {"--state-frame", "0", "--state-out", "{dir}/none/s.txt"},
     "--state-out {dir}/none/s.txt: no such folder\n"},
    {"missing_folder_frame_log", {"--frame-log", "{dir}/none/f.log"}, "--frame-log {dir}/none/f.log: no such folder\n"},
    {"missing_folder_ring_out", {"--ring-out", "{dir}/none/r.txt"}, "--ring-out {dir}/none/r.txt: no such folder\n"},
    {"missing_folder_screenshots", {"--screenshot", "{dir}/none/s.png", "--shot-every", "1"},
     "--screenshot {dir}/none/s.png: no such folder\n"},
    // A save the user made read-only, and a name longer than the system allows.
    {"read_only_save", {"--save-file", "{dir}/ro.sav"}, "--save-file {dir}/ro.sav: read-only\n"},
    {"file_name_too_long", {"--hash-out", "{dir}/{long}"}, "--hash-out {dir}/{long}: File name too long\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostilePathCase, ::testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through a link the save's target is replaced, keeping its mode; the link
// stays a link.
TEST_F(HostilePaths, SaveThroughALink) {
    fs::create_directory(dir / "saves");
    std::vector<uint8_t> save(8192, 0);
    save[0] = 40;
    write_bytes(dir / "saves" / "real.sav", save);
    chmod((dir / "saves" / "real.sav").c_str(), 0640);
    fs::create_symlink("saves/real.sav", dir / "link.sav");
    run_result r = run({"{dir}/game.nes", "--frames", "1", "--save-file", "{dir}/link.sav"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.sav"));
    save[0] = 41;
    EXPECT_EQ(save, file(dir / "saves" / "real.sav"));
    EXPECT_EQ(fs::perms(0640), fs::status(dir / "saves" / "real.sav").permissions() & fs::perms::mask);
}

// Numbered pictures in a folder 2,000 characters deep keep their whole
// names: each lands in that folder, none outside it.
TEST_F(HostilePaths, NumberedPicturesUnderALongPath) {
    fs::path deep = dir;
    while (deep.string().size() < 2000) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    std::string shot = (deep / "s.png").string();
    run_result r = cyc_test::run_binary(
        CYC_RUNNER_BIN, {(dir / "game.nes").string(), "--frames", "2", "--screenshot", shot, "--shot-every", "1"},
        dir, TIME_LIMIT);
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(deep)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"s.png", "s_00000.png", "s_00001.png"}), names);
}

// In process, so that the test knows the temporaries' names: with every
// temporary name of the ring dump taken, the dump fails at the end of the
// run; the battery save is written all the same and the code says 2.
TEST_F(HostilePaths, AnOutputThatFailsAtTheEndCostsNoSave) {
    for (unsigned n = 0; n < 100; n++)
        write_bytes(dir / ("ring.txt.tmp-" + std::to_string(getpid()) + "-" + std::to_string(n)), std::string("x"));
    run_result r = cyc_test::run_in_process({expand("{dir}/game.nes"), "--frames", "1", "--save-file",
                                             expand("{dir}/game.sav"), "--ring-out", expand("{dir}/ring.txt")});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand("cannot write {dir}/ring.txt: every temporary name is taken\n"), r.err);
    std::vector<uint8_t> save = file(dir / "game.sav");
    ASSERT_EQ(8192u, save.size());
    EXPECT_EQ(0x5B, save[0]) << "the run's save, one increment on";
    EXPECT_FALSE(fs::exists(dir / "ring.txt"));
}

// The AccuracyCoin driver on an image that is not AccuracyCoin gives up
// within a bound, says why, and fails.
TEST_F(HostilePaths, AccuracyCoinDriverGivesUpOnAnotherImage) {
    CYC_REQUIRE_TESTROM(path, "nestest/nestest.nes");
    // About 1,300 frames: a generous limit for a sanitizer build.
    run_result r = cyc_test::run_binary(CYC_RUNNER_BIN, {path.string(), "--acccoin"}, dir, 10 * TIME_LIMIT);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("--acccoin: 10 presses of START never started its tests; " + path.string() +
                  " does not behave like AccuracyCoin\n",
              r.err);
    EXPECT_NE(std::string::npos, r.out.find(" TIMEOUT\n")) << r.out;
}

}  // namespace
