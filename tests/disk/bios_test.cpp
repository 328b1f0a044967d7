// The BIOS check: one file by its size and CRC-32, the expected CRC-32 from
// the descriptor, the sidecar or the built-in value, and the sources tried
// in order.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "cyc/disk/bios.h"
#include "cyc/state/hash.h"
#include "support/disk_image.h"
#include "support/scratch.h"

namespace {

using namespace cyc_test;

class Bios : public ::testing::Test {
protected:
    // Returns the full path as a string; the caller has to keep it while its c_str() is in use.
    std::string file(const char* name, const std::vector<uint8_t>& bytes) {
        write_bytes(dir / name, bytes);
        return (dir / name).string();
    }
    void text(const char* name, const char* content) { std::ofstream(dir / name) << content; }

    // Must stay declared before dir, since members are initialized in order and dir takes its path
    // from here.
    scratch_folder scratch;
    std::filesystem::path dir = scratch.path;
};

// Only an extension in the last path component is replaced: the dot in "bios.old" belongs to a
// folder, and both kinds of slash end a folder name. Without an extension .toml is appended, and
// of two only the last goes.
TEST(BiosSidecar, PathRule) {
    EXPECT_EQ("bios.old/disksys.toml", cyc_fds_bios_sidecar_path("bios.old/disksys"));
    EXPECT_EQ("dir/disksys.toml", cyc_fds_bios_sidecar_path("dir/disksys.rom"));
    EXPECT_EQ("a.b\\c.toml", cyc_fds_bios_sidecar_path("a.b\\c"));
    EXPECT_EQ("x.tar.toml", cyc_fds_bios_sidecar_path("x.tar.gz"));
}

TEST_F(Bios, SidecarSetsTheExpectedValues) {
    // The size is right and only the CRC differs from the built-in one, so the first check fails
    // on the CRC alone with result 2. A zero second argument means that no override is given.
    std::vector<uint8_t> bios(8192, 0x42);
    uint32_t crc = cyc_crc32(bios.data(), bios.size());
    std::string path = file("own.rom", bios);
    cyc_fds_bios_status s;
    EXPECT_EQ(2, cyc_fds_bios_check(path.c_str(), 0, true, &s)) << "no sidecar: the built-in CRC";
    EXPECT_EQ(CYC_FDS_BIOS_CRC32, s.expected_crc32);
    EXPECT_TRUE(s.bios.empty());

    char line[64];
    // Two spellings have to be read: quoted with upper-case digits, and indented without quotes,
    // spaces or capitals. The wrong crc32 put before each of them shows that the later line wins.
    for (const char* form : {"crc32 = \"0x%08X\"\n", "  crc32=0x%08x\n"}) {
        std::snprintf(line, sizeof line, form, unsigned(crc));
        text("own.toml", (std::string("crc32 = 0x1\n# a note\n") + line).c_str());
        EXPECT_EQ(0, cyc_fds_bios_check(path.c_str(), 0, true, &s)) << form;
        EXPECT_EQ(bios, s.bios);
        char ok[64];
        std::snprintf(ok, sizeof ok, "FDS BIOS OK (CRC %08X)", unsigned(crc));
        EXPECT_EQ(ok, s.message);
    }
    // The sidecar on disk would still match here, so the failure shows that the override replaced
    // it.
    EXPECT_EQ(2, cyc_fds_bios_check(path.c_str(), 0x12345678, true, &s)) << "an override: the sidecar unread";
    EXPECT_EQ(0x12345678u, s.expected_crc32);

    // line still holds the second spelling from the loop. The CRC therefore matches, and the size
    // alone makes the check fail.
    text("own.toml", (std::string(line) + "size = 16384\n").c_str());
    EXPECT_EQ(2, cyc_fds_bios_check(path.c_str(), 0, false, &s));
    char bad[120];
    std::snprintf(bad, sizeof bad, "Not the FDS BIOS: 8192 bytes, CRC %08X (expected 16384 bytes, CRC %08X)",
                  unsigned(crc), unsigned(crc));
    EXPECT_EQ(bad, s.message);
}

TEST_F(Bios, WrongSizeKeepsNoCopy) {
    // One byte too long. The sidecar names the file's own CRC and no size, so the size of 8192 is
    // what rejects it; the status still reports the true size.
    std::vector<uint8_t> bios(8193, 0);
    std::string path = file("big.rom", bios);
    char line[64];
    std::snprintf(line, sizeof line, "crc32 = 0x%08X\n", unsigned(cyc_crc32(bios.data(), bios.size())));
    text("big.toml", line);
    cyc_fds_bios_status s;
    EXPECT_EQ(2, cyc_fds_bios_check(path.c_str(), 0, true, &s));
    EXPECT_EQ(8193u, s.size);
    EXPECT_TRUE(s.bios.empty());
}

TEST_F(Bios, SourcesInOrder) {
    std::filesystem::path good = install_test_bios(dir);
    // This file is never created. The source structs below hold plain pointers into good and
    // missing, so both must outlive them.
    std::string missing = (dir / "missing.rom").string();
    cyc_fds_bios_status s;
    uint32_t crc = cyc_crc32(test_bios().data(), 8192);
    char text[160];

    cyc_fds_bios_sources option;
    option.option_path = good.c_str();
    // The missing config file leaves no trace in the message, because a good option path ends the
    // search.
    option.config_path = missing.c_str();
    EXPECT_EQ(0, cyc_fds_bios_select(option, true, &s));
    EXPECT_STREQ("--fds-bios", s.source);
    std::snprintf(text, sizeof text, "FDS BIOS OK (CRC %08X), from --fds-bios", unsigned(crc));
    EXPECT_EQ(text, s.message);
    EXPECT_EQ(8192u, s.bios.size());

    // The config file is the ordinary source, so its success message names no origin.
    cyc_fds_bios_sources config;
    config.config_path = good.c_str();
    EXPECT_EQ(0, cyc_fds_bios_select(config, true, &s));
    std::snprintf(text, sizeof text, "FDS BIOS OK (CRC %08X)", unsigned(crc));
    EXPECT_EQ(text, s.message);

    // A missing config file is not fatal: the search goes on to the game.toml path, and the
    // message says so first.
    cyc_fds_bios_sources gone;
    gone.config_path = missing.c_str();
    gone.game_toml_path = good.c_str();
    EXPECT_EQ(0, cyc_fds_bios_select(gone, true, &s));
    EXPECT_STREQ("game.toml [fds] bios", s.source);
    std::snprintf(text, sizeof text, "The selected file is gone; FDS BIOS OK (CRC %08X), from game.toml [fds] bios",
                  unsigned(crc));
    EXPECT_EQ(text, s.message);

    // The option is binding, unlike the config path: if it cannot be read the result is 1, even
    // with a good file next in line.
    cyc_fds_bios_sources unreadable;
    unreadable.option_path = missing.c_str();
    unreadable.config_path = good.c_str();
    EXPECT_EQ(1, cyc_fds_bios_select(unreadable, true, &s)) << "the config path is not tried";
    EXPECT_STREQ("--fds-bios", s.source);
    EXPECT_EQ("Cannot read --fds-bios " + missing, s.message);

    EXPECT_EQ(1, cyc_fds_bios_select(cyc_fds_bios_sources{}, true, &s));
    EXPECT_EQ(nullptr, s.source);
    EXPECT_EQ("No FDS BIOS selected", s.message);
    // The same sources without their fallback: the note about the missing file stays and is joined
    // to the plain failure message.
    gone.game_toml_path = nullptr;
    EXPECT_EQ(1, cyc_fds_bios_select(gone, true, &s));
    EXPECT_EQ("The selected file is gone. No FDS BIOS selected", s.message);
}

}  // namespace
