// The runner as users meet it: the real cyc_runner binary (and a variant
// whose descriptor names a program) run on small images built here, judged
// by exit code, message and what happened to the files the user keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cyc/state/hash.h"
#include "cyc/app/main.h"
#include "checked/program.h"
#include "../support/scratch.h"
#include "../support/machine_fixture.h"
#include "../support/run_binary.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using cyc_test::read_text;
using cyc_test::run_binary;
using cyc_test::run_result;
using cyc_test::write_bytes;

// The string keeps its length, so zero bytes inside a save survive the copy.
std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::string s = read_text(path);
    return {s.begin(), s.end()};
}

// The checked program: INC $6000, then a JMP to itself.
cyc_test::nrom_image checked_program() {
    // The jump at $8003 targets itself, and nothing in these six bytes turns on NMI, so $6000 goes
    // up once however many frames run. The save tests rely on that count.
    cyc_test::nrom_image image;
    image.put(0x8000, {0xEE, 0x00, 0x60, 0x4C, 0x03, 0x80});
    // The NMI, reset and IRQ vectors all point at $8000. They lie in PRG ROM, so they are part of
    // the hash that the descriptor holds.
    image.vector(0xFFFA, 0x8000);
    image.vector(0xFFFC, 0x8000);
    image.vector(0xFFFE, 0x8000);
    return image;
}

// The same program on a cartridge with 8 KB of battery-backed work RAM.
std::vector<uint8_t> battery_image() {
    cyc_test::nrom_image image = checked_program();
    // Header byte 8 counts work RAM in 8 KB units, so 1 gives the 8192 bytes that the save tests
    // expect.
    image.byte8 = 1;
    std::vector<uint8_t> bytes = image.bytes();
    // Bit 1 of header byte 6 is the battery flag; it is set on the finished bytes and leaves the
    // other flags as they are.
    bytes[6] |= 2;
    return bytes;
}

// Another PRG ROM with the checked program's metadata.
cyc_test::nrom_image other_program() {
    cyc_test::nrom_image image = checked_program();
    // $9000 is never reached by the program and the header stays the same, so only the PRG hash
    // tells this image from the checked one.
    image.put(0x9000, {0x00});
    return image;
}

// One full side of 65500 bytes with just the block code and the mark at its start. That is enough
// to be taken for a disk; there is no program on it to run.
std::vector<uint8_t> raw_disk_side() {
    std::vector<uint8_t> side(65500, 0);
    side[0] = 0x01;
    std::string mark = "*NINTENDO-HVC*";
    std::copy(mark.begin(), mark.end(), side.begin() + 1);
    return side;
}

class RunnerCli : public ::testing::Test {
protected:
    // Each test gets its own set of images, so it may change or add files without affecting
    // another one.
    void SetUp() override {
        std::vector<uint8_t> good = checked_program().bytes();
        write_bytes(dir / "good.nes", good);
        write_bytes(dir / "battery.nes", battery_image());
        write_bytes(dir / "other.nes", other_program().bytes());
        // One byte short of what its header promises, which must be enough for the loader to
        // refuse it.
        write_bytes(dir / "truncated.nes", std::vector<uint8_t>(good.begin(), good.end() - 1));
        std::vector<uint8_t> unsupported = good;
        // The mapper number is split over two high nibbles: 3 from byte 6 and 6 from byte 7 make
        // 0x63, which is 99.
        unsupported[6] = 0x30;  // mapper 99
        unsupported[7] = 0x60;
        write_bytes(dir / "mapper99.nes", unsupported);
        write_bytes(dir / "disk.fds", raw_disk_side());
    }
    // "{dir}" in an argument or expected text stands for the test's folder.
    std::string expand(std::string text) const {
        // Searches from the start again after each replacement, so several markers in one text all
        // get expanded. The folder's own path must not contain the marker, or the loop would not
        // end.
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
        return text;
    }
    // Only the arguments are expanded; the binary's path is passed on as given.
    run_result run_with(const char* binary, std::initializer_list<const char*> args) const {
        std::vector<std::string> expanded;
        for (const char* a : args) expanded.push_back(expand(a));
        return run_binary(binary, expanded, dir);
    }

