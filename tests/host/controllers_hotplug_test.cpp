// Controllers coming and going while the host's controller set is live,
// with SDL's virtual joysticks under its dummy video driver: each event
// rescans the set as the window loop does, the players take their recorded
// controller by GUID, else the first free one, and the buttons pressed on
// each device reach the right player through the bindings. Also the host's
// own scripted virtual controller read back through the same set.
#include "host/controllers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/settings.h"
#include "host/window.h"

namespace {

// The two test devices; their names make their GUIDs differ.
const char* const pad_names[] = {"Hotplug pad A", "Hotplug pad B"};
constexpr int PAD_A = 0, PAD_B = 1;
// What each device presses in the checks, and the console bit it stands for.
constexpr SDL_GameControllerButton pad_press[] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START};
constexpr uint8_t pad_bit[] = {0x80, 0x10};

std::string guid_text(SDL_JoystickGUID guid) {
    char text[HOST_GUID_TEXT];
    SDL_JoystickGetGUIDString(guid, text, int(sizeof text));
    return text;
}

class ControllerHotplug : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a joystick is attached to this machine";
        // Each device's GUID, as a player would have chosen it in an earlier run.
        for (int pad : {PAD_A, PAD_B}) {
            int index = attach(pad);
            guid[pad] = guid_text(SDL_JoystickGetDeviceGUID(index));
            SDL_JoystickDetachVirtual(index);
        }
        drain();
        ASSERT_NE(guid[PAD_A], guid[PAD_B]);
        host_frame_counter = 0;
        host_virtual_pad_script = {};
        host_open_controllers();
    }
    void TearDown() override {
        host_close_controllers();
        SDL_Quit();
        unsetenv("SDL_VIDEODRIVER");
    }

    static int attach(int pad) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = HOST_PAD_AXES;
        desc.nbuttons = HOST_PAD_BUTTONS;
        desc.name = pad_names[pad];
        return SDL_JoystickAttachVirtualEx(&desc);
    }
    // SDL's device index of the device, -1 when it is not attached.
    int device_index(int pad) const {
        for (int index = 0; index < SDL_NumJoysticks(); index++)
            if (guid_text(SDL_JoystickGetDeviceGUID(index)) == guid[pad]) return index;
        return -1;
    }
    // The device's joystick as the host's controller holds it open.
    SDL_Joystick* joystick(int pad) const {
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device_index(pad)));
    }
    static void drain() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    // The window loop's event handling: a rescan on each controller added
    // or removed. The number of rescans.
    static int poll() {
        int rescans = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED) {
                host_open_controllers();
                rescans++;
            }
        }
        return rescans;
    }
    // One frame's input from the live set through the settings' bindings.
    static host_input_frame read_input() {
        static const uint8_t keys[SDL_NUM_SCANCODES] = {};
        host_input_snapshot snapshot{};
        snapshot.keys = keys;
        snapshot.key_count = SDL_NUM_SCANCODES;
        host_controllers_snapshot(&snapshot);
        host_input_frame frame;
        host_input_map(host_settings.bindings, snapshot, &frame);
        return frame;
    }
    static void settings(const std::string& input) {
        host_settings_defaults(&host_settings);
        host_settings_parse(&host_settings, "[Input]\n" + input, "config.ini", nullptr, nullptr);
    }

    std::string guid[2];
};

// Player 1's settings record pad B; player 2 takes any controller. Each
// step changes one device and names the set SDL lists afterwards (by
// device) and the slot each player gets in it.
struct hotplug_step {
    const char* what;
    bool attach;
    int pad;
    const char* order;  // the devices in the set's slots, "A", "BA" ...
    int player_slot[HOST_PLAYERS];
};

const hotplug_step hotplug_steps[] = {
    {"A attached: player 1 takes the first free slot without its own", true, PAD_A, "A", {0, -1}},
    {"B attached: player 1 moves to its recorded B, player 2 takes A", true, PAD_B, "AB", {1, 0}},
    {"B detached: its slot is gone, player 1 falls back to A", false, PAD_B, "A", {0, -1}},
    {"B attached again: player 1 is back on B", true, PAD_B, "AB", {1, 0}},
    {"A detached: player 2's slot is freed, player 1 follows B", false, PAD_A, "B", {0, -1}},
    {"A attached again: player 2 is back on A, after B now", true, PAD_A, "BA", {0, 1}},
};

