// The disk overlay: side labels, the heading and detail lines of each state
// of the controller, the font, and the panel's geometry, tint, rules and
// clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cyc/disk/overlay.h"

namespace {

constexpr uint32_t GREY = 0xFF808080;
constexpr uint32_t RULE = 0xFFFFD25A;
constexpr uint32_t TEXT = 0xFFE6E6E6;

TEST(Overlay, LabelsSides) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "DISK 1 SIDE A"}, {1, "DISK 1 SIDE B"}, {2, "DISK 2 SIDE A"}, {7, "DISK 4 SIDE B"}, {-1, "NO DISK"}};
    for (const auto& [side, text] : cases) {
        char label[24];
        cyc_disk_side_label(label, sizeof label, side);
        EXPECT_STREQ(text, label);
    }
}

cyc_disk_overlay_status status_of(int32_t current, int32_t target, int32_t next, uint32_t count, bool waiting = false,
                                  const char* save = nullptr) {
    cyc_disk_overlay_status s{};
    s.current = current;
    s.target = target;
    s.next = next;
    s.count = count;
    s.target_set = target >= 0;
    s.waiting = waiting;
    s.save_text = save;
    return s;
}

TEST(Overlay, SaysWhereTheDriveStandsAndWhatTheNextPressDoes) {
    const struct {
        cyc_disk_overlay_status status;
        const char* key;
        const char* heading;
        const char* detail;
    } cases[] = {
        {status_of(0, -1, 1, 4, false, "UNSAVED"), "DISK", "DISK 1 SIDE A",
         "MOTOR OFF\nSAVE: UNSAVED\nDISK AGAIN: DISK 1 SIDE B"},
        {status_of(-1, -1, 0, 3), "", "DRIVE EMPTY", "NO DISK IN THE DRIVE\nDISK AGAIN: DISK 1 SIDE A"},
        {status_of(0, 1, 0, 2, true), "D", "DISK 1 SIDE A",
         "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO DISK 1 SIDE B\nD AGAIN: DISK 1 SIDE A"},
        {status_of(-1, 3, 0, 4), nullptr, "SWAPPING TO DISK 2 SIDE B", "DRIVE EMPTY\nDISK AGAIN: DISK 1 SIDE A"},
        {status_of(0, -1, 0, 1), "DISK", "DISK 1 SIDE A", "MOTOR OFF\nDISK AGAIN: REINSERT DISK 1 SIDE A"},
    };
    for (const auto& c : cases) {
        char heading[64], detail[256];
        cyc_disk_overlay_text(c.status, c.key, heading, sizeof heading, detail, sizeof detail);
        EXPECT_STREQ(c.heading, heading);
        EXPECT_STREQ(c.detail, detail);
    }
    char small[8], tiny[12];
    cyc_disk_overlay_text(status_of(-1, 3, 0, 4), "DISK", small, sizeof small, tiny, sizeof tiny);
    EXPECT_STREQ("SWAPPIN", small);
    EXPECT_STREQ("DRIVE EMPTY", tiny);  // nothing appended to a full detail
}

TEST(Overlay, FontHasItsCharacters) {
    const uint8_t a[5] = {2, 5, 7, 5, 5}, slash[5] = {1, 1, 2, 4, 4};
    ASSERT_NE(nullptr, cyc_disk_overlay_glyph('a'));
    EXPECT_EQ(0, std::memcmp(a, cyc_disk_overlay_glyph('a'), 5));
    EXPECT_EQ(0, std::memcmp(slash, cyc_disk_overlay_glyph('/'), 5));
    for (char c : {' ', '[', '_', '\0', '\x80'}) EXPECT_EQ(nullptr, cyc_disk_overlay_glyph(c));
}

struct picture {
    int width, height;
    std::vector<uint32_t> pixels;
    picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), GREY) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Lower case draws as upper case; a character outside the font leaves its
