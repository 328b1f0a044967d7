// Presentation: the width of each view mode, the "video" events, deferred
// changes, and the pillarboxed or composed picture with its cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "cyc/diag/ring.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/present.h"
#include "../support/program_run.h"

namespace {

// Checks how the view mode and drawable size decide the picture's width, and what
// cyc_present_picture returns for that width: the PPU's own picture, one with black sides, or one
// filled by a compositor. Each test first runs mod_scene for twelve frames so that there is a
// picture to show. Mode, drawable, compositor and reach are globals that TearDown puts back. The
// counters are not reset, so tests compare them with a reading taken earlier in the same test.
constexpr uint32_t BLACK = 0xFF000000u;

class Present : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cyc_test::start_program("mod_scene"));
        cyc_test::run_frames(12);
    }
    void TearDown() override {
        cyc_view_set_drawable(0, 0);
        cyc_view_set_mode(CYC_VIEW_STOCK);
        // The compositor test registers the address of a local variable; if it ends early on a
        // failed assertion, that pointer must not outlive it.
        cyc_present_set_compositor(nullptr, nullptr);
        cyc_present_set_reach(-1, -1);
    }
};

TEST_F(Present, EachModeHasItsWidth) {
    struct row {
        int mode, drawable_w, drawable_h, width;
    };
    // The fit widths agree with 240 times the drawable's aspect ratio, taken to the nearest even
    // number and kept within 256 to 854: 2560x1080 gives 568.9 and so 568, 1000x1000 gives 240 and
    // so 256.
    const row rows[] = {
        {CYC_VIEW_16_9, 0, 0, 426},     {CYC_VIEW_21_9, 0, 0, 560},     {CYC_VIEW_32_9, 0, 0, 854},
        {CYC_VIEW_STOCK, 0, 0, 256},    {CYC_VIEW_FIT, 1920, 1080, 426}, {CYC_VIEW_FIT, 3840, 1080, 854},
        {CYC_VIEW_FIT, 1000, 1000, 256}, {CYC_VIEW_FIT, 0, 0, 256},       {CYC_VIEW_FIT, 800, 600, 320},
        {CYC_VIEW_FIT, 9000, 1000, 854}, {CYC_VIEW_FIT, 2560, 1080, 568},
    };
    for (const row& r : rows) {
        // Going through stock keeps one row's mode from carrying over into the next.
        cyc_view_set_mode(CYC_VIEW_STOCK);
        cyc_view_set_drawable(r.drawable_w, r.drawable_h);
        cyc_view_set_mode(r.mode);
        EXPECT_EQ(r.mode, cyc_view_mode());
        EXPECT_EQ(r.width, cyc_view_width()) << r.mode << " " << r.drawable_w << "x" << r.drawable_h;
        // Half of the added width lies on each side: 426 leaves 170 extra columns, so the native
        // picture starts at 85.
        EXPECT_EQ((r.width - 256) / 2, cyc_view_native_x0());
    }
    cyc_view_set_mode(7);
    EXPECT_EQ(CYC_VIEW_FIT, cyc_view_mode()) << "no such mode: ignored";
    const char* names[] = {"stock", "16:9", "21:9", "32:9", "fit", "?"};
    for (int mode = 0; mode <= 5; mode++) EXPECT_STREQ(names[mode], cyc_view_mode_name(mode));
}

TEST_F(Present, FitFollowsTheDrawableAndDirectWidthsAreStock) {
    cyc_view_set_mode(CYC_VIEW_FIT);
    cyc_view_set_drawable(1920, 1080);
    EXPECT_EQ(426, cyc_view_width());
    cyc_view_set_drawable(3840, 1080);
    EXPECT_EQ(854, cyc_view_width());
    // Odd widths lose one column, and the rest are held between 256 and 864, a higher limit than
    // fit mode reaches.
    for (auto [given, width] : {std::pair{300, 300}, {301, 300}, {100, 256}, {257, 256}, {2000, 864}}) {
        cyc_view_set_width(given);
        EXPECT_EQ(width, cyc_view_width()) << given;
        EXPECT_EQ(CYC_VIEW_STOCK, cyc_view_mode());
    }
}

// One event per change of width: a = width, b = mode, c = the drawable
// width in fit mode.
TEST_F(Present, WidthChangesAreRecorded) {
    size_t earlier = cyc_test::ring_records(CYC_EV_VIDEO).size();
    cyc_view_set_mode(CYC_VIEW_21_9);
    // Neither the repeated mode nor a drawable change outside fit mode alters the width, so the
    // four calls leave two events.
    cyc_view_set_mode(CYC_VIEW_21_9);
    cyc_view_set_drawable(2560, 1080);
    cyc_view_set_mode(CYC_VIEW_FIT);
    std::vector<cyc_event> events = cyc_test::ring_records(CYC_EV_VIDEO);
    ASSERT_EQ(earlier + 2, events.size());
    EXPECT_EQ((std::vector<uint32_t>{560, 2, 0}),
              (std::vector<uint32_t>{events[earlier].a, events[earlier].b, events[earlier].c}));
    EXPECT_EQ((std::vector<uint32_t>{568, 4, 2560}),
              (std::vector<uint32_t>{events[earlier + 1].a, events[earlier + 1].b, events[earlier + 1].c}));
}