TEST_F(ControllerHotplug, PlayersFollowDevicesAsTheyComeAndGo) {
    settings("Player1Source = 2\nPlayer1Device = " + guid[PAD_B] + "\nPlayer2Source = 2\n");
    EXPECT_EQ(0, host_controllers.count);
    host_input_frame idle = read_input();
    EXPECT_EQ(-1, idle.pad_of_player[0]);
    EXPECT_EQ(-1, idle.pad_of_player[1]);
    for (const hotplug_step& step : hotplug_steps) {
        SCOPED_TRACE(step.what);
        if (step.attach)
            ASSERT_GE(attach(step.pad), 0) << SDL_GetError();
        else
            ASSERT_EQ(0, SDL_JoystickDetachVirtual(device_index(step.pad))) << SDL_GetError();
        EXPECT_EQ(1, poll()) << "one controller event, one rescan";
        std::string order = step.order;
        ASSERT_EQ(int(order.size()), host_controllers.count);
        for (size_t slot = 0; slot < order.size(); slot++)
            EXPECT_EQ(guid[order[slot] - 'A'], host_controllers.guid[slot]) << "slot " << slot;

        host_input_frame frame = read_input();
        for (unsigned p = 0; p < HOST_PLAYERS; p++) EXPECT_EQ(step.player_slot[p], frame.pad_of_player[p]);

        // Each attached device presses its button; each player reads its own.
        for (char device : order)
            SDL_JoystickSetVirtualButton(joystick(device - 'A'), pad_press[device - 'A'], 1);
        EXPECT_EQ(0, poll());
        frame = read_input();
        uint8_t want[HOST_PLAYERS] = {};
        for (unsigned p = 0; p < HOST_PLAYERS; p++)
            if (int slot = step.player_slot[p]; slot >= 0) want[p] = pad_bit[order[size_t(slot)] - 'A'];
        EXPECT_EQ(want[0], frame.p1);
        EXPECT_EQ(want[1], frame.p2);
        for (char device : order)
            SDL_JoystickSetVirtualButton(joystick(device - 'A'), pad_press[device - 'A'], 0);
        poll();
        frame = read_input();
        EXPECT_EQ(0, frame.p1 | frame.p2) << "released";
    }
}

// The host's own virtual controller joins the live set at the next rescan
// and its script steps reach player 2 (the default gamepad player), here
// with its a on the left trigger. A step leaves the triggers it does not
// push released, not at the half travel a raw 0 reads as.
TEST_F(ControllerHotplug, ScriptedVirtualControllerDrivesPlayer2) {
    settings("Player2Deadzone = 30\n");
    host_settings.bindings.player[1][0].pad = HOST_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_TRIGGERLEFT + 1;
    std::string script = "0 start\n1 lefttrigger+\n2\n";
    ASSERT_TRUE(host_virtual_pad_parse("pad.txt", script.data(), script.size()));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(host_attach_virtual_pad());
    EXPECT_EQ(1, poll());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, host_controllers.count);

    const uint8_t want[] = {0x10, 0x80, 0};
    const int16_t left_trigger[] = {0, 32767, 0};
    for (uint32_t f = 0; f < 3; f++) {
        SCOPED_TRACE(f);
        host_frame_counter = f;
        testing::internal::CaptureStdout();
        host_virtual_pad_apply();
        testing::internal::GetCapturedStdout();
        poll();
        host_input_snapshot snapshot{};
        host_controllers_snapshot(&snapshot);
        EXPECT_EQ(left_trigger[f], snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
        EXPECT_EQ(0, snapshot.pad_axes[0][SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
        host_input_frame frame = read_input();
        EXPECT_EQ(0, frame.p1);
        EXPECT_EQ(want[f], frame.p2);
    }
}

}  // namespace
