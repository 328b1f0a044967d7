// The machine's outward face: power-on, peeks, save regions, the palette,
// and the machine hashes and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/state/dump.h"
#include "cyc/state/hash.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/palette.h"
#include "cyc/ppu/ppu.h"
#include "../support/cart_image.h"
#include "../support/text_file.h"

namespace {

using namespace cyc_test;

// --- Power-on and peeks -----------------------------------------------------

TEST(PowerOn, RamFillPatterns) {
    ASSERT_TRUE(boot_numbered({}));
    const uint8_t* ram = cyc_ram();
    // The first 16 bytes repeat F0 F0 0F 0F and the next 16 repeat the inverse, hence the second
    // probe at 0x10.
    const uint8_t head[4] = {0xF0, 0xF0, 0x0F, 0x0F};
    const uint8_t at16[4] = {0x0F, 0x0F, 0xF0, 0xF0};
    EXPECT_EQ(0, std::memcmp(head, ram, 4));
    EXPECT_EQ(0, std::memcmp(at16, ram + 0x10, 4));
    EXPECT_EQ(0, std::memcmp(ram, ram + 0x7E0, 32));  // repeats every 32 bytes
    // Modes 1 and 2 fill with one value, so a single address is enough. The mode is a global read
    // at power-on, and the pointer taken above stays good across it.
    for (int mode : {1, 2}) {
        cyc_ram_init_mode = mode;
        cyc_power_on(0);
        EXPECT_EQ(mode == 1 ? 0x00 : 0xFF, ram[0x123]) << mode;
    }
    // Puts the global back so that later tests boot with the patterned fill they expect.
    cyc_ram_init_mode = 0;
}

TEST(PowerOn, AlignmentIsTakenModuloFour) {
    ASSERT_TRUE(boot_numbered({}));
    // 6 = 4 + 2, so the alignment kept is 2.
    cyc_power_on(6);
    EXPECT_EQ(2, cyc_hw.align);
    EXPECT_EQ(1, cyc_hw.tick);
    EXPECT_EQ(0u, cyc_cycles());
}

TEST(Peek, RamMirrorsAndNothingElseMoves) {
    ASSERT_TRUE(boot_numbered({}));
    cyc_ram()[1] = 0x42;
    cyc_ppu.vblank = 1;
    uint8_t v = 0;
    // RAM is 2 KB, so 0x0801 is 0x0800 + 1 and shows ram[1].
    ASSERT_TRUE(cyc_peek(0x0801, &v));
    EXPECT_EQ(0x42, v);
    // On the console, reading 0x2002 clears the vblank flag. A peek must not disturb the machine,
    // so it refuses the address and the flag stays set.
    EXPECT_FALSE(cyc_peek(0x2002, &v));
    EXPECT_EQ(1, cyc_ppu.vblank);
    EXPECT_FALSE(cyc_peek(0x6000, &v));  // no work RAM
    EXPECT_FALSE(cyc_peek(0x4020, &v));
}

TEST(Peek, BankedWorkRam) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .chr = 0}));  // 32 KB of work RAM
    cyc_cart.prg_ram[8192] = 0x99;
    // Selects the second 8 KB bank directly, without mapper writes: 0x6000 then reads prg_ram[8192
    // + 0].
    cyc_cart.wram_offset = 8192;
    uint8_t v = 0;
    ASSERT_TRUE(cyc_peek(0x6000, &v));
    EXPECT_EQ(0x99, v);
}

TEST(MachineApi, NamesAndIdentity) {
    EXPECT_STREQ("nes", cyc_console_name(1));
    EXPECT_STREQ("famicom", cyc_console_name(2));
    // A number without a console of its own falls back to the default name.
    EXPECT_STREQ("default", cyc_console_name(7));
    EXPECT_STREQ("zandrel", cyc_backend_id());
    ASSERT_TRUE(boot_numbered({.prg = 16 * KB}));
    EXPECT_EQ(cyc_fnv1a32(cyc_cart.prg_rom, 16 * KB), cyc_prg_hash());
    // Hashing half the ROM must give another value, which shows that the whole 16 KB counts.
    EXPECT_NE(cyc_fnv1a32(cyc_cart.prg_rom, 8 * KB), cyc_prg_hash());
}