// Deferral cannot be switched off again, so it runs in a child.
TEST_F(Present, DeferredWidthWaitsForItsTurn) {
    EXPECT_EXIT(
        {
            cyc_view_defer_changes();
            cyc_view_set_mode(CYC_VIEW_16_9);
            bool waited = cyc_view_width() == 256;
            bool applied = cyc_view_apply_deferred() && cyc_view_width() == 426;
            bool once = !cyc_view_apply_deferred();
            cyc_view_set_mode(CYC_VIEW_32_9);
            cyc_view_set_mode(CYC_VIEW_16_9);
            bool back = !cyc_view_apply_deferred() && cyc_view_width() == 426;
            std::exit(waited && applied && once && back ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Present, WidePictureIsPillarboxedAndCached) {
    cyc_view_set_mode(CYC_VIEW_16_9);
    cyc_present_counters c0;
    cyc_present_stats(&c0);
    int w = 0, h = 0;
    const uint32_t* p = cyc_present_picture(&w, &h);
    ASSERT_EQ(426, w);
    ASSERT_EQ(240, h);
    const uint32_t* native = cyc_frame_argb();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 426; x++) {
            // The native picture fills columns 85 to 340: column 85 shows its column 0 and column
            // 340 its column 255.
            uint32_t want = x < 85 || x >= 341 ? BLACK : native[y * 256 + x - 85];
            ASSERT_EQ(want, p[y * 426 + x]) << x << "," << y;
        }
    cyc_present_picture(&w, &h);
    cyc_present_counters c1;
    cyc_present_stats(&c1);
    EXPECT_EQ(c0.pillarboxed + 1, c1.pillarboxed) << "the same frame is composed once";
    // The bump and the change of width each force one more composition, which with the first makes
    // three.
    cyc_present_bump();
    cyc_present_picture(&w, &h);
    cyc_view_set_mode(CYC_VIEW_21_9);
    cyc_present_picture(&w, &h);
    cyc_present_stats(&c1);
    EXPECT_EQ(c0.pillarboxed + 3, c1.pillarboxed) << "a new generation or width composes again";
    EXPECT_EQ(c0.composed, c1.composed);

    cyc_view_set_mode(CYC_VIEW_STOCK);
    // At stock width the very buffer of the PPU comes back, not a copy.
    EXPECT_EQ(native, cyc_present_picture(&w, &h));
    EXPECT_EQ(256, w);
    cyc_present_picture(&w, &h);
    cyc_present_stats(&c1);
    // Two calls on the same frame count once here too.
    EXPECT_EQ(c0.native + 1, c1.native);
}

int fill_compositor(uint32_t* pixels, int width, int height, int x0, const uint32_t*, void* user) {
    *static_cast<int*>(user) = x0;
    // Paints the whole buffer, even outside the reach, so that the test can see the excess being
    // blacked out again.
    std::fill(pixels, pixels + width * height, 0xFF112233u);
    return 1;
}

TEST_F(Present, CompositorFillsOnlyItsReach) {
    int x0 = -1;
    cyc_present_set_compositor(fill_compositor, &x0);
    EXPECT_TRUE(cyc_present_has_compositor());
    cyc_present_set_reach(20, 20);
    cyc_view_set_mode(CYC_VIEW_21_9);
    cyc_present_counters c0;
    cyc_present_stats(&c0);
    int w = 0, h = 0;
    const uint32_t* p = cyc_present_picture(&w, &h);
    EXPECT_EQ(152, x0);
    // The native picture covers columns 152 to 407, and a reach of 20 on both sides widens that to
    // 132 to 427.
    for (int y : {0, 239})
        for (int x = 0; x < 560; x++)
            ASSERT_EQ(x >= 132 && x <= 427 ? 0xFF112233u : BLACK, p[y * 560 + x]) << x << "," << y;
    // A reach of -1 lifts the limit on the left, so the fill now shows from column 0.
    cyc_present_set_reach(-1, 20);
    p = cyc_present_picture(&w, &h);
    EXPECT_EQ(0xFF112233u, p[0]) << "a reach change composes again";
    cyc_present_counters c1;
    cyc_present_stats(&c1);
    EXPECT_EQ(c0.composed + 2, c1.composed);
    EXPECT_EQ(c0.pillarboxed, c1.pillarboxed);

    // Returning 0 declines the frame. The new compositor takes effect without a bump, although the
    // frame and width are the same.
    cyc_present_set_compositor([](uint32_t*, int, int, int, const uint32_t*, void*) { return 0; }, nullptr);
    p = cyc_present_picture(&w, &h);
    EXPECT_EQ(BLACK, p[0]) << "a compositor that declines gets the pillarbox";
    // Column 152 of the wide picture is column 0 of the native one.
    EXPECT_EQ(cyc_frame_argb()[0], p[152]);
}

}  // namespace
