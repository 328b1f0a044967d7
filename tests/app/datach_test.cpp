// EEPROM saves and Datach barcodes through the runner. The test program
// (tests/asm/eeprom_counter.s) adds one to byte 0 of the EEPROM on the $800D
// lines: on the LZ93D50 board that is the cartridge's save, on the Datach
// the Datach unit's. So a run shows that a save was loaded before power-on
// and that what the game wrote reached the file at the end.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/app/main.h"
#include "../support/scratch.h"
#include "../support/run_binary.h"
#include "../support/run_in_process.h"
#include "../support/testroms.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// The program as a Datach image: mapper 157, a 128-byte cartridge EEPROM,
// 8 KB of CHR RAM in place of the CHR ROM.
bytes datach_image(bytes image) {
    image[5] = 0;
    image[6] = 0xD2;
    image[7] = 0x98;
    image[8] = 0x00;
    image[10] = 0x10;
    image[11] = 0x07;
    image.resize(16 + 32 * 1024);
    return image;
}

// Distinct bytes, so that a shifted or partial save shows.
bytes numbered_save(size_t size, uint8_t first) {
    bytes save(size);
    for (size_t i = 0; i < size; i++) save[i] = uint8_t(i * 7 + 3);
    save[0] = first;
    return save;
}

class RunnerEeprom : public ::testing::Test {
protected:
    void SetUp() override {
        bytes program = cyc_test::read_file(cyc_test::program("eeprom_counter"));
        ASSERT_EQ(16u + 40 * 1024, program.size());
        cyc_test::write_bytes(dir / "lz93d50.nes", program);
        cyc_test::write_bytes(dir / "datach.nes", datach_image(program));
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    bytes file(const char* name) const {
        std::string s = cyc_test::read_text(dir / name);
        return {s.begin(), s.end()};
    }
    cyc_test::run_result run(std::vector<std::string> args) const {
        return cyc_test::run_binary(CYC_RUNNER_BIN, args, dir);
    }

    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

TEST_F(RunnerEeprom, CartridgeEepromCarriesAcrossRuns) {
    bytes save = numbered_save(256, 5);
    cyc_test::write_bytes(dir / "game.sav", save);
    for (uint8_t expected : {6, 7}) {
        cyc_test::run_result r = run({path("lz93d50.nes"), "--frames", "3", "--save-file", path("game.sav")});
        ASSERT_EQ(0, r.code) << r.err;
        save[0] = expected;
        EXPECT_EQ(save, file("game.sav"));
    }
}

TEST_F(RunnerEeprom, MissingSaveStartsErasedAndIsCreated) {
    cyc_test::run_result r = run({path("lz93d50.nes"), "--frames", "3", "--save-file", path("new.sav")});
    ASSERT_EQ(0, r.code) << r.err;
    bytes erased(256, 0xFF);
    erased[0] = 0x00;
    EXPECT_EQ(erased, file("new.sav"));
}

// Both Datach saves: the unit's EEPROM (the one the program counts in) and
// the cartridge's, each in its own file.
TEST_F(RunnerEeprom, DatachSavesBothEeproms) {
    bytes unit = numbered_save(256, 5), cart = numbered_save(128, 9);
    cyc_test::write_bytes(dir / "unit.sav", unit);
    cyc_test::write_bytes(dir / "cart.sav", cart);
    cyc_test::run_result r = run({path("datach.nes"), "--frames", "3", "--save-file", path("cart.sav"),
                                  "--datach-save-file", path("unit.sav")});
    ASSERT_EQ(0, r.code) << r.err;
    unit[0] = 6;
    EXPECT_EQ(unit, file("unit.sav"));
    EXPECT_EQ(cart, file("cart.sav"));
}

// In process, so that the test knows the temporaries' names: with every
// temporary name of the cartridge save taken, that save fails at the end of
// the run, and the Datach unit's save is written all the same.
TEST_F(RunnerEeprom, AFailedCartridgeSaveCostsNotTheDatachSave) {
    bytes unit = numbered_save(256, 5), cart = numbered_save(128, 9);
    cyc_test::write_bytes(dir / "unit.sav", unit);
    cyc_test::write_bytes(dir / "cart.sav", cart);
    for (unsigned n = 0; n < 100; n++)
        cyc_test::write_bytes(dir / ("cart.sav.tmp-" + std::to_string(getpid()) + "-" + std::to_string(n)), bytes{});
    cyc_test::run_result r = cyc_test::run_in_process(
        {path("datach.nes"), "--frames", "3", "--save-file", path("cart.sav"), "--datach-save-file", path("unit.sav")});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("cannot write save " + path("cart.sav") + "; previous file retained\n", r.err);
    unit[0] = 6;
    EXPECT_EQ(unit, file("unit.sav"));
    EXPECT_EQ(cart, file("cart.sav"));
}

struct wrong_size_case {
    const char* name;
    const char* image;
    const char* option;
    size_t size;
    size_t expected;
};

TEST_F(RunnerEeprom, SaveOfTheWrongSizeIsRefusedAndKept) {
    const wrong_size_case cases[] = {
        {"cartridge_short", "lz93d50.nes", "--save-file", 255, 256},
        {"cartridge_long", "lz93d50.nes", "--save-file", 257, 256},
        {"datach_unit", "datach.nes", "--datach-save-file", 128, 256},
        {"datach_cartridge", "datach.nes", "--save-file", 256, 128},
    };
    for (const wrong_size_case& c : cases) {
        bytes save = numbered_save(c.size, 5);
        cyc_test::write_bytes(dir / "x.sav", save);
        cyc_test::run_result r = run({path(c.image), "--frames", "3", c.option, path("x.sav")});
        EXPECT_EQ(2, r.code) << c.name;
        EXPECT_EQ("invalid save " + path("x.sav") + ": expected exactly " + std::to_string(c.expected) +
                      " bytes\n",
                  r.err)
            << c.name;
        EXPECT_EQ(save, file("x.sav")) << c.name;
    }
}

TEST_F(RunnerEeprom, BarcodeIsCheckedAtStart) {
    const std::string refused =
        "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n";
    struct {
        std::vector<std::string> options;
        int code;
    } cases[] = {
        {{"--barcode", "4901234567894"}, 0},
        {{"--barcode", "4901234567890"}, 2},  // check digit
        {{"--barcode", "96385074", "--barcode-frame", "-1"}, 2},
        {{"--barcode", "96385074", "--barcode-module-cycles", "0"}, 2},
        {{"--barcode", "96385074", "--barcode-module-cycles", "3000000000"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {path("datach.nes"), "--frames", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        cyc_test::run_result r = run(args);
        EXPECT_EQ(c.code, r.code) << c.options[1];
        EXPECT_EQ(c.code ? refused : "", r.err) << c.options[1];
    }
}

// In process: the barcode starts with the frame --barcode-frame names, at
// the cycle that frame begins, and a frame the run never reaches presents
// nothing.
class RunnerBarcode : public RunnerEeprom {
protected:
    void run_main(std::vector<std::string> args) {
        args.insert(args.begin(), "cyc_runner");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ASSERT_EQ(0, cyc_runner_main(int(argv.size()), argv.data()));
    }
};

TEST_F(RunnerBarcode, ArrivesAtItsFrame) {
    run_main({path("datach.nes"), "--frames", "2"});
    uint64_t frame_2_starts = cyc_hw.cycles;
    ASSERT_GT(frame_2_starts, 0u);
    run_main({path("datach.nes"), "--frames", "3", "--barcode", "4901234567894", "--barcode-frame", "2",
              "--barcode-module-cycles", "250"});
    const cyc_datach_reader& reader = cyc_cart.datach;
    EXPECT_EQ(frame_2_starts, reader.start_cycle);
    EXPECT_EQ(250u, reader.cycles_per_bit);
    EXPECT_EQ(160u, reader.bit_count);

    run_main({path("datach.nes"), "--frames", "3", "--barcode", "4901234567894", "--barcode-frame", "3"});
    EXPECT_EQ(0u, reader.bit_count);
}

}  // namespace
