// Every refusal of a save-state load, one row each: the load says why and
// leaves the running machine exactly as it was, and the runner given such a
// file exits with 2 and "--load-state FILE: message", the file untouched.
// The crafted rows are states whose records would index outside the running
// machine's buffers or describe another cartridge.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/save_state.h"
#include "support/board_images.h"
#include "support/program_run.h"
#include "support/run_binary.h"
#include "support/scratch.h"
#include "support/state_image.h"

namespace {

using bytes = std::vector<uint8_t>;
// The type matters as well as the value: put copies as many bytes as its argument has, so 32 * KB
// writes four.
constexpr uint32_t KB = 1024;

// Bandai LZ93D50 with a 24C01 (128 bytes): CHR RAM, or CHR ROM.
bytes base_image(bool chr_rom) { return cyc_test::register_loop_image(159, 32 * KB, chr_rom ? 8 * KB : 0, true); }

// Overwrites bytes in place, in the machine's own byte order. T must be as wide as the field, or
// the copy spills into the next field or leaves part of the old value; hence the uint16_t casts in
// some rows.
template <typename T>
void put(bytes& image, size_t at, T value) {
    std::memcpy(&image[at], &value, sizeof value);
}

// Offset of a field of a record section.
size_t in(const bytes& image, const char* tag, size_t field) { return cyc_test::state_find(image, tag).data + field; }

// Only the four letters of the tag change. Length and data stay, so the sections can still be
// walked, and the record counts as an unknown one while the tag it had is missing.
void rename(bytes& image, const char* tag, const char* to) {
    std::memcpy(&image[cyc_test::state_find(image, tag).head], to, 4);
}

// Flipping one bit makes the byte differ from the right one whatever it was, so the rows need not
// know the hashes or ids.
void header_xor(bytes& image, size_t at) { image[at] ^= 1; }

// One refusal: edit spoils a state that was valid until then, and message is the exact text the
// load must give for it.
struct refusal_row {
    const char* name;
    bool chr_rom;  // the base cartridge has CHR ROM (else CHR RAM)
    std::function<void(bytes&)> edit;
    const char* message;
};

const char* const MISMATCH = "save state sections do not match this machine";

// The first rows spoil the 32-byte header: 31 bytes are one too few, and 0x80 in byte 31 sets the
// top bit of the frame count, which starts at byte 28. The next ones break the chain of sections,
// and the rest keep header and chain whole and spoil what the records say.
const refusal_row rows[] = {
    {"shorter_than_a_header", false, [](bytes& s) { s.resize(31); }, "not a save state"},
    {"another_magic", false, [](bytes& s) { s[7] = 'X'; }, "not a save state"},
    {"a_frame_count_past_the_runners_numbers", false, [](bytes& s) { s[31] = 0x80; }, "not a save state"},
    {"another_version", false, [](bytes& s) { s[8] = 2; }, "save state of another version"},
    {"another_prg_rom", false, [](bytes& s) { header_xor(s, 12); }, "save state of another program"},
    {"another_program_id", false, [](bytes& s) { header_xor(s, 16); }, "save state of another program"},
    {"another_short_id", false, [](bytes& s) { header_xor(s, 24); }, "save state of another program"},
    {"another_layout", false, [](bytes& s) { header_xor(s, 20); }, "save state of another build"},
    {"one_byte_short", false, [](bytes& s) { s.pop_back(); }, "truncated save state"},
    {"a_length_past_the_end", false,
     [](bytes& s) { cyc_test::state_put_u32(s, cyc_test::state_find(s, "CPU ").head + 4, 0xFFFFFFF0u); },
     "truncated save state"},
    {"no_end_within_256_sections", false,
     [](bytes& s) {
         // The base state has 11 sections, END among them. With 250 empty ones added there are
         // 261, so END comes after the 256th and the load stops looking before it gets there.
         for (int i = 0; i < 250; i++) s = cyc_test::state_with_section(s, "ZZZZ", {});
     },
     "truncated save state"},
    {"one_byte_more", false, [](bytes& s) { s.push_back(0); }, "trailing bytes after the save state"},
    {"no_sections", false, [](bytes& s) { s.erase(s.begin() + 32, s.begin() + std::ptrdiff_t(cyc_test::state_find(s, "END ").head)); },
     MISMATCH},
    {"a_record_missing", false, [](bytes& s) { rename(s, "CPU ", "CPUX"); }, MISMATCH},
    {"chr_ram_missing", false, [](bytes& s) { rename(s, "CHRR", "CHRX"); }, MISMATCH},
    {"chr_ram_on_a_chr_rom_cartridge", true, [](bytes& s) { s = cyc_test::state_with_section(s, "CHRR", bytes(8 * KB)); },
     MISMATCH},
    {"an_offset_past_the_prg", false, [](bytes& s) { put(s, in(s, "CART", offsetof(cyc_cart_t, prg_off)), 32 * KB); },
     MISMATCH},
    {"a_window_past_the_chr", false,
     [](bytes& s) { put(s, in(s, "CART", offsetof(cyc_cart_t, chr_off) + 12), 8 * KB); }, MISMATCH},
    {"a_writable_window_over_chr_rom", true,
     [](bytes& s) { s[in(s, "CART", offsetof(cyc_cart_t, chr_writable))] = 1; }, MISMATCH},
    {"a_chr_ram_size_that_differs", false,
     [](bytes& s) { put(s, in(s, "CART", offsetof(cyc_cart_t, chr_ram_size)), 4 * KB); }, MISMATCH},
    {"a_board_number_that_differs", false,
     [](bytes& s) { put(s, in(s, "CART", offsetof(cyc_cart_t, mapper)), uint16_t(16)); }, MISMATCH},
    {"an_eeprom_address_outside_its_chip", false,
     [](bytes& s) { s[in(s, "CART", offsetof(cyc_cart_t, eeprom) + offsetof(cyc_eeprom, address))] = 200; },
     MISMATCH},
    {"a_ppu_line_outside_the_frame", false,
     [](bytes& s) { put(s, in(s, "PPU ", offsetof(cyc_ppu_t, scanline)), uint16_t(262)); }, MISMATCH},
    {"a_clock_tick_outside_the_cycle", false, [](bytes& s) { s[in(s, "HW  ", offsetof(cyc_hw_t, tick))] = 12; },
     MISMATCH},
    {"a_disk_section", false, [](bytes& s) { s = cyc_test::state_with_section(s, "FDSM", bytes(16)); },
     "save state of a disk program"},
    {"a_host_section_with_no_host", false, [](bytes& s) { s = cyc_test::state_with_section(s, "HOST", bytes(40)); },
     "save state's host section does not match this host"},
};

// gtest makes this part of the test's name, so the names in the rows must be unique and hold only
// letters, digits and underscores.
std::string row_name(const ::testing::TestParamInfo<refusal_row>& info) { return info.param.name; }

// Both tests of a row start from this set-up: one loads the edited state into the machine in this
// process, the other hands the same bytes to the runner as a file.
class Refusal : public ::testing::TestWithParam<refusal_row> {
protected:
    // The state of the base cartridge after five frames, edited by the row,
    // with the machine two frames further on.
    void SetUp() override {
        const refusal_row& row = GetParam();
        image = base_image(row.chr_rom);
        ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
        // The row with EEPROM address 200 relies on this size: the address is outside a chip of
        // 128 bytes, but would be inside one of 256.
        ASSERT_EQ(128, cyc_cart.eeprom[0].size);
        cyc_power_on(0);
        cyc_runner_reset();
        cyc_test::run_frames(5);
        char message[256] = "";
        ASSERT_TRUE(cyc_state_save_buffer(&state, message, sizeof message)) << message;
        row.edit(state);
        // Without these frames the machine would still stand where the state was saved, and a load
        // that applied part of it before refusing could go unnoticed.
        cyc_test::run_frames(2);
    }

