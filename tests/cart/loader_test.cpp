// The iNES / NES 2.0 loader: refusals (which leave the installed cartridge
// as it was), the sizes it derives, its buffers, and the fix-up table hit by
// images forged to carry a known row's CRC-32.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "cyc/cart/cart.h"
#include "cyc/cart/ines.h"
#include "cyc/state/hash.h"
#include "../support/cart_image.h"

namespace {

using namespace cyc_test;
using image = std::vector<uint8_t>;

// --- Refusals -------------------------------------------------------------

struct refusal {
    // make runs inside the test body, so the images are not built during static initialisation,
    // when the table itself is constructed.
    const char* name;
    std::function<image()> make;
    friend void PrintTo(const refusal& r, std::ostream* os) { *os << r.name; }
};

image with(const cart_layout& layout, std::function<void(image&)> change = {}) {
    image bytes = numbered_image(layout);
    if (change) change(bytes);
    return bytes;
}

// A low nibble of $F in byte 9 turns byte 4 into an exponent E in the upper six bits and a
// multiplier M in the lower two, for a size of 2^E x (2M + 1). Byte 108 is E = 27, M = 0: 128 MB.
// Only the header's claim changes here, not the length of the image.
image nes2_exponent_prg(uint8_t byte4) {
    return with({.nes2 = true}, [&](image& b) {
        b[4] = byte4;
        b[9] |= 0x0F;
    });
}

// The RAM limits are passed by the smallest step: $1B is 64 << 11 = 128 KB plus 64 << 1 = 128
// bytes, and $1E is 1 MB plus 128 bytes. The truncated trainer sets only its flag, so the data
// ends 512 bytes short of what the header claims.
const refusal refusals[] = {
    {"short_header", [] { return with({}, [](image& b) { b.resize(15); }); }},
    {"bad_magic", [] { return with({}, [](image& b) { b[3] = 0x1B; }); }},
    {"prg_zero", [] { return with({}, [](image& b) { b[4] = 0; }); }},
    {"prg_under_4k_exponent", [] { return nes2_exponent_prg(10 << 2); }},   // 1 KB
    {"exponent_byte_108", [] { return nes2_exponent_prg(108); }},
    {"exponent_above_64mb", [] { return nes2_exponent_prg(26 << 2 | 1); }},  // 192 MB
    {"truncated_by_one", [] { return with({}, [](image& b) { b.pop_back(); }); }},
    {"trainer_truncated", [] { return with({}, [](image& b) { b[6] |= 4; }); }},
    {"unsupported_board", [] { return with({.mapper = 6}); }},
    {"disk_system_board", [] { return with({.mapper = 20}); }},
    {"console_type", [] { return with({}, [](image& b) { b[7] |= 1; }); }},
    {"nes2_pal_timing", [] { return with({.nes2 = true}, [](image& b) { b[12] = 1; }); }},
    {"nes2_mmc3_submapper_1", [] { return with({.mapper = 4, .submapper = 1, .nes2 = true}); }},
    {"work_ram_over_128k", [] { return with({.nes2 = true, .byte10 = 0x1B}); }},
    {"chr_ram_over_1mb", [] { return with({.nes2 = true, .chr = 0, .byte11 = 0x1E}); }},
    {"chr_rom_and_chr_ram", [] { return with({.nes2 = true, .byte11 = 7}); }},
    {"no_chr_at_all", [] { return with({.nes2 = true, .chr = 0}); }},
    {"mmc1_four_screen", [] { return with({.mapper = 1, .flags6 = 8}); }},
    {"mmc1_submapper_6", [] { return with({.mapper = 1, .submapper = 6, .nes2 = true}); }},
    {"mmc1_submapper_5_not_32k", [] { return with({.mapper = 1, .submapper = 5, .nes2 = true, .prg = 64 * KB}); }},
    {"cnrom_submapper_3", [] { return with({.mapper = 3, .submapper = 3, .nes2 = true}); }},
    {"lrog017_without_chr_rom", [] { return with({.mapper = 77, .chr = 0}); }},
};

class LoaderRefuses : public ::testing::TestWithParam<refusal> {};

TEST_P(LoaderRefuses, AndKeepsTheInstalledCartridge) {
    ASSERT_TRUE(boot_numbered({.mapper = 2, .prg = 64 * KB, .chr = 0}));
    cyc_cart.prg_ram[5] = 0x5A;
    // Comparing raw bytes takes in each member and the padding, so the loader may not touch the
    // record before it has accepted the image. Memory reached through a pointer is compared by
    // address only, not by content.
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&cyc_cart);
    std::vector<uint8_t> before(record, record + sizeof cyc_cart);
    image bytes = GetParam().make();
    EXPECT_FALSE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    EXPECT_EQ(0, std::memcmp(before.data(), record, before.size()));
}

