/*
 * Puts a disk status into words and draws text as a darkened panel over a picture.
 * cyc_disk_overlay_text fills a heading and a detail text in the caller's buffers.
 * cyc_disk_overlay_draw splits the detail into lines, darkens the panel's area, adds two rules and
 * draws each line through cyc_disk_overlay_draw_text, which looks characters up with
 * cyc_disk_overlay_glyph. Nothing is kept between calls, and the two halves meet only in the
 * strings the caller passes on.
 */
#include "overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char FONT_CHARS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";
constexpr uint8_t FONT[48][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}, {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5},
    {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7}, {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5},
    {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5}, {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2},
    {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5}, {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
    {0, 0, 7, 0, 0}, {0, 0, 0, 0, 2}, {0, 2, 0, 2, 0}, {1, 1, 2, 4, 4}, {1, 2, 2, 2, 1}, {4, 2, 2, 2, 4},
    {0, 7, 0, 7, 0}, {0, 2, 7, 2, 0}, {2, 2, 2, 0, 2}, {7, 1, 3, 0, 2}, {0, 0, 0, 2, 4}, {2, 2, 0, 0, 0},
};
static_assert(sizeof FONT_CHARS - 1 == 48, "one glyph per font character");

// Holds the longest label: side 2147483647 gives "DISK 1073741824 SIDE B", 22 characters and the
// terminator.
constexpr int LABEL_SIZE = 24;
constexpr size_t MAX_LINES = 8;
constexpr size_t LINE_CHARS = 95;
constexpr int TOP = 6;         // the top rule's row
constexpr int LINE_HEIGHT = 8;
constexpr int TEXT_INSET = 4;  // text starts this far right of the panel's edge

struct label {
    char text[LABEL_SIZE];
    explicit label(int32_t side) { cyc_disk_side_label(text, sizeof text, side); }
};

// Appends to a bounded text; `used` counts the characters written (or that
// would have been), as snprintf does.
template <typename... Args>
void append(char* out, size_t size, int* used, const char* format, Args... args) {
    if (*used < 0) *used = 0;
    // After a cut text *used can exceed size, for example 12 in a buffer of 10; without this
    // return the subtraction below would wrap to a huge size.
    if (size_t(*used) >= size) return;
    int n = std::snprintf(out + *used, size - size_t(*used), format, args...);
    if (n > 0) *used += n;
}

uint32_t opaque(uint32_t colour) { return 0xFF000000u | (colour & 0xFFFFFF); }

// 27/255 of the picture over 228/255 of the panel colour (R 24, G 24, B 32).
uint32_t darkened(uint32_t p) {
    // base is the panel's channel times 228 (24 * 228 = 5472, 32 * 228 = 7296), and multiplying by
    // 16449 and shifting by 22 divides by 255. A red of 255 gives 12357, which comes out as 48; a
    // red of 0 comes out as 21.
    auto channel = [](uint32_t v, uint32_t base) { return (((v & 0xFF) * 27 + base) * 16449) >> 22; };
    return 0xFF000000u | channel(p >> 16, 5472) << 16 | channel(p >> 8, 5472) << 8 | channel(p, 7296);
}