    bytes image, state;
    cyc_test::scratch_folder scratch;
};

TEST_P(Refusal, LeavesTheMachineAsItWas) {
    const uint64_t before = cyc_test::machine_fingerprint();
    char message[256] = "";
    EXPECT_FALSE(cyc_state_load_buffer(state.data(), state.size(), message, sizeof message));
    EXPECT_STREQ(GetParam().message, message);
    EXPECT_EQ(before, cyc_test::machine_fingerprint());
}

TEST_P(Refusal, TheRunnerExitsWithTheMessage) {
    const std::string rom = (scratch.path / "base.nes").string(), file = (scratch.path / "x.state").string();
    cyc_test::write_bytes(rom, image);
    cyc_test::write_bytes(file, state);
    // The runner is a process of its own and loads the cartridge from a file, so the machine in
    // this process plays no part here.
    cyc_test::run_result r = cyc_test::run_binary(CYC_RUNNER_BIN, {rom, "--frames", "3", "--load-state", file},
                                                  scratch.path);
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--load-state " + file + ": " + GetParam().message + "\n", r.err);
    std::string kept = cyc_test::read_text(file);
    // The sizes are compared first, so memcmp stays inside both buffers. EXPECT_TRUE on the whole
    // keeps a failure from printing the binary contents.
    EXPECT_TRUE(kept.size() == state.size() && std::memcmp(kept.data(), state.data(), state.size()) == 0);
}

// The full names read like Load/Refusal.LeavesTheMachineAsItWas/another_magic, so a single row can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Load, Refusal, ::testing::ValuesIn(rows), row_name);

// Paths that hold no state the runner could read, each refused before a
// byte is read (a device or a pipe would never end).
TEST(RefusedFiles, OnlyRegularFilesWithinTheBoundAreRead) {
    cyc_test::scratch_folder scratch;
    const std::filesystem::path dir = scratch.path;
    cyc_test::write_bytes(dir / "base.nes", base_image(false));
    cyc_test::write_bytes(dir / "large.state", bytes{});
    // Growing the empty file is enough to put it one byte over the limit; no data of that size has
    // to be written.
    std::filesystem::resize_file(dir / "large.state", CYC_STATE_FILE_LIMIT + 1);
    cyc_test::write_bytes(dir / "empty.state", bytes{});
    std::filesystem::create_directory(dir / "folder.state");
    // Nobody ever writes to this pipe, so a runner that opened it for plain reading would wait for
    // a writer.
    ASSERT_EQ(0, mkfifo((dir / "fifo.state").c_str(), 0600));
    struct file_row {
        std::string path;
        const char* message;
    };
    // Only the path that does not exist has a message of its own. The empty file is turned down as
    // unreadable, not as "not a save state", the answer to a state that is too short.
    const file_row files[] = {
        {(dir / "none.state").string(), "no save state there"},
        {(dir / "folder.state").string(), "cannot read the save state file"},
        {(dir / "fifo.state").string(), "cannot read the save state file"},
        {"/dev/zero", "cannot read the save state file"},
        {(dir / "large.state").string(), "cannot read the save state file"},
        {(dir / "empty.state").string(), "cannot read the save state file"},
    };
    for (const file_row& f : files) {
        cyc_test::run_result r = cyc_test::run_binary(
            CYC_RUNNER_BIN, {(dir / "base.nes").string(), "--frames", "1", "--load-state", f.path}, dir, 60);
        // EXPECT and the path in the output let the remaining files run after a failure and show
        // which one it was.
        EXPECT_EQ(2, r.code) << f.path;
        EXPECT_EQ("--load-state " + f.path + ": " + f.message + "\n", r.err);
    }
}

}  // namespace
