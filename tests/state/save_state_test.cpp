// Save states in memory: every board takes its own state back, a load goes
// on exactly where the save was, a load followed by a save gives the same
// image, and the save side's failures, the host section and the mod state
// providers behave as the format says. The refusals of a load are one
// table in state_refusal_test.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/cpu/cpu.h"
#include "cyc/diag/ring.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/mod_state.h"
#include "cyc/state/save_state.h"
#include "support/board_images.h"
#include "support/program_run.h"
#include "support/state_image.h"

namespace {

using bytes = std::vector<uint8_t>;

// Puts a cartridge image from memory into the machine, then powers on and resets the runner, so
// each call starts from a fresh boot. ASSERT_TRUE leaves only this helper: after a failed load the
// failure is recorded, but the calling test goes on.
void boot_image(const bytes& image) {
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    cyc_power_on(0);
    cyc_runner_reset();
}

// EXPECT_TRUE, because gtest's ASSERT macros cannot be used in a function that returns a value. A
// failed save is reported with its message, and the caller still gets an image.
bytes save_now() {
    bytes image;
    char message[256] = "";
    EXPECT_TRUE(cyc_state_save_buffer(&image, message, sizeof message)) << message;
    return image;
}

// Returns the verdict instead of asserting it, since the tests use this for loads that must pass
// and for loads that must be refused. The text starts empty, so a load that writes no message
// hands back an empty string.
bool load(const bytes& image, std::string* message = nullptr) {
    char text[256] = "";
    bool ok = cyc_state_load_buffer(image.data(), image.size(), text, sizeof text);
    if (message) *message = text;
    return ok;
}

// The fingerprint after each of n frames.
std::vector<uint64_t> fingerprints(int n) {
    std::vector<uint64_t> out;
    // The frame runs before the fingerprint is taken, so entry 0 is the machine after one more
    // frame, not the machine as it was on entry.
    for (int i = 0; i < n; i++) {
        cyc_run_frame();
        out.push_back(cyc_test::machine_fingerprint());
    }
    return out;
}

class SaveState : public ::testing::Test {
protected:
    // The host section and the provider registry outlive a test. Left in place, a provider such as
    // mod.big would make the next test's save fail, and a host pair would add a HOST section to
    // its image.
    void TearDown() override {
        cyc_state_set_host_section(nullptr);
        cyc_mod_state_clear();
    }
};

// Every board the loader takes, busy with its registers: its state loads
// back (the checks refuse nothing a board makes), the machine is as it was
// saved, and saving again gives the same image.
TEST_F(SaveState, EveryBoardTakesItsOwnStateBack) {
    for (const cyc_test::board_image& b : cyc_test::board_images()) {
        SCOPED_TRACE("mapper " + std::to_string(b.mapper));
        boot_image(b.bytes);
        cyc_test::run_frames(5);
        // The fingerprint and the image are of the same moment. The three frames run afterwards
        // move the machine on, so the load has something to put back.
        const uint64_t saved = cyc_test::machine_fingerprint();
        const bytes image = save_now();
        cyc_test::run_frames(3);
        std::string message;
        ASSERT_TRUE(load(image, &message)) << message;
        EXPECT_EQ(saved, cyc_test::machine_fingerprint());
        // The fingerprint above shows that the machine is back; this shows that the loaded machine
        // also writes the same image, byte for byte.
        EXPECT_EQ(image, save_now());
    }
}

// The project's programs for the boards with the most state: after a load
// into a machine that ran elsewhere, every frame is the frame the saving
// machine ran next.
TEST_F(SaveState, ProgramsGoOnAsIfNeverStopped) {
    for (const char* name : {"mmc5_split", "vrc6_tones", "vrc7_tones", "n163_wave", "s5b_sound", "eeprom_stream"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(cyc_test::start_program(name));
        cyc_test::run_frames(40);
        const bytes image = save_now();
        // These are frames 41 to 100 of the uninterrupted run, the reference for the frames after
        // the load.
        const std::vector<uint64_t> straight = fingerprints(60);

        // The same program starts anew and stops after 3 frames, far from frame 40. State that the
        // load failed to replace would come from frame 3 and could show in any of the 60
        // fingerprints, not just in the first.
        ASSERT_TRUE(cyc_test::start_program(name));
        cyc_test::run_frames(3);
        ASSERT_TRUE(load(image));
        EXPECT_EQ(straight, fingerprints(60));
    }
}

// The sound core of the VRC7 has a section of its own, OPLL, instead of being part of the CART
// record. Only a program whose board has the core may write it.
TEST_F(SaveState, TheVrc7CoreTravelsBesideTheCartridge) {
    ASSERT_TRUE(cyc_test::start_program("vrc7_tones"));
    cyc_test::run_frames(10);
    const bytes image = save_now();
    EXPECT_EQ(cyc_vrc7_state_size(), cyc_test::state_find(image, "OPLL").length);
    ASSERT_TRUE(cyc_test::start_program("s5b_sound"));
    const bytes other = save_now();
    // For a tag that is not there, state_find gives a head at the end of the image, so this
    // equality means that no OPLL section was written.
    EXPECT_EQ(other.size(), cyc_test::state_find(other, "OPLL").head) << "no core, no section";
}

// A board with CHR RAM: its bytes follow the cartridge record.
TEST_F(SaveState, ImageLayout) {
    boot_image(cyc_test::register_loop_image(159, 32 * 1024, 0, true));
    cyc_test::run_frames(2);
    const bytes image = save_now();
    ASSERT_GE(image.size(), 32u);
    // The header starts with eight letters and the version, 1, as four bytes with the lowest
    // first. The string literal holds zero bytes, hence memcmp with a length of 12 and no string
    // comparison.
    EXPECT_EQ(0, std::memcmp(image.data(), "CYCSTATE\x01\0\0\0", 12));
    // The hash is stored lowest byte first. The top byte is widened to uint32_t before the shift,
    // because a value such as 0x80 shifted by 24 does not fit in an int.
    EXPECT_EQ(cyc_prg_hash(), image[12] | image[13] << 8 | image[14] << 16 | uint32_t(image[15]) << 24);
    EXPECT_EQ(2, image[28]) << "the frame counter after two frames";
    std::string tags;
    for (const cyc_test::state_section& s : cyc_test::state_sections(image)) tags += s.tag + "|";
    // Tags are four characters, padded with spaces. This cartridge has no VRC7 core, and neither a
    // host nor a provider is registered, so OPLL, HOST and MOD do not appear.
    EXPECT_EQ("CPU |HW  |CART|CHRR|PPU |PICI|PICL|PICB|APU |TRAC|END |", tags);
    EXPECT_EQ(sizeof(cyc_cart_t), cyc_test::state_find(image, "CART").length);
    EXPECT_EQ(8192u, cyc_test::state_find(image, "CHRR").length);
    const cyc_test::state_section cart = cyc_test::state_find(image, "CART");
    // The cartridge record is stored as the struct lies in memory, but its pointers must be zero
    // in the image: an address means nothing to another process, and it would make equal states
    // give different images.
    for (size_t field : {offsetof(cyc_cart_t, prg_rom), offsetof(cyc_cart_t, chr)})
        for (size_t i = 0; i < sizeof(uint8_t*); i++) EXPECT_EQ(0, image[cart.data + field + i]);
    // END carries no data, and nothing may follow it.
    EXPECT_EQ(cyc_test::state_find(image, "END ").data, image.size());
}

// A section the format does not know is passed over, and of two sections
// with one tag the first counts.
TEST_F(SaveState, UnknownAndRepeatedSectionsAreIgnored) {
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    cyc_test::run_frames(4);
    const uint64_t saved = cyc_test::machine_fingerprint();
    const bytes image = save_now();
    bytes extra = cyc_test::state_with_section(image, "ZZZZ", bytes(7, 1));
    // The second CPU record has the right size, so its length gives no reason to pass it over. If
    // it counted, the registers would be all 0xFF and the fingerprint below would differ.
    extra = cyc_test::state_with_section(extra, "CPU ", bytes(sizeof(cyc_cpu_t), 0xFF));
    cyc_test::run_frames(2);
    std::string message;
    ASSERT_TRUE(load(extra, &message)) << message;
    EXPECT_EQ(saved, cyc_test::machine_fingerprint());
}

TEST_F(SaveState, EventsTellSavesLoadsAndRefusals) {
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    cyc_test::run_frames(3);
    const bytes image = save_now();
    ASSERT_TRUE(load(image));
    EXPECT_FALSE(load(bytes(image.begin(), image.end() - 1)));
    std::vector<cyc_event> e = cyc_test::ring_records(CYC_EV_STATE);
    ASSERT_EQ(3u, e.size());
    // Field a tells what happened: 0 for a save, with the image size in c; 1 for a load, with the
    // frame count in b, here 3; 2 for a refusal, with 0 in c.
    EXPECT_EQ(0, e[0].a);
    EXPECT_EQ(image.size(), e[0].c);
    EXPECT_EQ(1, e[1].a);
    EXPECT_EQ(3u, e[1].b);
    EXPECT_EQ(2, e[2].a);
    EXPECT_EQ(0u, e[2].c);
}

// ---- The host section ----

bytes host_bytes = {1, 2, 3, 4, 5};
bool host_refuses;
// Counts the loads that were applied, not the checks, so a test can tell the two apart.
int host_applied;
size_t host_size_drift;  // added to the size on the second call of a save

// Called without a buffer, or with one that is too small, it copies nothing and returns the size
// it needs: 5 for the bytes above. Only a call that fills the buffer adds the drift, so with a
// drift of 1 the answers are 5 and then 6.
size_t host_save(uint8_t* buffer, size_t capacity) {
    size_t size = host_bytes.size();
    if (!buffer || capacity < size) return size;
    std::memcpy(buffer, host_bytes.data(), size);
    return size + host_size_drift;
}

// With apply false this only answers whether the section would be taken. The lengths are compared
// before memcmp, which would otherwise read past host_bytes for a longer section.
bool host_load(const uint8_t* data, size_t length, bool apply) {
    if (host_refuses || length != host_bytes.size() || std::memcmp(data, host_bytes.data(), length) != 0)
        return false;
    host_applied += apply;
    return true;
}

const cyc_state_host_section host_pair = {host_save, host_load};

TEST_F(SaveState, HostSectionTravelsAndIsCheckedFirst) {
    // The three variables are shared with other tests and keep their last values, so they are set
    // here and the test does not depend on the order of the tests.
    host_refuses = false;
    host_applied = 0;
    host_size_drift = 0;
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    cyc_state_set_host_section(&host_pair);
    cyc_test::run_frames(2);
    const bytes image = save_now();
    EXPECT_EQ(host_bytes.size(), cyc_test::state_find(image, "HOST").length);
    ASSERT_TRUE(load(image));
    EXPECT_EQ(1, host_applied);

    host_refuses = true;
    const uint64_t before = cyc_test::machine_fingerprint();
    std::string message;
    EXPECT_FALSE(load(image, &message));
    EXPECT_EQ("save state's host section does not match this host", message);
    EXPECT_EQ(before, cyc_test::machine_fingerprint());
    EXPECT_EQ(1, host_applied) << "a refusal applies nothing";

    cyc_state_set_host_section(nullptr);
    EXPECT_FALSE(load(image, &message)) << "a host section with no host to take it";
    EXPECT_EQ("save state's host section does not match this host", message);
}

TEST_F(SaveState, HostWhoseSizeChangesFailsTheSave) {
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    host_size_drift = 1;
    cyc_state_set_host_section(&host_pair);
    // The buffer holds a marker byte, so the check below can tell an untouched buffer from one
    // that was cleared or partly filled.
    bytes image = {9};
    char message[256] = "";
    EXPECT_FALSE(cyc_state_save_buffer(&image, message, sizeof message));
    EXPECT_STREQ("host section failed", message);
    EXPECT_EQ(bytes{9}, image) << "no image is handed out";
    host_size_drift = 0;
}

// ---- Mod state providers ----

size_t saved_calls;
bytes mod_loaded;
bool mod_takes = true;

// Returns 10, the nine letters and the terminating zero, whether or not it copied them. The
// terminator travels along, so the loaded bytes can be read back as a C string.
size_t small_save(uint8_t* buffer, size_t capacity) {
    saved_calls++;
    const char text[] = "mod bytes";
    if (capacity >= sizeof text) std::memcpy(buffer, text, sizeof text);
    return sizeof text;
}
// Asks for one byte more than it is offered, so it does not fit whatever the capacity is.
size_t big_save(uint8_t*, size_t capacity) { return capacity + 1; }
// Keeps the bytes before it answers, so mod_loaded shows that the loader was called even when
// mod_takes makes it refuse.
bool keep_load(const uint8_t* data, size_t length) {
    mod_loaded.assign(data, data + length);
    return mod_takes;
}
bool refuse_check(const uint8_t*, size_t) { return false; }
bool empty_check(const uint8_t* data, size_t length) { return data == nullptr && length == 0; }

TEST_F(SaveState, ProviderRegistryRules) {
    // 64 letters are one too many: a name has a field of 64 bytes in the image, and its terminator
    // needs one of them. The same name cut to 63 letters is accepted below and takes place 0.
    const std::string long_name(64, 'n');
    EXPECT_FALSE(cyc_mod_state_register(nullptr, small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_register("", small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_register(long_name.c_str(), small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_register("a", nullptr, keep_load));
    EXPECT_FALSE(cyc_mod_state_register("a", small_save, nullptr));
    EXPECT_TRUE(cyc_mod_state_register(long_name.substr(1).c_str(), small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_set_check("a", refuse_check)) << "not registered";
    EXPECT_TRUE(cyc_mod_state_register("a", small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_set_check("a", nullptr));
    EXPECT_TRUE(cyc_mod_state_set_check("a", refuse_check));
    // Registering "a" again replaces its saver and loader at place 1. The count stays 2, and the
    // check set before remains.
    EXPECT_TRUE(cyc_mod_state_register("a", big_save, keep_load));
    EXPECT_EQ(2, cyc_mod_state_count()) << "a name registered again keeps its place";
    EXPECT_EQ(big_save, cyc_mod_state_saver(1));
    EXPECT_EQ(refuse_check, cyc_mod_state_checker(1)) << "and its check";
    EXPECT_EQ(keep_load, cyc_mod_state_loader("a"));
    EXPECT_EQ(nullptr, cyc_mod_state_loader("b"));
    EXPECT_EQ(nullptr, cyc_mod_state_name(2));
    EXPECT_EQ(nullptr, cyc_mod_state_name(-1));
    // Places 0 and 1 are taken, so this fills the registry to its last place. After that a new
    // name is refused, while a known one needs no new place.
    for (int i = 2; i < CYC_MOD_STATE_MAX; i++)
        EXPECT_TRUE(cyc_mod_state_register(("p" + std::to_string(i)).c_str(), small_save, keep_load));
    EXPECT_FALSE(cyc_mod_state_register("one too many", small_save, keep_load));
    EXPECT_TRUE(cyc_mod_state_register("a", small_save, keep_load)) << "a known name still may";
}

TEST_F(SaveState, ProvidersSaveLoadAndRefuse) {
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    ASSERT_TRUE(cyc_mod_state_register("mod.one", small_save, keep_load));
    ASSERT_TRUE(cyc_mod_state_register("mod.two", small_save, keep_load));
    ASSERT_TRUE(cyc_mod_state_set_check("mod.two", empty_check));
    cyc_test::run_frames(2);
    bytes image = save_now();
    const cyc_test::state_section mod = cyc_test::state_find(image, "MOD ");
    // A provider's section is the 64-byte name field followed by the 10 bytes of small_save.
    ASSERT_EQ(64u + 10, mod.length);
    EXPECT_STREQ("mod.one", reinterpret_cast<const char*>(&image[mod.data]));

    mod_loaded.clear();
    std::string message;
    // mod.one has no check and would take its data, yet its loader must not run: the checks of all
    // providers come before the first loader, so a refusal changes nothing.
    EXPECT_FALSE(load(image, &message)) << "mod.two's check wants no data";
    EXPECT_EQ("mod state 'mod.two' is incompatible; nothing loaded", message);
    EXPECT_TRUE(mod_loaded.empty());

    ASSERT_TRUE(cyc_mod_state_set_check("mod.two", [](const uint8_t*, size_t n) { return n == 10; }));
    mod_takes = false;
    ::testing::internal::CaptureStderr();
    // A loader that refuses after the checks have passed comes too late to stop the load. The load
    // still succeeds, and each such provider gets a line on stderr, in the order of registration.
    EXPECT_TRUE(load(image, &message)) << message;
    EXPECT_EQ("[cyc state] mod 'mod.one' did not take its state\n[cyc state] mod 'mod.two' did not take its state\n",
              ::testing::internal::GetCapturedStderr());
    mod_takes = true;
    EXPECT_EQ("mod bytes", std::string(reinterpret_cast<const char*>(mod_loaded.data())));

    // One provider that does not fit fails the whole save, although the two before it would fit.
    ASSERT_TRUE(cyc_mod_state_register("mod.big", big_save, keep_load));
    char text[256] = "";
    EXPECT_FALSE(cyc_state_save_buffer(&image, text, sizeof text));
    EXPECT_STREQ("mod state 'mod.big' does not fit; nothing saved", text);
}

// ---- Files ----

TEST_F(SaveState, FilesGoThroughTheWriteRule) {
    ASSERT_TRUE(cyc_test::start_program("ppu_scene"));
    cyc_test::run_frames(2);
    // The process id keeps test processes that run side by side out of each other's folder, which
    // matters because the files in it are counted.
    const std::string dir = ::testing::TempDir() + "cyc_state_files_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/a.state";
    char message[256] = "";
    ASSERT_TRUE(cyc_state_save_file(path.c_str(), message, sizeof message)) << message;
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir), {})) << "no temporary left";
    // The save does not create a missing parent folder; it fails with the general write message.
    EXPECT_FALSE(cyc_state_save_file((dir + "/missing/a.state").c_str(), message, sizeof message));
    EXPECT_STREQ("cannot write the save state file", message);
    ASSERT_TRUE(cyc_state_load_file(path.c_str(), message, sizeof message)) << message;
    EXPECT_FALSE(cyc_state_load_file((dir + "/none.state").c_str(), message, sizeof message));
    EXPECT_STREQ("no save state there", message);
    std::filesystem::remove_all(dir);
}

}  // namespace