    // Must stay ahead of `dir`, which takes its value from it.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

// `err` is compared in full, so a row that expects success with an empty text also asserts that
// the run prints nothing to standard error.
struct cli_case {
    const char* name;
    bool checked;  // the variant whose descriptor names a program
    std::vector<const char*> args;
    int code;
    const char* err;  // the whole standard error text
    friend void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }
};

// RunnerCli is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class RunnerCliCase : public RunnerCli, public ::testing::WithParamInterface<cli_case> {};

// Expands the marker in the expected text as well as in the arguments, since many messages quote a
// path from the command line.
TEST_P(RunnerCliCase, ExitCodeAndMessage) {
    const cli_case& c = GetParam();
    std::vector<std::string> args;
    for (const char* a : c.args) args.push_back(expand(a));
    run_result r = run_binary(c.checked ? CYC_RUNNER_CHECKED_BIN : CYC_RUNNER_BIN, args, dir);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(expand(c.err), r.err);
}

// An option without all its values is reported as unknown: --spam takes two, so one is not enough.
// The two save paths differ as text but name one file through "/./", so a plain string comparison
// would miss it. The barcode is a valid 13-digit one: its weighted sum is 24 + 3 * 34 = 126, which
// needs check digit 4, so what the row exercises is the lack of a Datach.
const cli_case cli_cases[] = {
    {"unknown_option", false, {"{dir}/good.nes", "--bogus"}, 2, "unknown argument: --bogus\n"},
    {"second_image", false, {"{dir}/good.nes", "{dir}/other.nes"}, 2, "unknown argument: {dir}/other.nes\n"},
    {"value_missing", false, {"{dir}/good.nes", "--headless", "--frames"}, 2, "unknown argument: --frames\n"},
    {"one_of_two_values", false, {"{dir}/good.nes", "--spam", "1"}, 2, "unknown argument: --spam\n"},
    {"bad_console", false, {"{dir}/good.nes", "--headless", "--console", "pal"}, 2,
     "--console: nes, famicom or default\n"},
    {"bad_ram_init", false, {"{dir}/good.nes", "--ram-init", "random"}, 2, "--ram-init: zeros, ones or pattern\n"},
    {"bad_frame_range", false, {"{dir}/good.nes", "--ring-frames", "9:3"}, 2, "--ring-frames: expected FIRST:LAST\n"},
    {"unreadable_image", false, {"{dir}/missing.nes", "--headless"}, 2, "cannot load {dir}/missing.nes (invalid or unsupported cartridge; see runner/cyc/MAPPERS)\n"},
    {"truncated_image", false, {"{dir}/truncated.nes", "--headless"}, 2, "cannot load {dir}/truncated.nes (invalid or unsupported cartridge; see runner/cyc/MAPPERS)\n"},
    {"unsupported_board", false, {"{dir}/mapper99.nes", "--headless"}, 2, "cannot load {dir}/mapper99.nes (invalid or unsupported cartridge; see runner/cyc/MAPPERS)\n"},
    {"folder_as_image", false, {"{dir}", "--headless"}, 2, "cannot load {dir}: not a regular file\n"},
    {"disk_image_without_bios", false, {"{dir}/disk.fds", "--headless"}, 2,
     "{dir}/disk.fds needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, give --fds-bios "
     "FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its config.ini; headless runs do "
     "not).\n"},
    {"disk_image_with_driver", false, {"{dir}/disk.fds", "--acccoin"}, 2, "--acccoin/--spam need a cartridge\n"},
    {"save_without_storage", false, {"{dir}/good.nes", "--headless", "--save-file", "{dir}/x.sav"}, 2,
     "save region 0 has no nonvolatile storage\n"},
    {"one_file_for_both_saves", false,
     {"{dir}/battery.nes", "--headless", "--save-file", "{dir}/x.sav", "--datach-save-file", "{dir}/./x.sav"}, 2,
     "cartridge and Datach saves must use different files\n"},
    {"barcode_without_datach", false, {"{dir}/good.nes", "--barcode", "4901234567894"}, 2,
     "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n"},
    {"headless_run", false, {"{dir}/good.nes", "--headless", "--frames", "2"}, 0, ""},
    {"window_options_consumed", false, {"{dir}/good.nes", "--frames", "1", "--exit-after", "5", "--hidden"}, 0, ""},
    {"save_folder_missing", false, {"{dir}/battery.nes", "--frames", "1", "--save-file", "{dir}/none/x.sav"}, 2,
     "--save-file {dir}/none/x.sav: no such folder\n"},
    {"checked_program_runs", true, {"{dir}/good.nes", "--frames", "1"}, 0, ""},
    {"checked_metadata_differs", true, {"{dir}/battery.nes", "--frames", "1"}, 2,
     "Cartridge metadata differs from the compiled program; regenerate native code\n"},
};