TEST(MachineApi, Regions) {
    ASSERT_TRUE(boot_numbered({.mapper = 119, .chr = 16 * KB}));
    // Starts nonzero so that the check below proves an absent region sets the size to 0 as well as
    // returning null.
    size_t size = 1;
    EXPECT_EQ(nullptr, cyc_wram_region(&size));
    EXPECT_EQ(0u, size);
    // This board has both CHR ROM and CHR RAM in one block: the RAM begins right after the 16 KB
    // of ROM.
    EXPECT_EQ(cyc_cart.chr + 16 * KB, cyc_chr_ram_region(&size));
    EXPECT_EQ(8 * KB, size);
    EXPECT_EQ(cyc_ppu.ciram, cyc_ciram_region(&size));
    EXPECT_EQ(2048u, size);
}

TEST(MachineApi, ArgbThroughThePalette) {
    ASSERT_TRUE(boot_numbered({}));
    cyc_pic_index[0] = 0x30;
    // 0x20F & 0x1FF is 0x00F, which is black.
    cyc_pic_index[1] = 0x20F;  // only nine bits count
    const uint32_t* argb = cyc_frame_argb();
    EXPECT_EQ(0xFFFFFFFFu, argb[0]);
    EXPECT_EQ(0xFF000000u, argb[1]);
}

// --- Save regions -----------------------------------------------------------

TEST(SaveRegion, ExactSizeOrNothing) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .flags6 = 2, .byte8 = 1}));
    ASSERT_EQ(8192u, cyc_save_region_size(0));
    std::vector<uint8_t> data(8192, 0xAB);
    // One byte short is refused before anything is copied; the first RAM byte still being 0 shows
    // there is no partial import.
    EXPECT_FALSE(cyc_save_region_import(0, data.data(), 8191));
    EXPECT_EQ(0, cyc_cart.prg_ram[0]);
    ASSERT_TRUE(cyc_save_region_import(0, data.data(), data.size()));
    EXPECT_EQ(0xAB, cyc_cart.prg_ram[8191]);
    std::vector<uint8_t> out(8192);
    EXPECT_FALSE(cyc_save_region_export(0, out.data(), 8191));
    EXPECT_EQ(0, out[0]);
    ASSERT_TRUE(cyc_save_region_export(0, out.data(), out.size()));
    EXPECT_EQ(data, out);
    EXPECT_EQ(0u, cyc_save_region_size(1));
    // Region 1 has size 0, so exporting zero bytes succeeds even with a null buffer, while null
    // for a region that holds data fails.
    EXPECT_TRUE(cyc_save_region_export(1, nullptr, 0));
    EXPECT_FALSE(cyc_save_region_export(0, nullptr, 8192));
}

TEST(SaveRegion, NvramFollowsTheVolatileRam) {
    // The two halves of byte10 give volatile and battery-backed RAM as shift counts: 64 << 7 is
    // 8192 bytes each. Only the second is saved, so the region starts at prg_ram[8192].
    ASSERT_TRUE(boot_numbered({.mapper = 1, .nes2 = true, .chr = 0, .byte10 = 0x77, .byte11 = 7}));
    ASSERT_EQ(8192u, cyc_save_region_size(0));
    cyc_cart.prg_ram[8192] = 0x31;
    uint8_t out[8192];
    ASSERT_TRUE(cyc_save_region_export(0, out, sizeof out));
    EXPECT_EQ(0x31, out[0]);
}

TEST(SaveRegion, Namco163AddsItsInternalRam) {
    ASSERT_TRUE(boot_numbered({.mapper = 19, .flags6 = 2, .byte8 = 1}));
    // 8192 bytes of work RAM, then 128 of internal RAM, so exram[0] lands at offset 8192.
    ASSERT_EQ(8320u, cyc_save_region_size(0));
    cyc_cart.exram[0] = 0x63;
    std::vector<uint8_t> out(8320);
    ASSERT_TRUE(cyc_save_region_export(0, out.data(), out.size()));
    EXPECT_EQ(0x63, out[8192]);
}

TEST(SaveRegion, Mmc5KeepsItsExramWithABattery) {
    ASSERT_TRUE(boot_numbered({.mapper = 5, .flags6 = 2, .byte8 = 1}));
    ASSERT_EQ(8192u + 1024u, cyc_save_region_size(0));
    // The last internal byte must be the last exported one, which fixes both the order and the
    // length of the region.
    cyc_cart.exram[1023] = 0x55;
    std::vector<uint8_t> out(8192 + 1024);
    ASSERT_TRUE(cyc_save_region_export(0, out.data(), out.size()));
    EXPECT_EQ(0x55, out.back());
    // The same board without the battery flag saves nothing, internal RAM included.
    ASSERT_TRUE(boot_numbered({.mapper = 5, .byte8 = 1}));
    EXPECT_EQ(0u, cyc_save_region_size(0));
}