INSTANTIATE_TEST_SUITE_P(Loader, LoaderRefuses, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, RefusesAbsentData) { EXPECT_FALSE(cyc_cart_load_ines(nullptr, 0)); }

// --- Sizes and buffers ----------------------------------------------------

using sizes = std::array<uint32_t, 6>;  // PRG ROM, CHR ROM, PRG RAM, PRG NVRAM, CHR RAM, CHR NVRAM

sizes loaded_sizes() {
    sizes s;
    // The copy takes its length from the cartridge's array, which therefore has to hold no more
    // than the six 32-bit entries of sizes.
    std::memcpy(s.data(), cyc_cart.sizes, sizeof cyc_cart.sizes);
    return s;
}

struct size_case {
    const char* name;
    cart_layout layout;
    sizes want;
    friend void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }
};

// A battery moves work RAM from the third entry to the fourth. For MMC1, byte 8 = 0 means the
// board's default of 32 KB and 1 means 8 KB. In the last row the NES 2.0 nibbles decide: $77 is 8
// KB volatile and 8 KB NVRAM, $67 is 8 KB of CHR RAM and 64 << 6 = 4 KB of CHR NVRAM.
const size_case size_cases[] = {
    {"mmc1_battery_default_32k", {.mapper = 1, .flags6 = 2}, {32 * KB, 8 * KB, 0, 32 * KB, 0, 0}},
    {"mmc1_battery_byte8_one", {.mapper = 1, .flags6 = 2, .byte8 = 1}, {32 * KB, 8 * KB, 0, 8 * KB, 0, 0}},
    {"mmc1_no_battery", {.mapper = 1, .chr = 0}, {32 * KB, 0, 32 * KB, 0, 8 * KB, 0}},
    {"namco175_no_battery_no_ram", {.mapper = 210, .byte8 = 2}, {32 * KB, 8 * KB, 0, 0, 0, 0}},
    {"namco175_battery", {.mapper = 210, .flags6 = 2}, {32 * KB, 8 * KB, 0, 8 * KB, 0, 0}},
    {"namco163_no_battery", {.mapper = 19}, {32 * KB, 8 * KB, 0, 0, 0, 0}},
    {"bnrom_no_ram", {.mapper = 34, .chr = 0}, {32 * KB, 0, 0, 0, 8 * KB, 0}},
    {"nina001_ram", {.mapper = 34, .chr = 16 * KB}, {32 * KB, 16 * KB, 8 * KB, 0, 0, 0}},
    {"fcg_byte8_ignored", {.mapper = 16, .byte8 = 4}, {32 * KB, 8 * KB, 0, 0, 0, 0}},
    {"fcg_battery_eeprom", {.mapper = 16, .flags6 = 2}, {32 * KB, 8 * KB, 0, 256, 0, 0}},
    {"x1_005_fixed_128", {.mapper = 80, .byte8 = 3}, {32 * KB, 8 * KB, 128, 0, 0, 0}},
    {"x1_017_battery", {.mapper = 82, .flags6 = 2}, {32 * KB, 8 * KB, 0, 5120, 0, 0}},
    {"x1_017_nes2_gets_ram", {.mapper = 552, .nes2 = true}, {32 * KB, 8 * KB, 5120, 0, 0, 0}},
    {"x24c01_always_nvram", {.mapper = 159}, {32 * KB, 8 * KB, 0, 128, 0, 0}},
    {"cprom_16k_chr_ram", {.mapper = 13, .chr = 0}, {32 * KB, 0, 0, 0, 16 * KB, 0}},
    {"oeka_kids_32k_chr_ram", {.mapper = 96, .chr = 0}, {32 * KB, 0, 0, 0, 32 * KB, 0}},
    {"tqrom_ram_beside_rom", {.mapper = 119, .chr = 16 * KB}, {32 * KB, 16 * KB, 0, 0, 8 * KB, 0}},
    {"nes2_ram_shifts", {.mapper = 1, .nes2 = true, .chr = 0, .byte10 = 0x77, .byte11 = 0x67},
     {32 * KB, 0, 8 * KB, 8 * KB, 8 * KB, 4 * KB}},
};