// Row names become test names and must be unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RunnerCliCase, ::testing::ValuesIn(cli_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without arguments the run is a windowed one: the window host prepares
// (its settings file beside the program, hence a copy of the program), and
// then the missing image ends the run.
TEST_F(RunnerCli, NoArgumentsPrintsUsage) {
    // Running from the copy keeps config.ini inside the scratch folder instead of next to the
    // built binary.
    fs::copy_file(CYC_RUNNER_BIN, dir / "cyc_runner");
    std::string binary = (dir / "cyc_runner").string();
    run_result r = run_with(binary.c_str(), {});
    EXPECT_EQ(2, r.code);
    // The usage text quotes the program's path as it was started, so the expected line is built
    // from the copy's path. The search allows other output around it.
    EXPECT_NE(std::string::npos, r.err.find("\nusage: " + binary + " <rom.nes | disk.fds>")) << r.err;
    // This file shows that the window host had prepared before the run ended over the image.
    EXPECT_TRUE(fs::exists(dir / "config.ini"));
    EXPECT_NE(std::string::npos, r.err.find("\n       [--present-out FILE [--present-every N] [--present-size WxH]]\n"));
}

TEST_F(RunnerCli, CheckedProgramFixtureMatchesItsDescriptor) {
    std::vector<uint8_t> prg = checked_program().prg;
    // Ties the bytes assembled here to the constant compiled into the checked variant. Whoever
    // edits checked_program() must update that constant, or the checked runs will refuse good.nes.
    EXPECT_EQ(cyc_test::CHECKED_PRG_HASH, cyc_fnv1a32(prg.data(), prg.size()));
}

TEST_F(RunnerCli, CheckedPrgRomDiffers) {
    std::vector<uint8_t> prg = other_program().prg;
    // The filled-in message is 98 characters, so 160 leaves room; a longer wording has to stay
    // below that or the expected text is cut.
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "PRG ROM does not match the ROM 'cli_check' was recompiled from (hash %08X, expected %08X)\n",
                  unsigned(cyc_fnv1a32(prg.data(), prg.size())), unsigned(cyc_test::CHECKED_PRG_HASH));
    // other.nes has the same metadata as the checked program, so it passes that comparison and
    // gets as far as the PRG hash. battery.nes in the table is stopped earlier, by its metadata.
    run_result r = run_with(CYC_RUNNER_CHECKED_BIN, {"{dir}/other.nes", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expected, r.err);
}

