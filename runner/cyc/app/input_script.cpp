/*
 * Turns script text into a list of button steps and scheduled disk events, then plays the steps
 * back frame by frame. Loading reads the file, cuts it into lines and hands them to script_line,
 * which appends to cyc_input_steps or passes a DISK_ command on. During the run
 * cyc_input_script_apply moves the list's next index forward and sends both pads to the machine,
 * so the script has to be loaded before the first apply.
 */
#include "input_script.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../machine/machine.h"
#include "../io/read.h"
#include "disk_events.h"

cyc_input_step_list cyc_input_steps;
uint8_t cyc_input_pads[2];

namespace {

struct button_word {
    const char* word;
    uint8_t bit;
};

constexpr button_word button_words[] = {
    {"A", 0x80},     {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
    {"UP", 0x08},    {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01},
};

char* skip_blanks(char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

bool line_end(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// Words split at blanks, tabs and "+"; a word no button has is ignored.
uint8_t buttons_of(char* p) {
    uint8_t buttons = 0;
    while (!line_end(*p)) {
        // Two separators in a row, as in "A + B", give an empty word; it matches no button and the
        // walk moves on one character.
        size_t n = std::strcspn(p, " \t+\r\n");
        for (const button_word& b : button_words)
            if (n == std::strlen(b.word) && strncasecmp(p, b.word, n) == 0) buttons |= b.bit;
        p += n;
        if (*p == ' ' || *p == '\t' || *p == '+') p++;
    }
    return buttons;
}

bool disk_line(const char* path, int32_t frame, const char* rest) {
    char action[32] = "", side[32] = "";
    // The action keeps its DISK_ prefix, and a line with one word passes a null side.
    int words = std::sscanf(rest, "%31s %31s", action, side);
    if (cyc_disk_event_add(frame, action, words >= 2 ? side : nullptr)) return true;
    std::fprintf(stderr, "%s: bad disk command: %.*s\n", path, int(std::strcspn(rest, "\r\n")), rest);
    return false;
}

// One line of the script; false only for a refused DISK_ line.
bool script_line(const char* path, char* line) {
    char* p = skip_blanks(line);
    if (line_end(*p) || *p == '#') return true;
    char* end = nullptr;
    long frame = std::strtol(p, &end, 10);
    if (end == p) return true;
    // A long may be wider than the step's field, so the frame is clamped before the cast instead
    // of wrapping.
    int32_t f = int32_t(frame < INT32_MIN ? INT32_MIN : frame > INT32_MAX ? INT32_MAX : frame);
    p = skip_blanks(end);
    if (std::strncmp(p, "DISK_", 5) == 0) return disk_line(path, f, p);
    uint8_t port = 0;
    if ((p[0] == '1' || p[0] == '2') && p[1] == ':') {
        port = uint8_t(p[0] - '1');
        p += 2;
    }
    // For "10 2:A+B" the step is frame 10, port 1, buttons 0xC0.
    uint8_t buttons = *p == '-' ? 0 : buttons_of(p);
    cyc_input_steps.steps.push_back({f, port, buttons});
    return true;
}

}  // namespace

bool cyc_input_script_parse(const char* path, const char* text, size_t size) {
    return cyc_text_pieces<CYC_INPUT_PIECE>(text, size, [path](char* line) { return script_line(path, line); });
}

bool cyc_input_script_load(const char* path) {
    std::string text, reason;
    if (cyc_read_file(path, CYC_INPUT_LIMIT, &text, &reason) != cyc_read_status::ok) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, reason.c_str());
        return false;
    }
    if (!cyc_input_script_parse(path, text.data(), text.size())) return false;
    std::printf("input: %d steps, %d disk events from %s\n", int(cyc_input_steps.steps.size()),
                int(cyc_disk_events.events.size()), path);
    return true;
}

void cyc_input_script_apply(long frame) {
    cyc_input_step_list& list = cyc_input_steps;
    // With steps at frames 5, 9 and 7 in that order, frame 7 still stops at the 9 and frame 9
    // applies both. Of two due steps for one port, the later in the list wins.
    while (list.next < list.steps.size() && list.steps[list.next].frame <= frame) {
        const cyc_input_step& step = list.steps[list.next++];
        cyc_input_pads[step.port] = step.buttons;
    }
    cyc_set_pad(0, cyc_input_pads[0]);
    cyc_set_pad(1, cyc_input_pads[1]);
}