class LoaderSizes : public ::testing::TestWithParam<size_case> {};

TEST_P(LoaderSizes, FromHeaderAndBoardDefaults) {
    ASSERT_TRUE(boot_numbered(GetParam().layout));
    EXPECT_EQ(GetParam().want, loaded_sizes());
    EXPECT_EQ(cyc_cart.sizes[2] + cyc_cart.sizes[3], cyc_cart.wram_size);
}

INSTANTIATE_TEST_SUITE_P(Loader, LoaderSizes, ::testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, OddPrgSizeGetsAPowerOfTwoBuffer) {
    image bytes = numbered_image({.nes2 = true, .prg = 48 * KB});
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    EXPECT_EQ(49152u, cyc_cart.prg_rom_size);
    EXPECT_EQ(16u, cyc_cart.prg_pages);
    // The 48 KB are rounded up to 64 KB, or 16 pages of 4 KB, and the tail must be zero. The byte
    // at 47 KB lies in page 11, the last real one, and shows that the filling did not start early.
    for (uint32_t i = 48 * KB; i < 64 * KB; i++) ASSERT_EQ(0, cyc_cart.prg_rom[i]) << i;
    EXPECT_EQ(11, cyc_cart.prg_rom[47 * KB]);
}

TEST(Loader, ExponentPrgSize) {
    image bytes = with({.nes2 = true}, [](image& b) {
        b[4] = 15 << 2 | 1;  // 3 x 2^15 = 96 KB
        b[9] |= 0x0F;
        // The image has to be as long as its header says: 16 bytes of header, 96 KB of PRG and 8
        // KB of CHR. The added bytes are zero, which is enough since only sizes are checked.
        b.resize(16 + 96 * KB + 8 * KB);
    });
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    EXPECT_EQ(96 * KB, cyc_cart.prg_rom_size);
    EXPECT_EQ(32u, cyc_cart.prg_pages);
}

TEST(Loader, SmallChrRamGetsA4kBuffer) {
    ASSERT_TRUE(boot_numbered({.nes2 = true, .chr = 0, .byte11 = 6}));
    EXPECT_EQ(4096u, cyc_cart.chr_size);
    EXPECT_EQ(4u, cyc_cart.chr_pages);
    EXPECT_EQ(4096u, cyc_cart.chr_ram_size);
}

TEST(Loader, ChrRamAndNvramShareABuffer) {
    ASSERT_TRUE(boot_numbered({.mapper = 3, .nes2 = true, .chr = 0, .byte11 = 0x67}));
    EXPECT_EQ(12288u, cyc_cart.chr_size);
    EXPECT_EQ(12288u, cyc_cart.chr_ram_size);
    EXPECT_EQ(16u, cyc_cart.chr_pages);  // a 16 KB buffer
    EXPECT_EQ(1, cyc_cart.chr_is_ram);
}

TEST(Loader, ChrRamAfterChrRom) {
    ASSERT_TRUE(boot_numbered({.mapper = 119, .chr = 16 * KB}));
    EXPECT_EQ(0, cyc_cart.chr_is_ram);
    EXPECT_EQ(16 * KB, cyc_cart.chr_size);
    EXPECT_EQ(16u, cyc_cart.chr_pages);
    // The RAM starts right after the ROM, while chr_size and chr_pages count the ROM alone. The
    // offset is what tells chr_buffer_size in the board tests that RAM has been appended.
    EXPECT_EQ(16 * KB, cyc_cart.chr_ram_offset);
    EXPECT_EQ(8 * KB, cyc_cart.chr_ram_size);
}

TEST(Loader, TrainerIsSkipped) {
    ASSERT_TRUE(boot_numbered({.flags6 = 4}));
    EXPECT_EQ(1, cyc_cart.trainer);
    // 16 bytes of header and 512 of trainer. PRG must start after both, with page 0 in its first
    // byte and page 7 in the last byte of its 32 KB.
    EXPECT_EQ(528u, cyc_cart.data_offset);
    EXPECT_EQ(0, cyc_cart.prg_rom[0]);
    EXPECT_EQ(7, cyc_cart.prg_rom[0x7FFF]);
}