// The game's program built without its ROM names the game but was made from
// no image: whatever image it is given, the checks refuse it.
TEST_F(RunnerCli, GameProgramWithoutItsRomRefusesEveryImage) {
    // good.nes is the image the checked variant accepts, so the refusal here comes from the
    // program and not from the image.
    run_result r = run_with(CYC_GAME_BIN, {"{dir}/good.nes", "--headless", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("Cartridge metadata differs from the compiled program; regenerate native code\n", r.err);
}

TEST_F(RunnerCli, WrongSizeSaveIsRefusedAndKept) {
    // One byte below and one above 8192: the size must match exactly, so a larger file is not cut
    // and a smaller one is not padded.
    for (size_t size : {8191u, 8193u}) {
        std::vector<uint8_t> save(size, 0x5A);
        write_bytes(dir / "x.sav", save);
        run_result r = run_with(CYC_RUNNER_BIN, {"{dir}/battery.nes", "--frames", "1", "--save-file", "{dir}/x.sav"});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(expand("invalid save {dir}/x.sav: expected exactly 8192 bytes\n"), r.err);
        // The refused file must keep its exact contents, so that the user does not lose a save by
        // starting the wrong game with it.
        EXPECT_EQ(save, bytes_of(dir / "x.sav"));
    }
}

// The program increments $6000 once: the loaded save reaches the machine
// before power-on keeps it, and the end of the run replaces the file.
TEST_F(RunnerCli, BatterySaveRoundTrip) {
    // save[0] is $6000, which goes from 5 to 6. save[8191] is $7FFF, which the program never
    // touches, so 0x77 coming back shows that the whole 8 KB is loaded and written.
    std::vector<uint8_t> save(8192, 0);
    save[0] = 5;
    save[8191] = 0x77;
    write_bytes(dir / "x.sav", save);
    run_result r = run_with(CYC_RUNNER_BIN, {"{dir}/battery.nes", "--frames", "2", "--save-file", "{dir}/x.sav"});
    ASSERT_EQ(0, r.code) << r.err;
    save[0] = 6;
    EXPECT_EQ(save, bytes_of(dir / "x.sav"));
    // No file with .tmp- in its name may be left in the folder after a successful save.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp-")) << e.path();
}

// A save path with no file behind it is not an error, unlike a folder that does not exist: the run
// starts with $6000 at 0, increments it and creates the file.
TEST_F(RunnerCli, MissingSaveStartsFromPowerOnAndIsCreated) {
    run_result r = run_with(CYC_RUNNER_BIN, {"{dir}/battery.nes", "--frames", "1", "--save-file", "{dir}/new.sav"});
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<uint8_t> save = bytes_of(dir / "new.sav");
    // Must hold before save[0] is read, as an empty file would give an empty vector.
    ASSERT_EQ(8192u, save.size());
    EXPECT_EQ(1, save[0]);
}

// A stand-in window host that records what the runner hands it.
struct host_log {
    // One line of text per logged call, in the order they arrive, so a single comparison checks
    // order and arguments together.
    std::vector<std::string> calls;
    // What the prepare and run callbacks return; 0 lets the run go on and end normally. A test
    // sets them before it calls run_main().
    int prepare_result = 0;
    int run_result = 0;
};
// The callbacks below capture nothing, so they reach their log through this global.
host_log host_calls;

// The callbacks are matched to the host's members by position, so their order has to follow the
// struct. A null path or BIOS is logged as "-".
const cyc_runner_host recording_host = {
    [](const char* name, const char* value) { host_calls.calls.push_back(std::string("option ") + name + "=" + value); },
    [](const char* image, const char* bios, uint16_t*, const char**) {
        host_calls.calls.push_back(std::string("prepare ") + image + " " + (bios ? bios : "-"));
        return host_calls.prepare_result;
    },
    [](const char* path, long every) {
        host_calls.calls.push_back(std::string("present_out ") + (path ? path : "-") + " " + std::to_string(every));
    },
    [](const char* path) { host_calls.calls.push_back(std::string("rom_path ") + path); },
    [](const char*, const char*) { return false; },
    [](const char* title, int scale) {
        host_calls.calls.push_back(std::string("run ") + title + " " + std::to_string(scale));
        return host_calls.run_result;
    },
};

class RunnerWindowHost : public RunnerCli {
protected:
    void SetUp() override {
        // The base class writes the images that run_main() names, so it has to run first.
        RunnerCli::SetUp();
        // The log is global and outlives a test. Clearing it here also resets the two results, so
        // a test has to set them in its body.
        host_calls = {};
        cyc_runner_set_host(&recording_host);
    }
    // The host registration lasts for the whole process, so it is taken back for the tests that
    // follow.
    void TearDown() override { cyc_runner_set_host(nullptr); }

    int run_main() {
        // Calls the runner's main inside this process, because a separate binary could not see the
        // recording host.
        std::vector<std::string> args = {"cyc_runner", expand("{dir}/battery.nes"), "--tcp", "4370", "--hidden",
                                         "--scale", "3", "--save-file", expand("{dir}/x.sav")};
        // The pointers lead into the strings of `args`, which must stay alive and unchanged until
        // the runner returns.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return cyc_runner_main(int(argv.size()), argv.data());
    }
};

TEST_F(RunnerWindowHost, GetsItsCallsInOrderAndItsCodeIsTheRunsCode) {
    // Neither 0 nor the 2 used for refused runs, so a result of 1 can only be passed through from
    // the host.
    host_calls.run_result = 1;
    EXPECT_EQ(1, run_main());
    std::string image = expand("{dir}/battery.nes");
    // A flag without a value is logged with nothing after "=". --scale and --save-file do not show
    // up as options: the scale arrives as the 3 in the run call, and the runner deals with the
    // save itself.
    std::vector<std::string> want = {"option --tcp=4370", "option --hidden=",      "prepare " + image + " -",
                                     "present_out - 0", "rom_path " + image, "run cyc_runner 3"};
    EXPECT_EQ(want, host_calls.calls);
    EXPECT_EQ(8192u, read_text(dir / "x.sav").size()) << "the saves are written after the window closes";
}

TEST_F(RunnerWindowHost, WithoutAHostAWindowedRunCannotStart) {
    // Undoes what SetUp installed.
    cyc_runner_set_host(nullptr);
    // The runner writes to this process's own standard error, so the capture has to begin before
    // run_main().
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run_main());
    EXPECT_EQ("this program has no window; run it with --headless\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(8192u, read_text(dir / "x.sav").size()) << "the saves are written all the same";
}

TEST_F(RunnerWindowHost, AHostThatStopsEndsTheRunAsAFailure) {
    // A nonzero result from prepare ends the run with 2, not with the host's own value. Prepare
    // must be the last call logged, so the window is never run, and no save file is created.
    host_calls.prepare_result = 1;
    EXPECT_EQ(2, run_main());
    EXPECT_EQ("prepare " + expand("{dir}/battery.nes") + " -", host_calls.calls.back());
    EXPECT_FALSE(fs::exists(dir / "x.sav"));
}

// Public test ROMs report through $6000, which a battery save carries out
// of the run: each passes through the whole command-line path.
struct battery_rom {
    // `path` is relative to the test ROM collection; `text` is what the ROM's own report must
    // contain.
    const char* name;
    const char* path;
    const char* text;
    friend void PrintTo(const battery_rom& c, std::ostream* os) { *os << c.name; }
};

class RunnerBatteryRom : public RunnerCli, public ::testing::WithParamInterface<battery_rom> {};

TEST_P(RunnerBatteryRom, ReportsPassedInItsSave) {
    // Declares `path`, which the next line reads.
    CYC_REQUIRE_TESTROM(path, GetParam().path);
    std::vector<uint8_t> image = cyc_test::read_file(path);
    // Guards the writes to header bytes 6 and 8 below.
    ASSERT_GE(image.size(), 16u);
    image[6] |= 2;  // battery-backed work RAM, 8 KB
    image[8] = 1;
    write_bytes(dir / "rom.nes", image);
    // The ROM has to finish within these 200 frames, because its result is read only from the save
    // written at the end.
    run_result r = run_with(CYC_RUNNER_BIN, {"{dir}/rom.nes", "--frames", "200", "--save-file", "{dir}/rom.sav"});
    ASSERT_EQ(0, r.code) << r.err;
    std::string save = read_text(dir / "rom.sav");
    ASSERT_EQ(8192u, save.size());
    // These test ROMs put their status at $6000, with 0 for passed, followed by the marker DE B0
    // 61, which shows that the status is valid. The explicit length is needed because the text
    // begins with a zero byte.
    EXPECT_EQ(std::string("\x00\xDE\xB0\x61", 4), save.substr(0, 4));
    // The report text starts at $6004, so a failure prints the save from offset 4 up to the first
    // zero byte.
    EXPECT_NE(std::string::npos, save.find(GetParam().text)) << save.c_str() + 4;
}

const battery_rom battery_roms[] = {
    {"instr_test_01_basics", "instr_test-v5/rom_singles/01-basics.nes", "Passed"},
    {"instr_test_03_immediate", "instr_test-v5/rom_singles/03-immediate.nes", "Passed"},
    {"instr_test_10_branches", "instr_test-v5/rom_singles/10-branches.nes", "Passed"},
    {"instr_test_16_special", "instr_test-v5/rom_singles/16-special.nes", "Passed"},
};

// The names end up in the test names, so they use underscores where the file names have hyphens.
INSTANTIATE_TEST_SUITE_P(Roms, RunnerBatteryRom, ::testing::ValuesIn(battery_roms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
