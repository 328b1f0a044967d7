// The windowed run as users meet it, with SDL's dummy video driver and its
// dummy or disk audio driver (no display, no sound card): the real
// cyc_runner opens its window, plays at real speed and writes what the
// window showed, read back from the renderer, and what it sent to the
// sound device. Each is held against the headless run of the same program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/disk_image.h"
#include "../support/run_binary.h"
#include "../support/scratch.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using cyc_test::read_text;
using cyc_test::run_result;

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"})
            unsetenv(name);
    }

    // "{dir}" stands for the test's folder, "{NAME}" for the program NAME.
    std::string expand(std::string text) const {
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
        size_t open = text.find('{');
        if (open == 0 && text.back() == '}') return cyc_test::program(text.substr(1, text.size() - 2)).string();
        return text;
    }
    run_result run(std::vector<std::string> args, const char* binary = CYC_RUNNER_BIN) const {
        for (std::string& a : args) a = expand(a);
        return cyc_test::run_binary(binary, args, dir, 120);
    }
    // A windowed run that keeps its settings in the test's folder.
    run_result window(std::vector<std::string> args, const char* binary = CYC_RUNNER_BIN) const {
        for (const char* a : {"--hidden", "--config", "{dir}/config.ini"}) args.push_back(a);
        return run(args, binary);
    }
    std::string file(const std::string& name) const { return read_text(dir / name); }
    std::string dump(const char* base, long number) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%05ld.png", base, number);
        return file(name);
    }
    size_t count_files(const std::string& prefix) const {
        size_t n = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    }

    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

// The window's pass N has run frame N, so its dump N shows what the
// headless run's picture N - 1 shows (headless pictures count from 0).
TEST_F(WindowRun, ShowsTheHeadlessPicturesFrameByFrame) {
    run_result w = window({"{ppu_scene}", "--exit-after", "120", "--scale", "1", "--present-out", "{dir}/w.png",
                           "--present-every", "1"});
    ASSERT_EQ(0, w.code) << w.err;
    run_result h = run({"{ppu_scene}", "--frames", "120", "--present-out", "{dir}/h.png", "--present-every", "1"});
    ASSERT_EQ(0, h.code) << h.err;
    EXPECT_EQ(120u, count_files("w_"));
    for (long n = 1; n <= 120; n++) {
        std::string picture = dump("w", n);
        ASSERT_FALSE(picture.empty()) << n;
        EXPECT_TRUE(picture == dump("h", n - 1)) << "pass " << n;
    }
    EXPECT_NE(dump("w", 1), dump("w", 120)) << "the scene is drawn by then";
    EXPECT_NE(std::string::npos, file("config.ini").find("WindowScale = 1\n")) << "the settings are written at the end";
}

int16_t sample(const std::string& bytes, size_t i) {
    return int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
}

// The samples that are not zero: the sound device plays silence whenever
// its queue runs dry, and those gaps come and go with the machine's load.
std::vector<int16_t> sounding(const std::string& bytes, size_t from, int volume) {
    std::vector<int16_t> out;
    for (size_t i = from / 2; i < bytes.size() / 2; i++)
        if (int16_t s = int16_t(sample(bytes, i) * volume / 100)) out.push_back(s);
    return out;
}

// The disk audio driver writes what the device played: the headless WAV's
// samples at the settings' volume, in order, none lost. The device drains
// its queue four times as fast as it fills, so the queue never reaches the
// tenth of a second at which blocks are dropped.
TEST_F(WindowRun, PlaysTheHeadlessSoundAtTheSettingsVolume) {
    std::ofstream(dir / "config.ini") << "[Audio]\nVolume = 37\n";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "device.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    run_result w = window({"{apu_square}", "--exit-after", "120"});
    ASSERT_EQ(0, w.code) << w.err;
    run_result h = run({"{apu_square}", "--frames", "120", "--wav-out", "{dir}/h.wav"});
    ASSERT_EQ(0, h.code) << h.err;
    std::vector<int16_t> played = sounding(file("device.raw"), 0, 100);
    std::vector<int16_t> wanted = sounding(file("h.wav"), 44, 37);
    ASSERT_GT(wanted.size(), 90000u);
    // The device closes with the last pass's samples possibly still queued.
    ASSERT_GE(played.size() + 2048, wanted.size());
    ASSERT_LE(played.size(), wanted.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), wanted.begin()));
    EXPECT_NE(std::string::npos, file("config.ini").find("Volume = 37\n"));
}