TEST(SaveRegion, BandaiFcgSavesItsEepromOnly) {
    ASSERT_TRUE(boot_numbered({.mapper = 159, .flags6 = 2}));
    EXPECT_EQ(128u, cyc_save_region_size(0));
    EXPECT_EQ(0u, cyc_save_region_size(1));
}

TEST(SaveRegion, DatachHasTwoEeproms) {
    ASSERT_TRUE(boot_numbered({.mapper = 157, .prg = 128 * KB, .chr = 0, .flags6 = 2}));
    EXPECT_EQ(128u, cyc_save_region_size(0));
    EXPECT_EQ(256u, cyc_save_region_size(1));
    // An index past the last region gives size 0, not an error.
    EXPECT_EQ(0u, cyc_save_region_size(2));
}

// --- Palette ----------------------------------------------------------------

TEST(Palette, KnownColours) {
    // Built directly, so this test needs no booted cartridge.
    cyc_palette_build();
    // The low six bits choose the colour and the upper three are emphasis. 0x70 is white 0x30 with
    // one emphasis bit (0x40), 0x1F0 is the same white with all three (0x1C0).
    const std::pair<unsigned, uint32_t> colours[] = {
        {0x0F, 0xFF000000}, {0x0E, 0xFF000000}, {0x1E, 0xFF000000}, {0x2E, 0xFF000000},
        {0x3E, 0xFF000000}, {0x1F, 0xFF000000}, {0x2F, 0xFF000000}, {0x3F, 0xFF000000},
        {0x30, 0xFFFFFFFF}, {0x20, 0xFFFFFFFF}, {0x00, 0xFF666666}, {0x10, 0xFFAEAEAE},
        {0x3D, 0xFFB6B6B6}, {0x16, 0xFFC63500}, {0x2A, 0xFF36F633}, {0x12, 0xFF572BFF},
        {0x70, 0xFFFFC299}, {0x1F0, 0xFFA7A7A7},
    };
    for (auto [index, argb] : colours) EXPECT_EQ(argb, cyc_palette[index]) << std::hex << index;
}

// --- Hashes and dumps -------------------------------------------------------

TEST(Hash, WorkedValues) {
    // Fixed results pin the algorithm itself; the other hash tests only compare one hash with
    // another and would pass if it changed.
    EXPECT_EQ(0x9E3779B97F4A7C15ull, cyc_hash_mix(0, 0));
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(17426u, cyc_hash_bytes(0, bytes, 3));
}

TEST(Hash, PaletteCountsInItsLowSixBits) {
    ASSERT_TRUE(boot_numbered({}));
    cyc_ppu.palette_ram[3] = 0x21;
    uint64_t h = cyc_hash_memory();
    std::string dump = capture_text(cyc_dump_memory);
    // 0xE1 & 0x3F is 0x21, so only the two ignored bits differ and both hash and dump must stay
    // the same.
    cyc_ppu.palette_ram[3] = 0xE1;
    EXPECT_EQ(h, cyc_hash_memory());
    EXPECT_EQ(dump, capture_text(cyc_dump_memory));
    cyc_ppu.palette_ram[3] = 0x22;
    EXPECT_NE(h, cyc_hash_memory());
}

TEST(Hash, MemoryCoversWorkRamAndTheCycleCount) {
    ASSERT_TRUE(boot_numbered({.mapper = 1}));
    uint64_t h = cyc_hash_memory();
    cyc_cart.prg_ram[100] = 1;
    EXPECT_NE(h, cyc_hash_memory());
    // Restored first, so that the next difference can come only from the cycle count.
    cyc_cart.prg_ram[100] = 0;
    cyc_hw.cycles = 1;
    EXPECT_NE(h, cyc_hash_memory());
}

TEST(Hash, HardwareLeavesOutCyclesAndRam) {
    ASSERT_TRUE(boot_numbered({}));
    uint64_t h = cyc_hash_hw();
    cyc_hw.cycles = 999;
    cyc_ram()[5] = 0x12;
    EXPECT_EQ(h, cyc_hash_hw());
    // Flipping a bit changes the value whatever the boot left there.
    cyc_hw.data_bus ^= 1;
    EXPECT_NE(h, cyc_hash_hw());
}

