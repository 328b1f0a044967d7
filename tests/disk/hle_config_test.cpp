// Where auto-swap and fast-load come from: the word lists, the precedence
// of the five sources, the refusals with the label and the "fds hle:"
// line, and the disk-ID anchor from the known BIOS or the sidecar, checked
// against the BIOS bytes.
#include <gtest/gtest.h>

#include <string>

#include "cyc/disk/bios.h"
#include "cyc/disk/hle.h"
#include "cyc/disk/hle_config.h"
#include "support/disk_image.h"
#include "support/scratch.h"

namespace {

using namespace cyc_test;

constexpr int8_t UNSET = -1;

TEST(HleWords, ParseIntoATriStatePair) {
    const struct {
        const char* text;
        int8_t auto_swap;
        int8_t fast_load;
        int bad_at;  // -1: accepted
    } cases[] = {
        {nullptr, UNSET, UNSET, -1},
        {"", UNSET, UNSET, -1},
        {"auto_swap+FAST-LOAD", 1, 1, -1},
        {"all, no-fast-load", 1, 0, -1},
        {" off\t,auto-swap ", 1, 0, -1},
        {"none", 0, 0, -1},
        {"on no_auto_swap", 0, 1, -1},
        {"fast-load", UNSET, 1, -1},
        {"fast-load,auto", UNSET, UNSET, 10},
        {"auto-swapx", UNSET, UNSET, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        cyc_fds_hle_pair pair{5, 5};
        const char* bad = nullptr;
        bool ok = cyc_fds_hle_parse_words(c.text, &pair, &bad);
        EXPECT_EQ(c.bad_at < 0, ok);
        if (ok) {
            EXPECT_EQ(c.auto_swap, pair.auto_swap);
            EXPECT_EQ(c.fast_load, pair.fast_load);
        } else {
            EXPECT_EQ(c.text + c.bad_at, bad);
        }
    }
}

class HleResolve : public ::testing::Test {
protected:
    void SetUp() override {
        for (cyc_fds_hle_pair& p : cyc_fds_hle_sources.pairs) p = {UNSET, UNSET};
        cyc_fds_hle_sources.disk_program = 1;
        cyc_fds_hle_sources.anchor_known = 1;
        cyc_fds_hle_sources.side_count = 2;
        cyc_fds_hle_sources.readable_headers = 2;
        cyc_fds_hle_configure({0, 0, 0xE445, 0});
    }
    void TearDown() override {
        for (cyc_fds_hle_pair& p : cyc_fds_hle_sources.pairs) p = {UNSET, UNSET};
        cyc_fds_hle_sources.disk_program = 0;
        cyc_fds_hle_configure({0, 0, 0, 0});
    }
    // Resolves; the "fds hle:" line it printed.
    static std::string resolve() {
        testing::internal::CaptureStdout();
        cyc_fds_hle_resolve();
        return testing::internal::GetCapturedStdout();
    }
};

// The strongest source that sets a feature wins; the line names it.
TEST_F(HleResolve, TheStrongestSetSourceWins) {
    const struct {
        cyc_fds_hle_pair pairs[CYC_HLE_SOURCES];  // game.toml, settings, env, cli, toggle
        const char* label;
        const char* line;
    } cases[] = {
        {{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, "HLE OFF", ""},
        {{{-1, -1}, {-1, -1}, {0, 0}, {1, -1}, {-1, -1}},
         "HLE SWAP",
         "fds hle: auto-swap on (cli), fast-load off (env)\n"},
        {{{1, 1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
         "HLE SWAP FAST",
         "fds hle: auto-swap on (game.toml), fast-load on (game.toml)\n"},
        {{{1, 1}, {0, -1}, {-1, -1}, {-1, -1}, {-1, 0}},
         "HLE OFF",
         "fds hle: auto-swap off (settings), fast-load off (toggle)\n"},
    };
    for (const auto& c : cases) {
        for (unsigned s = 0; s < CYC_HLE_SOURCES; s++) cyc_fds_hle_sources.pairs[s] = c.pairs[s];
        EXPECT_EQ(c.line, resolve());
        EXPECT_STREQ(c.label, cyc_fds_hle_label());
        EXPECT_EQ(cyc_fds_hle_get_resolved().on[0], cyc_fds_hle.auto_swap);
        EXPECT_EQ(cyc_fds_hle_get_resolved().on[1], cyc_fds_hle.fast_load);
    }
}

// Auto-swap is refused where it cannot work; fast-load only off the disk.
TEST_F(HleResolve, RefusesWhatCannotWork) {
    const struct {
        uint8_t disk;
        uint8_t anchor;
        uint32_t sides;
        uint32_t readable;
        const char* label;
        const char* line;
    } cases[] = {
        {1, 0, 2, 2, "HLE FAST (NO SWAP)",
         "fds hle: auto-swap REFUSED (cli): no disk-ID check anchor is known for this BIOS, fast-load on (cli)\n"},
        {1, 1, 1, 1, "HLE FAST (NO SWAP)",
         "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load on (cli)\n"},
        {1, 1, 3, 2, "HLE FAST (NO SWAP)",
         "fds hle: auto-swap REFUSED (cli): a side has no readable disk header, fast-load on (cli)\n"},
        {0, 0, 0, 0, "HLE OFF (NO SWAP)",
         "fds hle: auto-swap REFUSED (cli): not a Famicom Disk System program, fast-load REFUSED (cli): not a "
         "Famicom Disk System program\n"},
    };
    cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_CLI] = {1, 1};
    for (const auto& c : cases) {
        cyc_fds_hle_sources_t& s = cyc_fds_hle_sources;
        s.disk_program = c.disk;
        s.anchor_known = c.anchor;
        s.side_count = c.sides;
        s.readable_headers = c.readable;
        EXPECT_EQ(c.line, resolve());
        EXPECT_STREQ(c.label, cyc_fds_hle_label());
        EXPECT_EQ(0, cyc_fds_hle.auto_swap);
    }
}

// The TCP command sets only the settings pair: it cannot override the
// command line, and "default" falls back to the sources below it.
TEST_F(HleResolve, TheSettingsToggleStaysBelowTheCommandLine) {
    cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_CLI] = {1, UNSET};
    cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_GAME_TOML] = {UNSET, 1};
    testing::internal::CaptureStdout();
    cyc_fds_hle_set_toggle(0, 0);
    cyc_fds_hle_set_toggle(1, 0);
    EXPECT_STREQ("HLE SWAP", cyc_fds_hle_label());
    EXPECT_STREQ("settings", cyc_fds_hle_get_resolved().source[1]);
    cyc_fds_hle_set_toggle(1, -1);
    cyc_fds_hle_set_toggle(7, 1);  // no such axis
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ("HLE SWAP FAST", cyc_fds_hle_label());
    EXPECT_STREQ("game.toml", cyc_fds_hle_get_resolved().source[1]);
    EXPECT_EQ(0, cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_SETTINGS].auto_swap);
    // The runtime toggle sits above everything: a flip turns the feature over.
    testing::internal::CaptureStdout();
    EXPECT_STREQ("HLE FAST", cyc_fds_hle_flip(0));
    EXPECT_STREQ("toggle", cyc_fds_hle_get_resolved().source[0]);
    EXPECT_STREQ("HLE SWAP FAST", cyc_fds_hle_flip(0));
    EXPECT_EQ("fds hle: auto-swap off (toggle), fast-load on (game.toml)\n"
              "fds hle: auto-swap on (toggle), fast-load on (game.toml)\n",
              testing::internal::GetCapturedStdout());
}

// The anchor: the sidecar's call checked against the BIOS bytes; the known
// BIOS's built-in anchor needs its own bytes too.
TEST(HleAnchor, ComesFromTheSidecarAndMustBeACall) {
    scratch_folder scratch;
    std::vector<uint8_t> image = disk_image({one_file_side(4), one_file_side(4, 1)});
    ASSERT_TRUE(boot_disk(image, disk_options(), 0, "fds_swap"));
    const struct {
        const char* sidecar;
        uint16_t address;
        uint8_t pointer;
    } cases[] = {
        {"hle_id_check = \"0xE000\"\nhle_id_pointer = 0x10\n", 0xE000, 0x10},
        {"  hle_id_check = 0xD000\nhle_id_check = 0xe000\n", 0xE000, 0x00},  // the last line counts
        {"hle_id_check = 0xD000\n", 0, 0},                                   // below the BIOS
        {"hle_id_check = 0xE003\n", 0, 0},                                   // an RTS there, not a JSR
        {"hle_id_check = 0x0\n", 0, 0},
        {"hle_id_check = E000\n", 0, 0},  // no 0x
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sidecar);
        std::filesystem::path bios = install_test_bios(scratch.path, "fds_swap", c.sidecar);
        cyc_fds_anchor a = cyc_fds_hle_find_anchor(bios.c_str(), 0x12345678);
        EXPECT_EQ(c.address, a.address);
        EXPECT_EQ(c.pointer, a.id_pointer);
    }
    EXPECT_EQ(0, cyc_fds_hle_find_anchor((scratch.path / "none.rom").c_str(), 1).address);
    // The known BIOS's anchor is a JSR $E6E3 at $E445, which this BIOS lacks.
    EXPECT_EQ(0, cyc_fds_hle_find_anchor(nullptr, CYC_FDS_BIOS_CRC32).address);
}

}  // namespace