// 4-pixel gap.
TEST(Overlay, DrawsTextWithTheFont) {
    picture p(32, 8), q(32, 8);
    EXPECT_EQ(13, cyc_disk_overlay_draw_text(p.pixels.data(), 32, 8, 1, 1, 1, 0x123456, "a_b"));
    EXPECT_EQ(13, cyc_disk_overlay_draw_text(q.pixels.data(), 32, 8, 1, 1, 1, 0x123456, "A B"));
    EXPECT_EQ(p.pixels, q.pixels);
    EXPECT_EQ(0xFF123456u, p.at(2, 1));  // A's top row: 2 = the middle column
    EXPECT_EQ(GREY, p.at(1, 1));
    for (int x = 5; x < 9; x++)
        for (int y = 0; y < 8; y++) EXPECT_EQ(GREY, p.at(x, y));
    picture big(16, 16);
    EXPECT_EQ(8, cyc_disk_overlay_draw_text(big.pixels.data(), 16, 16, 0, 0, 2, 0xFFFFFF, "1"));
    EXPECT_EQ(0xFFFFFFFFu, big.at(2, 0));  // 1's top row (2): the middle column, 2 pixels wide
    EXPECT_EQ(0xFFFFFFFFu, big.at(3, 1));
    EXPECT_EQ(GREY, big.at(4, 0));
}

// A 256 x 240 picture: the panel spans the longest line plus its margins,
// centred; its body is tinted between the two rules.
TEST(Overlay, DrawsThePanel) {
    picture p(256, 240);
    cyc_disk_overlay_draw(p.pixels.data(), 256, 240, "HEAD", "LINE ONE\n\nX\n");
    // 4 lines (the empty one stays, the last empty piece does not): rows 6
    // to 42; the longest line has 8 characters: 39 columns from 108.
    const uint32_t tint = 0xFF23232A;  // grey 0x80 at 27/255 over (24, 24, 32)
    EXPECT_EQ(RULE, p.at(108, 6));
    EXPECT_EQ(RULE, p.at(146, 42));
    EXPECT_EQ(GREY, p.at(107, 6));
    EXPECT_EQ(GREY, p.at(147, 6));
    EXPECT_EQ(GREY, p.at(108, 43));
    EXPECT_EQ(tint, p.at(108, 7));
    EXPECT_EQ(RULE, p.at(112, 10));  // H: the heading's colour
    EXPECT_EQ(TEXT, p.at(112, 18));  // L
    EXPECT_EQ(tint, p.at(112, 26));  // the empty line
    EXPECT_EQ(TEXT, p.at(112, 34));  // X
    picture none(16, 16);
    cyc_disk_overlay_draw(none.pixels.data(), 16, 16, "", "");
    EXPECT_EQ(std::vector<uint32_t>(256, GREY), none.pixels);
}

// Too low for the whole panel: the body runs to the last row and only the
// top rule is drawn. Too narrow for the line: the panel is the width less
// 4, and the text is clipped at the edge.
TEST(Overlay, ClipsThePanelToThePicture) {
    picture low(64, 20);
    cyc_disk_overlay_draw(low.pixels.data(), 64, 20, "HEAD", "ONE\nTWO");
    EXPECT_EQ(RULE, low.at(20, 6));
    EXPECT_NE(RULE, low.at(20, 19));
    EXPECT_NE(GREY, low.at(20, 19));
    picture narrow(40, 40);
    cyc_disk_overlay_draw(narrow.pixels.data(), 40, 40, "ABCDEFGHIJKLMNOPQRST", nullptr);
    EXPECT_EQ(GREY, narrow.at(1, 6));
    EXPECT_EQ(RULE, narrow.at(2, 6));
    EXPECT_EQ(RULE, narrow.at(37, 6));
    EXPECT_EQ(GREY, narrow.at(38, 6));
    EXPECT_EQ(RULE, narrow.at(39, 10));  // the text runs to the picture's edge: I's top row
}

}  // namespace