// A --virtual-pad script presses port 2's buttons (the virtual controller
// is the only one, and player 2 plays on a controller) at the frames a
// headless --input script does: the program draws what it read, so the
// pictures agree pass for pass.
TEST_F(WindowRun, VirtualControllerIsReadLikeTheInputScript) {
    std::ofstream(dir / "pad.txt") << "# a script\n12 a start\n\n20\tleftx+ x\n  30 -\n";
    std::ofstream(dir / "in.txt") << "12 2:A START\n20 2:RIGHT B\n30 2:-\n";
    run_result w = window({"{pad_view}", "--exit-after", "40", "--scale", "1", "--present-out", "{dir}/w.png",
                           "--present-every", "1", "--virtual-pad", "{dir}/pad.txt"});
    ASSERT_EQ(0, w.code) << w.err;
    EXPECT_NE(std::string::npos, w.out.find("[cyc input] virtual controller attached (3 steps)\n")) << w.out;
    EXPECT_NE(std::string::npos, w.out.find("[cyc input] f=20 virtual controller step 2\n")) << w.out;
    run_result h = run({"{pad_view}", "--frames", "40", "--present-out", "{dir}/h.png", "--present-every", "1",
                        "--input", "{dir}/in.txt"});
    ASSERT_EQ(0, h.code) << h.err;
    for (long n = 1; n <= 40; n++) EXPECT_TRUE(dump("w", n) == dump("h", n - 1)) << "pass " << n;
    // Read in frame 13's vertical blank, drawn in frame 14's.
    EXPECT_NE(dump("w", 13), dump("w", 15));
    EXPECT_NE(dump("w", 15), dump("w", 22));
    EXPECT_EQ(dump("w", 13), dump("w", 33)) << "all released";
}

TEST_F(WindowRun, ScriptWithAnUnknownInputAttachesNoController) {
    std::ofstream(dir / "pad.txt") << "5 a\n7 a turbo b\n9 start\n";
    run_result w = window({"{pad_view}", "--exit-after", "1", "--virtual-pad", "{dir}/pad.txt"});
    ASSERT_EQ(0, w.code) << w.err;
    EXPECT_NE(std::string::npos, w.err.find(expand("{dir}/pad.txt") + ": unknown controller input turbo\n")) << w.err;
    EXPECT_EQ(std::string::npos, w.out.find("virtual controller")) << w.out;

    run_result missing = window({"{pad_view}", "--exit-after", "1", "--virtual-pad", "{dir}/none.txt"});
    ASSERT_EQ(0, missing.code) << missing.err;
    EXPECT_NE(std::string::npos, missing.err.find("cannot read " + expand("{dir}/none.txt") + "\n")) << missing.err;
}

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