// getline gives no extra entry for a final newline, so the size of the result is the number of
// real lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    // Compares only at the start of the line; a line shorter than the prefix simply does not
    // match.
    for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST(Dump, MemoryLines) {
    ASSERT_TRUE(boot_numbered({}));
    cyc_hw.cycles = 1234;
    // 0xCF & 0x3F is 0x0F, the value the palette line has to show.
    cyc_ppu.palette_ram[0] = 0xCF;
    cyc_pic_index[0] = 0;
    cyc_pic_index[1] = 0x1F0;
    std::vector<std::string> lines = lines_of(capture_text(cyc_dump_memory));
    ASSERT_EQ(1u + 64 + 64 + 8 + 1 + 240, lines.size());
    EXPECT_EQ("cycles 1234", lines[0]);
    EXPECT_EQ("ram 0000: F0 F0 0F 0F F0 F0 0F 0F F0 F0 0F 0F F0 F0 0F 0F"
              " 0F 0F F0 F0 0F 0F F0 F0 0F 0F F0 F0 0F 0F F0 F0",
              lines[1]);
    EXPECT_EQ("ram 07E0:", lines[64].substr(0, 9));
    EXPECT_EQ("ciram 0000:", lines[65].substr(0, 11));
    EXPECT_EQ("oam 00E0:", lines[136].substr(0, 9));
    EXPECT_EQ("palette 0000: 0F 00", lines[137].substr(0, 19));
    // A 13-character label, then a space and two digits for each of 32 entries.
    EXPECT_EQ(13u + 32 * 3, lines[137].size());
    EXPECT_EQ("frame   0: 000 1F0 000", lines[138].substr(0, 22));
    EXPECT_EQ("frame 239:", lines.back().substr(0, 10));
    EXPECT_EQ(10u + 256 * 4, lines.back().size());
    EXPECT_EQ(0, count_prefix(lines, "chr_ram")) << "no CHR RAM, no lines";
    EXPECT_EQ(0, count_prefix(lines, "wram"));
}

TEST(Dump, OptionalRegionsAndFourScreen) {
    ASSERT_TRUE(boot_numbered({.mapper = 1, .chr = 0}));
    std::vector<std::string> lines = lines_of(capture_text(cyc_dump_memory));
    // At 32 bytes a line, 256 lines are 8 KB of CHR RAM and 1024 lines are 32 KB of work RAM.
    EXPECT_EQ(256, count_prefix(lines, "chr_ram "));
    EXPECT_EQ(1024, count_prefix(lines, "wram "));
    ASSERT_TRUE(boot_numbered({.mapper = 4, .flags6 = 8}));
    lines = lines_of(capture_text(cyc_dump_memory));
    // Four-screen boards have 4 KB of nametable RAM, twice the usual 64 lines.
    EXPECT_EQ(128, count_prefix(lines, "ciram "));
}

TEST(Dump, Mmc5InternalRam) {
    ASSERT_TRUE(boot_numbered({.mapper = 5}));
    cyc_cart.exram[32] = 0xAB;
    std::vector<std::string> lines = lines_of(capture_text(cyc_dump_memory));
    ASSERT_EQ(32, count_prefix(lines, "exram "));
    // The 32 exram lines end the dump, so the first is at size - 32 and this is the second; it
    // begins with byte 32.
    const std::string& second = lines[lines.size() - 31];
    EXPECT_EQ("exram AB 00", second.substr(0, 11));
    EXPECT_EQ(6u + 32 * 3 - 1, second.size());
}

TEST(Dump, HardwareLinesComeFirst) {
    ASSERT_TRUE(boot_numbered({}));
    cyc_hw.tick = 5;
    // Larger than a signed 32-bit number can hold, and printed in decimal while the other fields
    // are hexadecimal.
    cyc_hw.cycles = 4000000000ull;
    cyc_hw.cpu_addr = 0x2002;
    cyc_hw.cpu_reading = 1;
    cyc_hw.data_bus = 0x9A;
    cyc_hw.internal_bus = 0x9B;
    cyc_hw.data_driven = 1;
    cyc_hw.irq_line = 0;
    std::string text = capture_text(cyc_dump_hw);
    const std::string golden =
        "hw.tick 05\nhw.align 00\nhw.cycles 4000000000\nhw.cpu_addr 2002\nhw.cpu_reading 01\n"
        "hw.data_bus 9A\nhw.internal_bus 9B\nhw.data_driven 01\nhw.irq_line 00\n";
    EXPECT_EQ(golden, text.substr(0, golden.size()));
    // The cartridge fields follow directly; 23 is the length of this line with its newline.
    EXPECT_EQ("cart.prg_off[0] 000000\n", text.substr(golden.size(), 23));
}

}  // namespace
