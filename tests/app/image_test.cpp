// Image recognition: the runner's header record (the loader's rules and its
// fix-up table), the metadata hash, the disk layout probe and the
// whole-file disk test.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/state/hash.h"
#include "cyc/app/image.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

using header_bytes = std::array<uint8_t, 16>;

// The header followed by `data` bytes of PRG, CHR (and trainer) data.
std::vector<uint8_t> image(const header_bytes& h, size_t data) {
    // The 16 header bytes go in unchanged, so the first data byte, or the trainer if there is one,
    // lands at offset 16.
    std::vector<uint8_t> bytes(h.begin(), h.end());
    // The low byte of i * 7 repeats after 256 bytes; adding i >> 9 shifts the pattern by one from
    // one 512-byte block to the next.
    for (size_t i = 0; i < data; i++) bytes.push_back(uint8_t(i * 7 + (i >> 9)));
    return bytes;
}

// Sets the image's last four bytes so that the CRC-32 of everything from
// `from` on is `crc`: the CRC register is walked back from the wanted value.
void force_crc(std::vector<uint8_t>& bytes, size_t from, uint32_t crc) {
    // Byte table of the reflected CRC-32, polynomial 0xEDB88320. The range needs at least four
    // bytes after `from`, because the last four are overwritten.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    size_t tail = bytes.size() - 4;
    // Complementing the finished CRC gives back the raw register as it stands just before the last
    // four bytes; `want` is likewise the raw form of the wanted result.
    uint32_t reg = ~cyc_crc32(bytes.data() + from, tail - from);
    uint32_t want = ~crc;
    // A forward step is table[low byte] ^ (reg >> 8), so the result's top byte comes from the
    // table entry alone. Those top bytes are all different, which makes the search end at the one
    // possible index. Removing that entry and shifting left restores the upper 24 bits, and the
    // index is the lost low byte.
    for (int k = 0; k < 4; k++) {
        uint32_t index = 0;
        while (table[index] >> 24 != want >> 24) index++;
        want = ((want ^ table[index]) << 8) | index;
    }
    // `want` is now the register that four zero bytes would carry to the goal. Feeding four bytes
    // equals XORing them into the register and then feeding zeros, so the difference from `reg` is
    // the patch, stored low byte first.
    uint32_t v = want ^ reg;
    for (int k = 0; k < 4; k++) bytes[tail + k] = uint8_t(v >> (8 * k));
}

constexpr uint8_t N = 'N', E = 'E', S = 'S', M = 0x1A;

// One row: a header, the number of data bytes behind it and the record the parser must give.
// Header bytes a row leaves out are zero. PrintTo makes a failure show the row's name instead of
// the raw bytes of the struct.
struct header_case {
    const char* name;
    header_bytes header;
    size_t data;
    // The six sizes are PRG ROM, CHR ROM, PRG RAM, PRG NVRAM, CHR RAM and CHR NVRAM, in bytes.
    cyc_cart_header want;  // sizes, mapper, submapper, nes2, four-screen, vertical,
                           // battery, trainer, timing, console type, data offset
    friend void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }
};

// Uses EXPECT throughout, so one run reports all the fields that differ. A field added to the
// record has to be added here too, or both callers will ignore it.
void expect_same(const cyc_cart_header& want, const cyc_cart_header& got) {
    for (int i = 0; i < 6; i++) EXPECT_EQ(want.sizes[i], got.sizes[i]) << "size " << i;
    EXPECT_EQ(want.mapper, got.mapper);
    EXPECT_EQ(want.submapper, got.submapper);
    EXPECT_EQ(want.nes2, got.nes2);
    EXPECT_EQ(want.four_screen, got.four_screen);
    EXPECT_EQ(want.header_vertical, got.header_vertical);
    EXPECT_EQ(want.battery, got.battery);
    EXPECT_EQ(want.trainer, got.trainer);
    EXPECT_EQ(want.timing, got.timing);
    EXPECT_EQ(want.console_type, got.console_type);
    EXPECT_EQ(want.data_offset, got.data_offset);
}

