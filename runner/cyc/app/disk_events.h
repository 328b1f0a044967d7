// Scheduled disk actions of a headless run, from --fds-event options and
// the input script's DISK_ lines: one list kept sorted by frame, events of
// one frame in the order they were added, applied before their frame runs
// with a "[cyc disk]" line each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct cyc_disk_event {
    int32_t frame;
    uint8_t kind;  // 'E' eject, 'I' insert, 'S' select, 'A' disk action
    uint8_t zero[3];
    int32_t side;  // -1 none
};
static_assert(sizeof(cyc_disk_event) == 12, "a disk event is 12 bytes");

struct cyc_disk_event_list {
    std::vector<cyc_disk_event> events;
    size_t next;  // index of the next event to apply
};

extern cyc_disk_event_list cyc_disk_events;
// The side last ejected, inserted or selected (0 at first): an insert
// without a side puts it in.
extern int32_t cyc_disk_last_side;

// A side index from "1A".."9B", "A"/"B" (either case) or a decimal 0-255
// that fills the text; -1 for anything else, an empty text or none.
int cyc_parse_disk_side(const char* text);
// Adds an event from its action word (eject, insert, select, action, or
// their DISK_ forms) and optional side text; false when refused.
bool cyc_disk_event_add(int32_t frame, const char* action, const char* side_text);
// Applies the events whose frame is at most this one: eject, insert and
// select through the drive. The disk action ('A') is the action
// controller's, which this build does not have; the run refuses it before
// the first frame.
void cyc_disk_events_apply(long frame);
// What a run says for a disk action until the action controller is built.
constexpr const char* CYC_DISK_ACTION_UNBUILT = "disk action: this build has no disk action controller yet\n";
// Passes over the events before the frame a loaded state continues at:
// they are neither applied nor printed.
void cyc_disk_events_pass_over(long frame);