TEST(Loader, NesTwoTimingTwoIsAccepted) {
    // Timing 2 marks a multi-region game, which also runs on NTSC; the PAL value 1 is among the
    // refusals.
    image bytes = with({.nes2 = true}, [](image& b) { b[12] = 2; });
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    EXPECT_EQ(2, cyc_cart.timing);
}

TEST(Loader, EepromsByBoard) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0, .flags6 = 2}));
    EXPECT_EQ(256, cyc_cart.eeprom[0].size);
    EXPECT_EQ(128, cyc_cart.eeprom[1].size);
    // $FF is the content of an erased EEPROM, and both bus lines rest high when nothing is being
    // transferred.
    EXPECT_EQ(0xFF, cyc_cart.eeprom[1].mem[77]);
    EXPECT_EQ(1, cyc_cart.eeprom[0].scl);
    EXPECT_EQ(1, cyc_cart.eeprom[0].sda);
    ASSERT_TRUE(boot_numbered({.mapper = 159}));
    EXPECT_EQ(128, cyc_cart.eeprom[0].size);
    EXPECT_EQ(0, cyc_cart.eeprom[1].size);
}

// --- Fix-ups --------------------------------------------------------------

// Sets the last four bytes of data so that its CRC-32 becomes target: the
// four table entries that produce target's bytes are found backwards from
// the end, then the bytes that select them forwards from the real state.
void force_crc(uint8_t* data, size_t n, uint32_t target) {
    std::array<uint32_t, 256> table;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint8_t index[4];
    // A CRC-32 ends with an inversion, so undoing it gives the register as it must stand after the
    // last byte.
    uint32_t s = ~target;
    for (int k = 3; k >= 0; k--) {
        // The top bytes of the 256 table entries all differ, so exactly one entry matches and
        // index[k] is set on each pass.
        for (uint32_t i = 0; i < 256; i++)
            if (table[i] >> 24 == s >> 24) index[k] = uint8_t(i);
        // A forward step is table[i] ^ (old >> 8), and this reverses it. The old low byte is lost
        // and becomes 0, but after three such steps the top byte is still right, and the search
        // for the fourth index needs no more than that.
        s = (s ^ table[index[k]]) << 8;
    }
    // Inverting the CRC of the first n - 4 bytes gives the running register at that point, so n
    // must be at least 4.
    uint32_t state = ~cyc_crc32(data, n - 4);
    for (int k = 0; k < 4; k++) {
        // A forward step selects the entry numbered by the register's low byte XOR the data byte,
        // so this data byte makes it select index[k]. The next line then takes that step.
        data[n - 4 + k] = uint8_t(state ^ index[k]);
        state = table[index[k]] ^ (state >> 8);
    }
}

// The CRC leaves out the 16-byte header, so layouts with different flags or mappers can carry the
// same key. Only the last four data bytes differ from the numbered image.
image forged(const cart_layout& layout, uint32_t crc) {
    image bytes = numbered_image(layout);
    force_crc(bytes.data() + 16, bytes.size() - 16, crc);
    return bytes;
}

// If this fails, failures in FixUps point to force_crc rather than to the loader's table.
TEST(FixUp, ForgedImageCarriesTheKey) {
    image bytes = forged({.mapper = 33}, 0x043268BBu);
    EXPECT_EQ(0x043268BBu, cyc_crc32(bytes.data() + 16, bytes.size() - 16));
}

// The layout is what the header claims; the members after crc are what the cartridge must hold
// once a matching row has been applied.
struct fixup_case {
    const char* name;
    cart_layout layout;
    uint32_t crc;
    uint16_t mapper;
    uint8_t submapper;
    uint8_t vertical;
    uint32_t prg_ram, prg_nvram;
    uint8_t battery;
    int mirroring = -1;  // the board's own power-on mirroring; -1: the header's
    friend void PrintTo(const fixup_case& c, std::ostream* os) { *os << c.name; }
};