// clang-format off
const header_case header_cases[] = {
    {"nrom", {N, E, S, M, 2, 1, 0x01}, 40960, {{32768, 8192, 0, 0, 0, 0}, 0, 0, 0, 0, 1, 0, 0, 0, 0, 16}},
    {"mmc1_battery_default", {N, E, S, M, 8, 0, 0x12}, 131072, {{131072, 0, 0, 32768, 8192, 0}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
    {"mmc1_battery_byte8", {N, E, S, M, 8, 0, 0x12, 0, 1}, 131072, {{131072, 0, 0, 8192, 8192, 0}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
    {"mmc1_no_battery", {N, E, S, M, 8, 0, 0x10}, 131072, {{131072, 0, 32768, 0, 8192, 0}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"n175_no_battery_ignores_byte8", {N, E, S, M, 2, 1, 0x20, 0xD0, 2}, 40960, {{32768, 8192, 0, 0, 0, 0}, 210, 2, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"n175_battery", {N, E, S, M, 2, 1, 0x22, 0xD0}, 40960, {{32768, 8192, 0, 8192, 0, 0}, 210, 1, 0, 0, 0, 1, 0, 0, 0, 16}},
    {"fcg_battery_ignores_byte8", {N, E, S, M, 2, 1, 0x02, 0x10, 4}, 40960, {{32768, 8192, 0, 256, 0, 0}, 16, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
    {"bnrom_chr16", {N, E, S, M, 2, 2, 0x20, 0x20}, 49152, {{32768, 16384, 8192, 0, 0, 0}, 34, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"bnrom_chr8", {N, E, S, M, 2, 1, 0x20, 0x20}, 40960, {{32768, 8192, 0, 0, 0, 0}, 34, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"irem77_chr_ram_beside_rom", {N, E, S, M, 2, 1, 0xD0, 0x40}, 40960, {{32768, 8192, 0, 0, 8192, 0}, 77, 0, 0, 1, 0, 0, 0, 0, 0, 16}},
    {"cprom_chr_ram", {N, E, S, M, 2, 0, 0xD0}, 32768, {{32768, 0, 0, 0, 16384, 0}, 13, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"irem78_four_screen", {N, E, S, M, 2, 1, 0xE8, 0x40}, 40960, {{32768, 8192, 0, 0, 0, 0}, 78, 3, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"irem78_nes2_keeps_four_screen", {N, E, S, M, 2, 1, 0xE8, 0x48}, 40960, {{32768, 8192, 0, 0, 0, 0}, 78, 0, 1, 1, 0, 0, 0, 0, 0, 16}},
    {"trainer", {N, E, S, M, 1, 1, 0x04}, 512 + 24576, {{16384, 8192, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 1, 0, 0, 528}},
    {"console_type_kept", {N, E, S, M, 1, 1, 0x00, 0x01}, 24576, {{16384, 8192, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 1, 16}},
    // NES 2.0: mapper high bits, submapper, RAM shifts, timing, exponent sizes.
    {"nes2_sizes", {N, E, S, M, 2, 0, 0x40, 0x08, 0x31, 0x00, 0x97, 0x77, 0x02}, 32768,
     {{32768, 0, 64 << 7, 64 << 9, 64 << 7, 64 << 7}, 0x104, 3, 1, 0, 0, 0, 0, 2, 0, 16}},
    {"nes2_prg_exponent", {N, E, S, M, 0x39, 0, 0x00, 0x08, 0x00, 0x0F, 0x00, 0x07}, 49152,
     {{49152, 0, 0, 0, 8192, 0}, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_x1017_default_ram", {N, E, S, M, 2, 1, 0x80, 0x28, 0x02}, 40960,
     {{32768, 8192, 5120, 0, 0, 0}, 552, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
};
// clang-format on

class HeaderReadCase : public ::testing::TestWithParam<header_case> {};

// Two rows traced. In nes2_sizes, byte 6 gives mapper bits 4 and byte 8 (0x31) adds 0x100 and
// submapper 3, hence 0x104; byte 10 (0x97) gives 64 << 7 of PRG RAM and 64 << 9 of NVRAM. In
// nes2_prg_exponent, byte 9's low nibble F makes byte 4 an exponent form: 0x39 is exponent 14 and
// multiplier 1, so 2^14 * 3 = 49152.
TEST_P(HeaderReadCase, GivesTheLoadersRecord) {
    const header_case& c = GetParam();
    std::vector<uint8_t> bytes = image(c.header, c.data);
    cyc_cart_header h;
    // A refused header leaves no record worth comparing, so the test stops here instead of adding
    // a mismatch for each field.
    ASSERT_TRUE(cyc_cart_header_parse(bytes.data(), bytes.size(), &h));
    expect_same(c.want, h);
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderReadCase, ::testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Begins with an image that is accepted at exactly its full size, 2 * 16384 + 8192 = 40960 data
// bytes, so that the refusals after it come from the change made and not from the base image.
TEST(HeaderRead, Refusals) {
    std::vector<uint8_t> nrom = image({N, E, S, M, 2, 1}, 40960);
    cyc_cart_header h;
    EXPECT_TRUE(cyc_cart_header_parse(nrom.data(), nrom.size(), &h));
    EXPECT_FALSE(cyc_cart_header_parse(nrom.data(), nrom.size() - 1, &h)) << "one byte short";
    // 15 bytes cannot hold the 16-byte header, although its magic is intact.
    EXPECT_FALSE(cyc_cart_header_parse(nrom.data(), 15, &h));
    EXPECT_FALSE(cyc_cart_header_parse(nullptr, 0, &h));
    struct row {
        const char* name;
        header_bytes header;
        size_t data;
    };
    // In trainer_missing the data covers PRG and CHR but not the 512 trainer bytes. The last three
    // rows use exponent sizes: 108 is 2^27 * 1 = 128 MiB, 0x6B is 2^26 * 7 = 448 MiB, and 0x28 is
    // 2^10 * 1 = 1024 bytes, which the 65536 data bytes cover easily, so there the size itself is
    // refused.
    const row rows[] = {
        {"magic", {N, E, S, 0x1B, 2, 1}, 40960},
        {"no_prg", {N, E, S, M, 0, 1}, 8192},
        {"trainer_missing", {N, E, S, M, 2, 1, 0x04}, 40960},
        {"nes2_exponent_108", {N, E, S, M, 108, 0, 0, 0x08, 0, 0x0F}, 65536},
        {"nes2_above_64_mib", {N, E, S, M, 0x6B, 0, 0, 0x08, 0, 0x0F}, 65536},
        {"nes2_prg_below_4_kib", {N, E, S, M, 0x28, 0, 0, 0x08, 0, 0x0F, 0, 0x07}, 65536},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bytes = image(r.header, r.data);
        EXPECT_FALSE(cyc_cart_header_parse(bytes.data(), bytes.size(), &h)) << r.name;
    }
}

// Expected values after the fix-up, next to the header that goes in. prg_ram and prg_nvram are
// compared with sizes[2] and sizes[3].
struct fixup_case {
    const char* name;
    header_bytes header;
    uint32_t crc;
    uint16_t mapper;
    uint8_t submapper, vertical, battery, four_screen;
    uint32_t prg_ram, prg_nvram;
    friend void PrintTo(const fixup_case& c, std::ostream* os) { *os << c.name; }
};

// Each image's PRG and CHR data is given the row's CRC-32.
const fixup_case fixup_cases[] = {
    {"alias_matches", {N, E, S, M, 2, 1, 0x10, 0x20}, 0x043268BBu, 48, 0, 0, 0, 0, 0, 0},
    {"board_matches", {N, E, S, M, 2, 1, 0x00, 0x30}, 0x043268BBu, 48, 0, 0, 0, 0, 0, 0},
    {"other_board_no_match", {N, E, S, M, 2, 1, 0x40}, 0x043268BBu, 4, 0, 0, 0, 0, 8192, 0},
    {"mirroring_and_ram_override", {N, E, S, M, 2, 1, 0x38, 0x10}, 0xC247CC80u, 210, 1, 1, 1, 0, 0, 2048},
    {"override_without_ram_skips_board_rules", {N, E, S, M, 2, 1, 0x32, 0x10}, 0x077A9F0Eu, 210, 1, 1, 0, 0, 0, 0},
    {"nes2_submapper_0_looked_up", {N, E, S, M, 2, 1, 0x90, 0xB8}, 0x0F05FF0Au, 185, 4, 0, 0, 0, 0, 0},
    {"nes2_submapper_set_not_looked_up", {N, E, S, M, 2, 1, 0x90, 0xB8, 0x10}, 0x0F05FF0Au, 185, 1, 0, 0, 0, 0, 0},
    {"ram_override_with_nvram", {N, E, S, M, 2, 1, 0x00, 0x10}, 0x136CA449u, 16, 5, 0, 1, 0, 0, 256},
};

class HeaderFixup : public ::testing::TestWithParam<fixup_case> {};

// The first three rows share one CRC: header mappers 33 and 48 both end as 48, while mapper 4
// stays 4, so a match needs the mapper as well as the CRC. The mapper 185 rows do the same for the
// submapper: 0 becomes 4, but a header that already says 1 keeps it.
TEST_P(HeaderFixup, AppliesTheLoadersTable) {
    const fixup_case& c = GetParam();
    std::vector<uint8_t> bytes = image(c.header, 40960);
    // The checksum leaves out the 16 header bytes. No row has a trainer, so PRG data starts at 16,
    // and the patch falls on the last four bytes of CHR data.
    force_crc(bytes, 16, c.crc);
    // Checks the forged CRC first, so that a failure further down points at the parser and not at
    // force_crc.
    ASSERT_EQ(c.crc, cyc_crc32(bytes.data() + 16, 40960));
    cyc_cart_header h;
    ASSERT_TRUE(cyc_cart_header_parse(bytes.data(), bytes.size(), &h));
    EXPECT_EQ(c.mapper, h.mapper);
    EXPECT_EQ(c.submapper, h.submapper);
    EXPECT_EQ(c.vertical, h.header_vertical);
    EXPECT_EQ(c.battery, h.battery);
    EXPECT_EQ(c.four_screen, h.four_screen);
    EXPECT_EQ(c.prg_ram, h.sizes[2]);
    EXPECT_EQ(c.prg_nvram, h.sizes[3]);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderFixup, ::testing::ValuesIn(fixup_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The record the runner hashes is the one the loader installs.
TEST(HeaderRead, AgreesWithTheLoader) {
    // A plain image, one with a battery and a byte 8 RAM size, one with a trainer, and a NES 2.0
    // header with CHR RAM and CHR NVRAM.
    const header_bytes headers[] = {
        {N, E, S, M, 2, 1, 0x01},
        {N, E, S, M, 2, 1, 0x02, 0, 1},
        {N, E, S, M, 1, 1, 0x04},
        {N, E, S, M, 8, 0, 0x20, 0x08, 0, 0, 0, 0x77},
    };
    for (const header_bytes& hb : headers) {
        // Works out the data length from the header, for example 16384 + 8192 + 512 = 25088 for
        // the trainer row. This holds for plain size bytes; a header with exponent sizes or size
        // high bits would need another formula.
        std::vector<uint8_t> bytes = image(hb, hb[4] * 16384 + hb[5] * 8192 + (hb[6] & 4 ? 512 : 0));
        cyc_cart_header h;
        ASSERT_TRUE(cyc_cart_header_parse(bytes.data(), bytes.size(), &h));
        // The loader installs into the global cyc_cart, so the comparison has to be made before
        // the next pass replaces it.
        ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
        const cyc_cart_t& c = cyc_cart;
        // The values are matched to fields by position. Most are small integers, so two in the
        // wrong order would still compile and show up only as a mismatch.
        cyc_cart_header installed{{c.sizes[0], c.sizes[1], c.sizes[2], c.sizes[3], c.sizes[4], c.sizes[5]},
                                  c.header_mapper, c.submapper, c.nes2, c.four_screen, c.header_vertical,
                                  c.battery, c.trainer, c.timing, c.console_type, c.data_offset};
        expect_same(installed, h);
    }
}

// Fixed values pin the hash itself: a change in field order, width or algorithm would alter them
// even if the parser and the loader still agreed with each other.
TEST(MetaHash, KnownRecords) {
    cyc_cart_header nrom{};
    nrom.sizes[0] = 32768;
    nrom.sizes[1] = 8192;
    nrom.data_offset = 528;  // not part of the record
    EXPECT_EQ(0xABEF7555u, cyc_cart_meta_hash(nrom));
    EXPECT_EQ(0x549E9B70u, cyc_cart_meta_hash(cyc_fds_program_header()));
}

// Every one of the fifteen values reaches the hash.
TEST(MetaHash, EveryFieldCounts) {
    cyc_cart_header base{};
    base.sizes[0] = 32768;
    std::vector<uint32_t> seen{cyc_cart_meta_hash(base)};
    // Fields 0 to 5 are the sizes, 6 is the mapper and 7 to 14 index the eight byte-sized fields.
    // A field added to the hash needs a new index here.
    for (int field = 0; field < 15; field++) {
        cyc_cart_header h = base;
        if (field < 6) h.sizes[field] += 1;
        uint8_t* bytes[] = {&h.submapper, &h.nes2, &h.four_screen, &h.header_vertical,
                            &h.battery,   &h.trainer, &h.timing, &h.console_type};
        // 0x100 leaves the mapper's low byte zero, so a hash that took in only that byte would
        // repeat the base value and fail.
        if (field == 6) h.mapper = 0x100;
        if (field > 6) *bytes[field - 7] = 1;
        uint32_t hash = cyc_cart_meta_hash(h);
        // Comparing with all earlier hashes, not just the base, also catches two fields that feed
        // the hash in the same way.
        for (uint32_t other : seen) EXPECT_NE(other, hash) << "field " << field;
        seen.push_back(hash);
    }
}

// Block code 1 and the 14 characters after it, without the string's terminator. The size must be
// at least 15, which is exactly what the signature-only rows use.
std::vector<uint8_t> signature(size_t size) {
    std::vector<uint8_t> d(size, 0);
    d[0] = 0x01;
    std::memcpy(d.data() + 1, "*NINTENDO-HVC*", 14);
    return d;
}

// A QD image keeps block 1's CRC after its 56 bytes and block 2's code at 58.
std::vector<uint8_t> qd_signature(size_t size, uint16_t crc) {
    // The CRC is stored low byte first. The size must be at least 59 to reach the code at offset
    // 58.
    std::vector<uint8_t> d = signature(size);
    d[56] = uint8_t(crc);
    d[57] = uint8_t(crc >> 8);
    d[58] = 2;
    return d;
}

// A reflected CRC-16 that takes the low bit first. It reads bytes 0 to 55 only, so the CRC field
// at 56 can hold anything when this is called.
uint16_t block_crc(const std::vector<uint8_t>& d) {
    uint16_t crc = 0x8408;
    for (int i = 0; i < 56; i++) {
        crc ^= d[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return crc;
}

// The side count sits in byte 4 and the rest stays zero. No disk signature follows, so these
// images are recognised by the header alone.
std::vector<uint8_t> fwnes(uint8_t sides, size_t size) {
    std::vector<uint8_t> d(size, 0);
    std::memcpy(d.data(), "FDS\x1A", 4);
    d[4] = sides;
    return d;
}

// In the rows, kind 1 is fwNES, 2 raw, 3 QD and 0 none. A size_mismatch of 1 means data is short
// and 2 that bytes are left over. Status 1 goes with no disk found and 2 with a signature but no
// whole side. Hint 0 leaves the choice to the contents; 3 asks for QD.
struct probe_case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t hint;
    bool found;
    uint32_t kind, side_count, size_mismatch, status;
};

TEST(DiskProbe, Layouts) {
    // Built twice: the first pass supplies the 56 bytes to checksum, the second stores the result
    // behind them.
    std::vector<uint8_t> qd = qd_signature(65536, 0);
    qd = qd_signature(65536, block_crc(qd));
    std::vector<uint8_t> bad_qd = qd;
    // One flipped CRC bit is enough to turn the same 65536 bytes into a raw image: one side of
    // 65500 with 36 bytes left over.
    bad_qd[56] ^= 1;
    const probe_case cases[] = {
        {"signature_only_raw", signature(15), 0, false, 2, 0, 2, 2},
        {"signature_only_qd", signature(15), 3, false, 3, 0, 2, 2},
        {"fwnes_short", fwnes(2, 16 + 65500 + 32750), 0, true, 1, 2, 1, 0},
        {"fwnes_exact", fwnes(1, 16 + 65500), 0, true, 1, 1, 0, 0},
        {"fwnes_magic_read_as_qd", fwnes(1, 2 * 65536 + 5), 3, true, 3, 2, 2, 0},
        {"raw_left_over", signature(2 * 65500 + 10), 0, true, 2, 2, 2, 0},
        {"qd_by_crc", qd, 0, true, 3, 1, 0, 0},
        {"raw_by_wrong_crc", bad_qd, 0, true, 2, 1, 2, 0},
        {"no_signature", std::vector<uint8_t>(65500, 0), 0, false, 0, 0, 0, 1},
        {"empty_qd", {}, 3, false, 0, 0, 0, 1},
    };
    for (const probe_case& c : cases) {
        cyc_fds_image_layout layout;
        // An empty vector may return a null data pointer. The literal keeps the pointer non-null
        // with length 0, apart from the null case tested at the end.
        const uint8_t* data = c.data.empty() ? reinterpret_cast<const uint8_t*>("") : c.data.data();
        // The layout is compared for refused images too, so the probe must fill it in even when it
        // returns false.
        EXPECT_EQ(c.found, cyc_fds_image_parse(data, c.data.size(), c.hint, &layout)) << c.name;
        EXPECT_EQ(c.kind, layout.kind) << c.name;
        EXPECT_EQ(c.side_count, layout.side_count) << c.name;
        EXPECT_EQ(c.size_mismatch, layout.size_mismatch) << c.name;
        EXPECT_EQ(c.status, layout.status) << c.name;
        EXPECT_EQ(c.kind == 1 ? 16u : 0u, layout.header_length) << c.name;
    }
    cyc_fds_image_layout layout;
    EXPECT_FALSE(cyc_fds_image_parse(nullptr, 100, 3, &layout));
    EXPECT_EQ(1u, layout.status);
}

class DiskFile : public ::testing::Test {
protected:
    // Returns the path by value; the callers' c_str() stays valid because the temporary string
    // lives until the whole expression ends.
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        cyc_test::write_bytes(dir / name, bytes);
        return (dir / name).string();
    }
    // Must be declared before `dir`, which is initialised from it.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
};

TEST_F(DiskFile, WholeFileTest) {
    // A complete cartridge image with a full, valid disk side appended: the signature behind the
    // cartridge data must not make it a disk.
    std::vector<uint8_t> ines = image({N, E, S, M, 2, 1}, 40960);
    std::vector<uint8_t> side = signature(65500);
    ines.insert(ines.end(), side.begin(), side.end());
    EXPECT_FALSE(cyc_file_is_disk_image(write("game.nes", ines).c_str())) << "whatever follows its data";
    EXPECT_TRUE(cyc_file_is_disk_image(write("game.fds", side).c_str()));
    // 0xAA bytes carry no signature, so here the extension alone decides. It counts as .qd or .QD
    // but not in mixed case, and not for an empty file.
    std::vector<uint8_t> blank(65536, 0xAA);
    EXPECT_TRUE(cyc_file_is_disk_image(write("blank.qd", blank).c_str()));
    EXPECT_TRUE(cyc_file_is_disk_image(write("blank.QD", blank).c_str()));
    EXPECT_FALSE(cyc_file_is_disk_image(write("blank.Qd", blank).c_str()));
    EXPECT_FALSE(cyc_file_is_disk_image(write("empty.qd", {}).c_str()));
    EXPECT_FALSE(cyc_file_is_disk_image((dir / "missing.fds").c_str()));
    EXPECT_FALSE(cyc_file_is_disk_image(""));
    EXPECT_FALSE(cyc_file_is_disk_image(nullptr));
}

// The extension must end the last path component and include its dot, so a folder named x.qd or a
// file called just qd does not count.
TEST_F(DiskFile, QdExtension) {
    EXPECT_TRUE(cyc_path_is_qd("a/b.qd"));
    EXPECT_TRUE(cyc_path_is_qd("b.QD"));
    EXPECT_FALSE(cyc_path_is_qd("b.Qd"));
    EXPECT_FALSE(cyc_path_is_qd("x.qd/b"));
    EXPECT_FALSE(cyc_path_is_qd("qd"));
}

}  // namespace