// --scale beyond the settings' range opens the largest window the settings
// know and saves that; --exit-after 0 ends after one pass; a dump's name
// takes its extension from the file name only, not from a dotted folder.
TEST_F(WindowRun, ScaleIsClampedAndOnePassRunsForExitAfterZero) {
    fs::create_directory(dir / "out.d");
    run_result w = window({"{ppu_scene}", "--exit-after", "0", "--scale", "20", "--present-out", "{dir}/out.d/f",
                           "--present-every", "1"});
    ASSERT_EQ(0, w.code) << w.err;
    EXPECT_EQ(1u, size_t(std::distance(fs::directory_iterator(dir / "out.d"), fs::directory_iterator())));
    std::string png = read_text(dir / "out.d" / "f_00001.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(256u * 8, be32(png, 16));
    EXPECT_EQ(240u * 8, be32(png, 20));
    EXPECT_NE(std::string::npos, file("config.ini").find("WindowScale = 8\n"));
}

TEST_F(WindowRun, WindowNumbersAreWholeDecimalNumbers) {
    run_result w = window({"{ppu_scene}", "--exit-after", "ten"});
    EXPECT_EQ(2, w.code);
    EXPECT_NE(std::string::npos, w.err.find("--exit-after: 'ten' is not a decimal number in range")) << w.err;
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
}

// The quick slot through the controller bindings of the two shortcuts: a
// load before any save fails and says why; a save, and a load that takes
// the frame counter back. The slot lies in "saves" beside the program, so
// the test runs its own copy of it.
TEST_F(WindowRun, QuickSlotSavesAndLoadsBesideTheProgram) {
    fs::copy_file(CYC_RUNNER_BIN, dir / "cyc_runner");
    std::ofstream(dir / "config.ini") << "[Gamepad.Shortcuts]\nsave_state = leftstick\nload_state = rightstick\n";
    std::ofstream(dir / "pad.txt") << "5 rightstick\n6\n10 leftstick\n11\n30 rightstick\n31\n";
    fs::copy_file(cyc_test::program("pad_view"), dir / "my.game.nes");
    std::string binary = (dir / "cyc_runner").string();
    run_result w = window({"{dir}/my.game.nes", "--exit-after", "40", "--virtual-pad", "{dir}/pad.txt"},
                          binary.c_str());
    ASSERT_EQ(0, w.code) << w.err;
    EXPECT_NE(std::string::npos, w.out.find("[cyc state] f=5 STATE NOT LOADED: ")) << w.out;
    EXPECT_NE(std::string::npos, w.out.find("[cyc state] f=10 STATE SAVED\n")) << w.out;
    // Pressed at frame 30, the load's line tells the frame it went back to.
    EXPECT_NE(std::string::npos, w.out.find("[cyc state] f=10 STATE LOADED\n")) << w.out;
    EXPECT_TRUE(fs::is_regular_file(dir / "saves" / "my.game.state"));
}

// A disk program in the window takes its BIOS from config.ini (a headless
// run reads no settings file), and its disk button says that this build
// cannot act on it yet. Without a BIOS the run stops before the window
// opens, with the window's hint and no message box under the dummy driver.
TEST_F(WindowRun, DiskProgramTakesItsBiosFromTheSettings) {
    fs::path bios = cyc_test::install_test_bios(dir);
    cyc_test::write_bytes(dir / "disk.fds", cyc_test::disk_image({cyc_test::disk_side{}}));
    run_result none = window({"{dir}/disk.fds", "--exit-after", "1"});
    EXPECT_EQ(2, none.code);
    EXPECT_NE(std::string::npos,
              none.err.find(expand("{dir}/disk.fds needs the Famicom Disk System BIOS, and none is selected.\nTo "
                                   "provide it, choose it with Select BIOS... in the launcher, or set [FDS] Bios = "
                                   "<file> in config.ini beside the program.\n")))
        << none.err;

    std::ofstream(dir / "config.ini") << "[FDS]\nBios = " << bios.string() << "\n";
    std::ofstream(dir / "pad.txt") << "5 leftshoulder\n6\n";
    run_result w = window({"{dir}/disk.fds", "--exit-after", "10", "--virtual-pad", "{dir}/pad.txt", "--save-file",
                           "{dir}/disk.fdssave"});
    ASSERT_EQ(0, w.code) << w.err;
    EXPECT_NE(std::string::npos, w.out.find(expand("fds: {dir}/disk.fds, 1 side, BIOS ") + bios.string())) << w.out;
    EXPECT_NE(std::string::npos, w.err.find("\ndisk action: this build has no disk action controller yet\n")) << w.err;
}

// Without a display the window cannot start: exit code 1 after SDL's
// reason, and the saves are still written.
TEST_F(WindowRun, WithoutADisplayTheRunEndsWithCodeOne) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const char* display = std::getenv("DISPLAY");
    std::string kept = display ? display : "";
    unsetenv("DISPLAY");
    run_result w = run({"{ppu_scene}", "--config", "{dir}/config.ini"});
    if (!kept.empty()) setenv("DISPLAY", kept.c_str(), 1);
    EXPECT_EQ(1, w.code);
    EXPECT_NE(std::string::npos, w.err.find("\nSDL_Init: ")) << w.err;
}

}  // namespace