// A match needs the mapper as well as the CRC: the TC0690 key on mapper 4 changes nothing, and
// that board keeps its default 8 KB of RAM. A row can also take things away, as for namco340,
// whose header claims a battery and four screens and ends up with neither.
const fixup_case fixup_cases[] = {
    // Found by its alias, and by the board itself; mirroring 0 keeps the header's.
    // TC0690 and MMC3 power on with vertical mirroring.
    {"tc0690_by_alias", {.mapper = 33, .flags6 = 1}, 0x043268BBu, 48, 0, 1, 0, 0, 0},
    {"tc0690_by_mapper", {.mapper = 48}, 0x043268BBu, 48, 0, 0, 0, 0, 0, 1},
    {"other_board_does_not_match", {.mapper = 4}, 0x043268BBu, 4, 0, 0, 8 * KB, 0, 0, 1},
    {"namco340_vertical_no_ram", {.mapper = 19, .flags6 = 2 | 8}, 0x077A9F0Eu, 210, 1, 1, 0, 0, 0},
    {"namco175_nvram", {.mapper = 19}, 0xC247CC80u, 210, 1, 1, 0, 2048, 1},
    {"cnrom_protect_key", {.mapper = 185}, 0x0F05FF0Au, 185, 4, 0, 0, 0, 0},
    {"cnrom_protect_key_nes2", {.mapper = 185, .nes2 = true}, 0x0F05FF0Au, 185, 4, 0, 0, 0, 0},
    // The Bandai ASIC's mirroring register starts at 0: vertical.
    {"fcg_no_ram", {.mapper = 16, .flags6 = 2}, 0x03E78D60u, 16, 4, 0, 0, 0, 0, 1},
    {"lz93d50_eeprom", {.mapper = 16}, 0x136CA449u, 16, 5, 0, 0, 256, 1, 1},
    // NES 2.0 headers of other boards are taken as they stand.
    {"nes2_not_looked_up", {.mapper = 48, .nes2 = true, .flags6 = 1}, 0x043268BBu, 48, 0, 1, 0, 0, 0},
};

class FixUps : public ::testing::TestWithParam<fixup_case> {};

TEST_P(FixUps, CorrectTheHeader) {
    const fixup_case& c = GetParam();
    image bytes = forged(c.layout, c.crc);
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    EXPECT_EQ(c.mapper, cyc_cart.mapper);
    // header_mapper holds the corrected number too, not the one read from the image.
    EXPECT_EQ(c.mapper, cyc_cart.header_mapper);
    EXPECT_EQ(c.submapper, cyc_cart.submapper);
    EXPECT_EQ(c.vertical, cyc_cart.header_vertical);
    EXPECT_EQ(c.mirroring < 0 ? c.vertical : c.mirroring, cyc_cart.mirroring);
    EXPECT_EQ(c.prg_ram, cyc_cart.sizes[2]);
    EXPECT_EQ(c.prg_nvram, cyc_cart.sizes[3]);
    EXPECT_EQ(c.battery, cyc_cart.battery);
    EXPECT_EQ(0, cyc_cart.four_screen);
}

INSTANTIATE_TEST_SUITE_P(Loader, FixUps, ::testing::ValuesIn(fixup_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixUp, WithoutARowNamco175TakesItsSubmapperFromTheBattery) {
    // With a battery the board becomes submapper 1, without one submapper 2, in line with the 8 KB
    // of NVRAM and the absent RAM in the size cases.
    ASSERT_TRUE(boot_numbered({.mapper = 210, .flags6 = 2}));
    EXPECT_EQ(1, cyc_cart.submapper);
    ASSERT_TRUE(boot_numbered({.mapper = 210}));
    EXPECT_EQ(2, cyc_cart.submapper);
}

TEST(FixUp, HeaderReadingIsSharedWithTheRunner) {
    image bytes = forged({.mapper = 33}, 0x043268BBu);
    cyc_ines_header h;
    ASSERT_TRUE(cyc_ines_read_header(bytes.data(), bytes.size(), &h));
    EXPECT_EQ(48, h.mapper);
    // The header reading does not judge the console type; the loader does.
    bytes[7] |= 2;
    // Changing byte 7 leaves the CRC alone, since it lies in the header.
    EXPECT_TRUE(cyc_ines_read_header(bytes.data(), bytes.size(), &h));
    EXPECT_EQ(2, h.console_type);
    EXPECT_FALSE(cyc_cart_load_ines(bytes.data(), bytes.size()));
}

}  // namespace
