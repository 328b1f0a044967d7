// The quick save slot's file name and the line each attempt prints.
#include "host/quick_slot.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "host/window.h"

namespace {

// Checks how host_state_slot_name turns an image path into a save file name, and what
// host_state_toast prints and leaves in the global host_toast. Both kinds of slash end a folder,
// only the last extension goes, a leading dot is no extension, and an empty name becomes "game".
TEST(QuickSlot, NameIsTheImageFileNameWithoutItsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/roms/Ombrelant (USA).nes", "Ombrelant (USA).state"},
        {"C:\\roms\\game.v1.nes", "game.v1.state"},
        {"mixed/dir\\x.fds", "x.state"},
        {"plain", "plain.state"},
        {"roms/", "game.state"},
        {"", "game.state"},
        {"roms/.hidden", ".hidden.state"},
        {"dotted.dir/image", "image.state"},
    };
    for (const auto& [rom, slot] : cases) EXPECT_EQ(slot, host_state_slot_name(rom)) << rom;
}

TEST(QuickSlot, ToastLinesAndHowLongTheToastLasts) {
    host_frame_counter = 42;
    testing::internal::CaptureStdout();
    // The clock is read before and after the call, so the expiry is bounded from both sides
    // without needing an exact time.
    uint64_t before = SDL_GetTicks64();
    host_state_toast("STATE SAVED", nullptr);
    EXPECT_GE(host_toast.expires_ms, before + HOST_TOAST_MS);
    EXPECT_LE(host_toast.expires_ms, SDL_GetTicks64() + HOST_TOAST_MS);
    host_state_toast("STATE NOT LOADED", "no such file");
    // An empty detail prints like a null one, with no colon after the title.
    host_state_toast("STATE NOT SAVED", "");
    EXPECT_EQ("[cyc state] f=42 STATE SAVED\n[cyc state] f=42 STATE NOT LOADED: no such file\n"
              "[cyc state] f=42 STATE NOT SAVED\n",
              testing::internal::GetCapturedStdout());
    EXPECT_STREQ("STATE NOT SAVED", host_toast.title);
    EXPECT_STREQ("", host_toast.detail);
    // These globals outlive the test, so they are put back for the tests that follow.
    host_frame_counter = 0;
    host_toast = {};
}

}  // namespace