// The lines of a panel: the heading, then the detail split at each '\n'
// (no empty last piece), eight at most.
std::vector<std::string> panel_lines(const char* heading, const char* detail) {
    std::vector<std::string> lines;
    if (heading && *heading) lines.emplace_back(heading);
    std::string rest = detail ? detail : "";
    size_t at = 0;
    // A blank line in the middle is kept, but a final '\n' adds none: "A\n\nB\n" gives A, an empty
    // line and B.
    while (at < rest.size() && lines.size() < MAX_LINES) {
        size_t end = rest.find('\n', at);
        if (end == std::string::npos) end = rest.size();
        lines.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

// Two sides make a disk: side 3 gives 3 / 2 + 1 = 2 and is odd, so it reads "DISK 2 SIDE B".
void cyc_disk_side_label(char* buffer, size_t size, int32_t side) {
    if (side < 0)
        std::snprintf(buffer, size, "NO DISK");
    else
        std::snprintf(buffer, size, "DISK %d SIDE %c", int(side / 2 + 1), char('A' + (side & 1)));
}

const uint8_t* cyc_disk_overlay_glyph(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // strchr also finds the terminator, which would give index 48, one past the last glyph, so
    // '\0' must leave here.
    if (c == ' ' || c == '\0') return nullptr;
    const char* at = std::strchr(FONT_CHARS, c);
    return at ? FONT[at - FONT_CHARS] : nullptr;
}

void cyc_disk_overlay_text(const cyc_disk_overlay_status& s, const char* key, char* heading, size_t heading_size,
                           char* detail, size_t detail_size) {
    label current(s.current), target(s.target), next(s.next);
    if (heading_size) {
        // A wait comes before a set target: the heading keeps the current side, and the detail
        // names the one to come.
        if (s.waiting)
            std::snprintf(heading, heading_size, "%s", current.text);
        else if (s.target_set)
            std::snprintf(heading, heading_size, "SWAPPING TO %s", target.text);
        else
            std::snprintf(heading, heading_size, "%s", s.current < 0 ? "DRIVE EMPTY" : current.text);
    }
    if (!detail_size) return;
    int used = 0;
    if (s.waiting)
        append(detail, detail_size, &used, "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO %s", target.text);
    else if (s.target_set)
        append(detail, detail_size, &used, "DRIVE EMPTY");
    else if (s.current < 0)
        append(detail, detail_size, &used, "NO DISK IN THE DRIVE");
    else
        append(detail, detail_size, &used, "MOTOR %s", s.motor ? "ON" : "OFF");
    if (s.save_text) append(detail, detail_size, &used, "\nSAVE: %s", s.save_text);
    const char* word = key && *key ? key : "DISK";
    // With one side there is no other to change to, so the next press is worded as putting a side
    // back in.
    bool reinsert = s.count == 1 && s.current >= 0 && !s.target_set;
    append(detail, detail_size, &used, reinsert ? "\n%s AGAIN: REINSERT %s" : "\n%s AGAIN: %s", word, next.text);
}

int cyc_disk_overlay_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                               const char* text) {
    uint32_t ink = opaque(colour);
    // Each character takes 4 * scale pixels, three columns and a gap, and blank or unknown ones
    // advance as well: "AB" at x 10 with scale 2 returns 26.
    for (const char* p = text; *p; p++, x += 4 * scale) {
        const uint8_t* glyph = cyc_disk_overlay_glyph(*p);
        if (!glyph) continue;
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 3; c++) {
                if (!(glyph[r] >> (2 - c) & 1)) continue;
                int x0 = std::max(x + scale * c, 0), x1 = std::min(x + scale * c + scale, width);
                int y0 = std::max(y + scale * r, 0), y1 = std::min(y + scale * r + scale, height);
                for (int py = y0; py < y1; py++)
                    for (int px = x0; px < x1; px++) pixels[size_t(py) * size_t(width) + size_t(px)] = ink;
            }
    }
    return x;
}

void cyc_disk_overlay_draw(uint32_t* pixels, int width, int height, const char* heading, const char* detail) {
    std::vector<std::string> lines = panel_lines(heading, detail);
    if (lines.empty() || width <= 0 || height <= 0) return;
    int n = int(lines.size());
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // Four pixels for each character and 7 more leave 4 clear on both sides, counting the last
    // character's gap: 20 characters make 87 pixels, which start at x 84 in a picture 256 wide.
    int panel = int(std::min<size_t>(4 * longest + 7, size_t(std::max(width - 4, 0))));
    int left = (width - panel) / 2;
    int x0 = std::max(left, 0), x1 = std::min(left + panel, width);
    int bottom = LINE_HEIGHT * n + 10;  // the bottom rule's row
    bool whole = bottom + 1 <= height;
    int last = whole ? bottom : height - 1;
    // Darkening reads the pixels already there, so it must come before the rules and the text,
    // which it would dim.
    for (int y = TOP; y <= last; y++)
        for (int x = x0; x < x1; x++) {
            uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            p = darkened(p);
        }
    for (int rule : {TOP, bottom}) {
        // Each rule is left out when its row is below the picture; the bottom one is not moved up
        // to fit.
        if (rule == bottom ? !whole : height < TOP + 1) continue;
        for (int x = x0; x < x1; x++)
            pixels[size_t(rule) * size_t(width) + size_t(x)] = opaque(CYC_OVERLAY_HEADING_COLOUR);
    }
    bool has_heading = heading && *heading;
    for (int i = 0; i < n; i++) {
        std::string line = lines[size_t(i)].substr(0, LINE_CHARS);
        uint32_t colour = i == 0 && has_heading ? CYC_OVERLAY_HEADING_COLOUR : CYC_OVERLAY_TEXT_COLOUR;
        cyc_disk_overlay_draw_text(pixels, width, height, left + TEXT_INSET, 10 + LINE_HEIGHT * i, 1, colour,
                                   line.c_str());
    }
}
