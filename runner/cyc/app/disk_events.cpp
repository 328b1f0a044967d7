/*
 * Parses disk actions into one list ordered by frame and plays them against the drive as the run
 * advances. The list's next index separates consumed events from those to come, and
 * cyc_disk_last_side carries a side over to a later insert that names none. Adding must be
 * finished before playing starts, since an insertion ahead of next would shift a consumed event
 * back into its place.
 */
#include "disk_events.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../disk/save.h"
#include "../disk/sides.h"

cyc_disk_event_list cyc_disk_events;
int32_t cyc_disk_last_side = 0;

namespace {

struct action_word {
    const char* word;
    const char* script_word;
    uint8_t kind;
};

constexpr action_word action_words[] = {
    {"eject", "DISK_EJECT", 'E'},
    {"insert", "DISK_INSERT", 'I'},
    {"select", "DISK_SELECT", 'S'},
    {"action", "DISK_ACTION", 'A'},
};

uint8_t action_kind(const char* word) {
    for (const action_word& a : action_words)
        if (std::strcmp(word, a.word) == 0 || std::strcmp(word, a.script_word) == 0) return a.kind;
    return 0;
}

}  // namespace

// "2B" gives (2 - 1) * 2 + 1 = side 3 and "9B" gives 17; a bare "A" or "B" is side 0 or 1.
int cyc_parse_disk_side(const char* text) {
    if (!text || !*text) return -1;
    size_t n = std::strlen(text);
    auto letter = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    if (n == 2 && text[0] >= '1' && text[0] <= '9' && (letter(text[1]) == 'A' || letter(text[1]) == 'B'))
        return (text[0] - '1') * 2 + (letter(text[1]) == 'B');
    if (n == 1 && (letter(text[0]) == 'A' || letter(text[0]) == 'B')) return letter(text[0]) == 'B';
    // strtoul alone would accept leading spaces, a sign or trailing text. A number too large for
    // it comes back as its maximum and fails the 255 test.
    if (!std::all_of(text, text + n, [](char c) { return c >= '0' && c <= '9'; })) return -1;
    unsigned long side = std::strtoul(text, nullptr, 10);
    return side <= 255 ? int(side) : -1;
}

bool cyc_disk_event_add(int32_t frame, const char* action, const char* side_text) {
    uint8_t kind = action ? action_kind(action) : 0;
    if (!kind) return false;
    bool has_side = side_text && *side_text;
    int side = has_side ? cyc_parse_disk_side(side_text) : -1;
    // An action takes no side, a select must have a valid one, and an eject or insert may omit it
    // but not give a bad one.
    if (kind == 'A' ? has_side : (has_side && side < 0) || (kind == 'S' && side < 0)) return false;
    cyc_disk_event event{frame, kind, {0, 0, 0}, side};
    auto& list = cyc_disk_events.events;
    // upper_bound lands after the events of the same frame, which keeps them in the order added.
    auto at = std::upper_bound(list.begin(), list.end(), frame,
                               [](int32_t f, const cyc_disk_event& e) { return f < e.frame; });
    list.insert(at, event);
    return true;
}

namespace {

const char* const REFUSED = " (refused: drive not empty or no such side)";

// Only records the side for a later insert; the drive must be empty and stays so.
void select_side(long frame, int32_t side) {
    bool ok = cyc_fds_inserted_side() < 0 && side >= 0 && uint32_t(side) < cyc_fds_side_count();
    if (ok) cyc_disk_last_side = side;
    std::printf("[cyc disk] f=%ld select side %d%s\n", frame, int(side), ok ? "" : REFUSED);
}

void eject(long frame) {
    // Read before the eject, because an empty drive has no side to report.
    int32_t side = cyc_fds_inserted_side();
    bool ok = cyc_fds_eject();
    if (ok) cyc_disk_last_side = side;
    std::printf("[cyc disk] f=%ld eject%s\n", frame, ok ? "" : " (drive already empty)");
    if (ok) cyc_disk_save_write(CYC_DISK_SAVE_EJECT);
}

void insert(long frame, int32_t side) {
    if (side < 0) side = cyc_disk_last_side;
    bool ok = side >= 0 && cyc_fds_insert(uint32_t(side));
    if (ok) cyc_disk_last_side = side;
    std::printf("[cyc disk] f=%ld insert side %u%s\n", frame, unsigned(side), ok ? "" : REFUSED);
}

}  // namespace

void cyc_disk_events_apply(long frame) {
    auto& list = cyc_disk_events;
    while (list.next < list.events.size() && list.events[list.next].frame <= frame) {
        const cyc_disk_event& e = list.events[list.next++];
        if (e.kind == 'S')
            select_side(frame, e.side);
        else if (e.kind == 'E')
            eject(frame);
        else if (e.kind != 'A')
            insert(frame, e.side);
    }
}

// Strictly before: events of this frame itself are left for cyc_disk_events_apply.
void cyc_disk_events_pass_over(long frame) {
    auto& list = cyc_disk_events;
    while (list.next < list.events.size() && list.events[list.next].frame < frame) list.next++;
}
