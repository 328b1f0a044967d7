// The game's program as a user starts it, from copies in temporary
// folders: with arguments it is the runner; without any it looks for its
// ROM in roms/ beside itself, then one folder up, within the path length it
// allows, and without one says so (only on standard error under the dummy
// video driver) and ends with code 1. Every image it finds is checked as
// the game's: the project's own program and a public test ROM are refused.
// A run without headless options is the window's: the window host prepares
// first (config.ini and the mods folder beside the program).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/scratch.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace {

const std::string MISSING =
    "Place your Ombrelant (USA).nes file in the roms folder beside the game, then launch again.\n";
const std::string REFUSED = "Cartridge metadata differs from the compiled program; regenerate native code\n";
constexpr const char* ROM_NAME = "Ombrelant (USA).nes";

class GameMain : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

    // A copy of the program in the folder (made with its parents).
    fs::path install(const fs::path& folder, const char* binary = CYC_GAME_BIN) {
        fs::create_directories(folder);
        fs::path program = folder / "ombrelant";
        fs::copy_file(binary, program, fs::copy_options::overwrite_existing);
        return program;
    }
    static void place_rom(const fs::path& roms, const fs::path& image) {
        fs::create_directories(roms);
        fs::copy_file(image, roms / ROM_NAME, fs::copy_options::overwrite_existing);
    }
    cyc_test::run_result start(const fs::path& program, const std::vector<std::string>& args = {}) {
        return cyc_test::run_binary(program.c_str(), args, scratch.path, 60);
    }
    // What the window host's preparation says first: this build reads no mods.
    static std::string prepared(const fs::path& program) {
        return "[mods] this program is built without mod support; " + (program.parent_path() / "mods").string() +
               " is not read\n";
    }

    cyc_test::scratch_folder scratch;
    fs::path own_program = cyc_test::program("terrain_grace");
};

TEST_F(GameMain, WithoutARomItSaysWhereToPutIt) {
    fs::path program = install(scratch.path / "game");
    cyc_test::run_result r = start(program);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(MISSING, r.err);
    EXPECT_EQ("", r.out);
}

TEST_F(GameMain, FoundRomsAreCheckedAsTheGame) {
    std::vector<fs::path> images = {own_program};
    fs::path nestest = cyc_test::testrom("nestest/nestest.nes");
    if (!nestest.empty()) images.push_back(nestest);
    for (const fs::path& image : images) {
        for (const char* roms : {"game/roms", "roms"}) {
            fs::remove_all(scratch.path / "game");
            fs::remove_all(scratch.path / "roms");
            fs::path program = install(scratch.path / "game");
            place_rom(scratch.path / roms, image);
            cyc_test::run_result r = start(program);
            EXPECT_EQ(2, r.code) << image << " in " << roms;
            EXPECT_EQ(prepared(program) + REFUSED, r.err) << image << " in " << roms;
        }
    }
    if (nestest.empty()) GTEST_SKIP() << "test ROM not found: nestest/nestest.nes (the project's program was checked)";
}

// The folder beside the program comes first, and anything of the ROM's
// name counts as found: here a folder, which the runner cannot read.
TEST_F(GameMain, TheRomBesideTheProgramComesFirst) {
    fs::path program = install(scratch.path / "game");
    fs::create_directories(scratch.path / "game" / "roms" / ROM_NAME);
    place_rom(scratch.path / "roms", own_program);
    cyc_test::run_result r = start(program);
    EXPECT_EQ(2, r.code);
    std::string path = (scratch.path / "game" / "roms" / ROM_NAME).string();
    EXPECT_EQ(prepared(program) + "cannot load " + path + ": not a regular file\n", r.err);
}

// The program made from the look-alike of the game's cartridge takes it as
// the game. Started without arguments, it finds it beside itself, starts
// the game mod with the two default options and its plugins bound to the
// sites its generated table verifies, and hands the run to the window (here
// a video driver that does not exist, so that the window cannot start and
// the run ends). With arguments it runs headless, the mod's shot taken
// after the chosen frame with the artwork sought beside the program.
TEST_F(GameMain, TheLookAlikeStartsAsTheGame) {
    fs::path program = install(scratch.path / "game", CYC_LOOKALIKE_BIN);
    fs::path rom = scratch.path / "game" / "roms" / ROM_NAME;
    place_rom(rom.parent_path(), cyc_test::program("ombrel_fx"));
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    cyc_test::run_result r = start(program);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(0u, r.err.find(prepared(program))) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\nSDL_Init: ")) << r.err;

    fs::path shot = scratch.path / "shot.png";
    r = start(program, {rom.string(), "--headless", "--frames", "3", "--no-damage", "--moving-water", "--enhanced-shot",
                        shot.string(), "--enhanced-shot-frame", "3"});
    EXPECT_EQ(0, r.code);
    std::string unavailable;
    for (const char* sheet : {"hero-v1.png", "hero-down-v1.png", "hero-level-v1.png"})
        unavailable += "Enhanced animation asset unavailable: " + (program.parent_path() / "assets" / sheet).string() + "\n";
    EXPECT_EQ(unavailable, r.err);
    EXPECT_TRUE(fs::exists(shot));
}

// Arguments go to the runner as they are: no ROM search, no default options.
TEST_F(GameMain, ArgumentsGoToTheRunnerUnchanged) {
    fs::path program = install(scratch.path / "game");
    place_rom(scratch.path / "game" / "roms", own_program);
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{own_program.string(), "--headless", "--frames", "1"}, REFUSED},
        {{own_program.string(), "--enhanced-shot"}, "--enhanced-shot needs a value\n"},
        {{own_program.string(), "--moving-waters"}, "unknown argument: --moving-waters\n"},
    };
    for (const auto& [args, err] : rows) {
        cyc_test::run_result r = start(program, args);
        EXPECT_EQ(2, r.code) << err;
        EXPECT_EQ(err, r.err);
    }
    cyc_test::run_result r = start(program, {"--static-water"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(0u, r.err.find(prepared(program) + "usage: " + program.string()))
        << "an option alone names no image: " << r.err;
}

// The program's path must fit in 259 characters, and so must a candidate:
// (length of the program's folder, exit code, message) with the ROM in
// roms/ beside it. "/roms/Ombrelant (USA).nes" is 25 characters,
// "/ombrelant" 10.
TEST_F(GameMain, PathLengthLimits) {
    struct row {
        size_t folder;
        int code;
        std::string err;
    };
    const row rows[] = {
        {234, 2, REFUSED},  // the candidate is 259 characters (the window host speaks first)
        {235, 1, MISSING},  // 260: skipped as absent
        {249, 1, MISSING},  // the program's path is 259 characters
        {250, 1, ""},       // 260: no message at all
    };
    for (const row& r : rows) {
        std::string folder = (scratch.path / ("length" + std::to_string(r.folder))).string();
        ASSERT_LT(folder.size() + 20, r.folder);
        while (folder.size() < r.folder) {
            size_t part = std::min<size_t>(200, r.folder - folder.size() - 1);
            if (r.folder - folder.size() - 1 - part == 1) part--;  // no one-character rest: a name needs one
            folder += "/" + std::string(part, 'd');
        }
        ASSERT_EQ(r.folder, folder.size());
        fs::path program = install(folder);
        place_rom(fs::path(folder) / "roms", own_program);
        cyc_test::run_result result = start(program);
        EXPECT_EQ(r.code, result.code) << r.folder;
        EXPECT_EQ(r.code == 2 ? prepared(program) + r.err : r.err, result.err) << r.folder;
    }
}

}  // namespace
