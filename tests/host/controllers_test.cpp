// The --virtual-pad script: what each line makes of the virtual
// controller, and the line that stops the reading.
#include "host/controllers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Feeds short script texts to host_virtual_pad_parse and checks the steps it leaves in the global
// host_virtual_pad_script. A script line is a frame number followed by input names; a step holds
// that frame, a mask with one bit per SDL button, and the axis values. Because the result lives in
// a global, the tests empty it before they parse. The table covers lines that make one step, the
// two tests after it skipped lines, an unknown name and an overlong line.
constexpr uint32_t bit(SDL_GameControllerButton b) { return 1u << b; }

struct script_case {
    const char* name;
    const char* line;
    int32_t frame;
    uint32_t buttons;
    // A named half axis goes to its end: leftx+ gives 32767, lefty- gives -32768. Axes the line
    // does not name stay 0.
    int16_t leftx, lefty, righttrigger;
};

class VirtualPadScript : public ::testing::TestWithParam<script_case> {
protected:
    void SetUp() override { host_virtual_pad_script = {}; }
};

TEST_P(VirtualPadScript, LineMakesOneStep) {
    const script_case& c = GetParam();
    std::string text = c.line;
    ASSERT_TRUE(host_virtual_pad_parse("pad.txt", text.data(), text.size()));
    ASSERT_EQ(1u, host_virtual_pad_script.steps.size());
    const host_virtual_pad_step& s = host_virtual_pad_script.steps[0];
    EXPECT_EQ(c.frame, s.frame);
    EXPECT_EQ(c.buttons, s.buttons);
    EXPECT_EQ(c.leftx, s.axes[SDL_CONTROLLER_AXIS_LEFTX]);
    EXPECT_EQ(c.lefty, s.axes[SDL_CONTROLLER_AXIS_LEFTY]);
    EXPECT_EQ(c.righttrigger, s.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    EXPECT_EQ(0, s.axes[SDL_CONTROLLER_AXIS_RIGHTX]);
}

const script_case script_cases[] = {
    {"buttons", "12 a start\n", 12, bit(SDL_CONTROLLER_BUTTON_A) | bit(SDL_CONTROLLER_BUTTON_START), 0, 0, 0},
    {"frame_alone_releases", "  30\r\n", 30, 0, 0, 0, 0},
    {"lone_dash_releases", "\t31 -\n", 31, 0, 0, 0, 0},
    {"dash_ends_the_inputs", "4 a - b turbo\n", 4, bit(SDL_CONTROLLER_BUTTON_A), 0, 0, 0},
    {"half_axes_and_chord", "7 leftx+ a+b lefty-\n", 7, bit(SDL_CONTROLLER_BUTTON_A) | bit(SDL_CONTROLLER_BUTTON_B),
     32767, -32768, 0},
    {"trigger_and_case", "8 RIGHTTRIGGER+ Guide", 8, bit(SDL_CONTROLLER_BUTTON_GUIDE), 0, 0, 32767},
    {"none_presses_nothing", "9 none\n", 9, 0, 0, 0, 0},
    {"frame_clamped", "99999999999 x\n", INT32_MAX, bit(SDL_CONTROLLER_BUTTON_X), 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, VirtualPadScript, ::testing::ValuesIn(script_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualPadScriptFile, SkipsWhatIsNoStepAndStopsAtAnUnknownInput) {
    host_virtual_pad_script = {};
    std::string text = "# comment\n\n   \n   # indented comment\nfive a\n2 b\n6 a turbo\n9 start\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_virtual_pad_parse("pad.txt", text.data(), text.size()));
    EXPECT_EQ("pad.txt: unknown controller input turbo\n", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, host_virtual_pad_script.steps.size()) << "the steps before it stay";
    EXPECT_EQ(2, host_virtual_pad_script.steps[0].frame);
}

// A line longer than the reader's 255 characters goes on as a line of its
// own, as with a line reader of that size.
TEST(VirtualPadScriptFile, LongLineIsReadInPieces) {
    host_virtual_pad_script = {};
    // "3 a" and 252 blanks fill exactly 255 characters, so the next piece begins at "17 b" and
    // reads as a step for frame 17.
    std::string text = "3 a" + std::string(252, ' ') + "17 b\n";
    ASSERT_TRUE(host_virtual_pad_parse("pad.txt", text.data(), text.size()));
    ASSERT_EQ(2u, host_virtual_pad_script.steps.size());
    EXPECT_EQ(17, host_virtual_pad_script.steps[1].frame);
    EXPECT_EQ(bit(SDL_CONTROLLER_BUTTON_B), host_virtual_pad_script.steps[1].buttons);
}

}  // namespace
