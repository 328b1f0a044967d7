// The window loop's rules that need no window: its title, the sound's
// volume and dropping, the pacing's waits and lags, and the options the
// runner hands over.
#include "host/window.h"

#include <gtest/gtest.h>

#include "host/audio_queue.h"
#include "host/host.h"
#include "host/pacing.h"

namespace {

TEST(WindowTitle, PathGivesItsFileNameWithoutExtension) {
    // Both kinds of separator count on any platform. Only a name taken from a path loses its last
    // extension, so "game.v1.nes" gives "game.v1", while a leading dot, as in ".hidden", starts
    // the name and not an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Ombrelant", "Ombrelant"},
        {"v1.2 final.nes", "v1.2 final.nes"},  // no separator: used whole
        {"build/programs/ppu_scene.nes", "ppu_scene"},
        {"C:\\roms\\game.v1.nes", "game.v1"},
        {"roms/.hidden", ".hidden"},
        {"roms/", ""},
    };
    for (const auto& [title, want] : cases) EXPECT_EQ(want, host_window_title(title)) << title;
    // A longer title is cut: 300 characters come back as 255.
    EXPECT_EQ(255u, host_window_title(std::string(300, 'x').c_str()).size());
}

TEST(WindowSound, VolumeScalesTowardZero) {
    // The block is scaled in place, so each call works on the previous result. At 50, 3 becomes 1
    // and -3 becomes -1, since the fraction is cut off and not rounded down.
    int16_t block[] = {1000, -1000, 3, -3, 32767, -32768};
    host_audio_scale(block, 6, 50);
    EXPECT_EQ((std::vector<int16_t>{500, -500, 1, -1, 16383, -16384}), std::vector<int16_t>(block, block + 6));
    host_audio_scale(block, 6, 100);
    EXPECT_EQ(500, block[0]) << "full volume leaves the block";
    host_audio_scale(block, 6, 0);
    EXPECT_EQ((std::vector<int16_t>(6, 0)), std::vector<int16_t>(block, block + 6)) << "silence, not a drop";
}

TEST(WindowSound, BlocksAreDroppedWithoutDeviceWhileFastWhenOffOrWhenATenthIsQueued) {
    host_audio_t device{1, 48000};
    // The queue is counted in bytes: 4800 samples of two bytes make 9600. The limit itself already
    // drops, so 9598 passes and 9600 does not.
    constexpr uint32_t tenth = 48000 / 10 * 2;
    EXPECT_FALSE(host_audio_drops(device, false, 1, tenth - 2));
    EXPECT_TRUE(host_audio_drops(device, false, 1, tenth));
    EXPECT_TRUE(host_audio_drops(device, true, 1, 0));
    EXPECT_TRUE(host_audio_drops(device, false, 0, 0));
    EXPECT_TRUE(host_audio_drops(host_audio_t{0, 48000}, false, 1, 0));
    // The limit follows the device's rate: at 44100 it is 8820 bytes, which would still pass at
    // 48000.
    EXPECT_TRUE(host_audio_drops(host_audio_t{1, 44100}, false, 1, 44100 / 10 * 2));
}

// A counter of 1000 ticks a second: 16 ticks a frame, 250 a quarter second.
class WindowPacing : public ::testing::Test {
protected:
    void SetUp() override { host_pacing_start(&p, 5000, 1000); }
    host_pacing_t p{};
};

TEST_F(WindowPacing, OnTimePassesWaitForTheNextPeriod) {
    EXPECT_EQ(16u, p.period);
    EXPECT_EQ(250u, p.quarter);
    EXPECT_EQ(5016u, host_pacing_next(&p, 5010, false));
    // The target moves on from 5016 to 5032, one period from the last target and not from the
    // current time.
    EXPECT_EQ(5032u, host_pacing_next(&p, 5030, false));
}

TEST_F(WindowPacing, SmallLagIsCaughtUpWithoutWaiting) {
    EXPECT_EQ(5100u, host_pacing_next(&p, 5100, false)) << "100 ticks late: no wait";
    EXPECT_EQ(5016u, p.target) << "the lag stays";
    EXPECT_EQ(5101u, host_pacing_next(&p, 5101, false));
    uint64_t waited = 0;
    // Each pass moves the target 16 ticks while the clock moves 2, so the lag shrinks by 14 a
    // pass. The first wait comes at 5110, until 5112, which is seven periods after 5000.
    for (uint64_t now = 5102; !waited; now += 2) {
        uint64_t until = host_pacing_next(&p, now, false);
        if (until > now) waited = until;
    }
    EXPECT_EQ(0u, (waited - 5000) % 16) << "back on the original beat";
}

TEST_F(WindowPacing, LagBeyondAQuarterSecondIsDropped) {
    // The target would be 5016, 284 ticks behind and over the quarter of 250, so it is set to the
    // current time.
    EXPECT_EQ(5300u, host_pacing_next(&p, 5300, false));
    EXPECT_EQ(5300u, p.target);
    EXPECT_EQ(5316u, host_pacing_next(&p, 5301, false));
}

TEST_F(WindowPacing, FastPassesNeverWaitAndLeaveNoLag) {
    EXPECT_EQ(5001u, host_pacing_next(&p, 5001, true));
    EXPECT_EQ(5400u, host_pacing_next(&p, 5400, true));
    EXPECT_EQ(5416u, host_pacing_next(&p, 5401, false)) << "pacing starts again from the release";
}

TEST(WindowOptions, RunnerHandsOverTheWindowOptions) {
    // The options are global to the process, so they are put back at the end for the tests that
    // follow.
    host_options_t kept = host_options;
    host_options = {};
    host_option("--exit-after", "120");
    host_option("--tcp", "-1");
    host_option("--config", "my config.ini");
    host_option("--virtual-pad", "pad.txt");
    host_option("--hidden", "");
    host_option("--headless", "");
    // A null path must end up as an empty string.
    host_set_present_out(nullptr, 3);
    host_set_rom_path("roms/x.nes");
    EXPECT_EQ(120, host_options.exit_after);
    EXPECT_EQ(-1, host_options.tcp_port);
    EXPECT_EQ("my config.ini", host_options.config_path);
    EXPECT_EQ("pad.txt", host_options.virtual_pad);
    EXPECT_EQ(1, host_options.hidden);
    EXPECT_EQ("", host_options.present_out);
    EXPECT_EQ(3, host_options.present_every);
    EXPECT_EQ("roms/x.nes", host_options.rom_path);
    host_options = kept;
}

}  // namespace
