// The disk action controller: one DISK action in place of the card a
// player would turn over or change. The first press only shows where the
// drive stands (a peek window of 3 seconds); a press while the window is
// open swaps to the next side (eject now, insert 30 frames later); further
// presses while a swap is pending move its target on. A side can also be
// chosen directly. A swap that would eject while the drive writes waits for
// the write to end.
//
// The controller knows nothing of the drive: it works through an
// operations table, and its callers give it the time (milliseconds) and
// the frame number. Refusals are results (0 "none", false from the tick);
// it prints nothing itself.
#pragma once
#include <cstdint>

struct cyc_disk_action_ops {
    void* user;  // handed back to every operation
    int (*current_side)(void* user);  // negative: the drive is empty
    int (*side_count)(void* user);    // 0: no disk
    bool (*eject)(void* user);        // required
    bool (*insert)(void* user, uint32_t side);
    bool (*motor_on)(void* user);
    bool (*writing)(void* user);  // the drive's write run is open
    const char* (*save_text)(void* user);
};

struct cyc_disk_action {
    cyc_disk_action_ops ops;
    uint32_t window_ms;     // peek window: 3000
    uint32_t insert_delay;  // frames from a swap's eject to its insert: 30
    uint64_t window_end;    // ms at which the peek window closes
    uint8_t armed;          // the window has been opened at least once
    int32_t target;         // side to insert at insert_frame; -1 none
    uint8_t waiting;        // the swap waits for the disk write to end
    int32_t insert_frame;
    int32_t last_side;  // last seen in the drive, swapped from or inserted; -1 unknown
    uint32_t presses, peeks, swaps, inserts;
};

// Results of a press or a side choice, with the words the log prints.
enum : uint32_t {
    CYC_DISK_NONE,
    CYC_DISK_PEEK,
    CYC_DISK_SWAP,
    CYC_DISK_NEXT_SIDE,
    CYC_DISK_INSERT,
};
const char* cyc_disk_action_word(uint32_t result);

// What the overlay shows; zeroed before it is filled.
struct cyc_disk_overlay_status {
    uint8_t show;
    uint8_t target_set;
    uint8_t waiting;
    int32_t current;  // -1 empty or unknown
    int32_t target;   // -1 none
    int32_t next;     // the side the next press would choose; -1 none
    uint32_t count;
    uint8_t motor;
    const char* save_text;  // null when there is none
};

void cyc_disk_action_init(cyc_disk_action* c, const cyc_disk_action_ops& ops);
uint32_t cyc_disk_action_press(cyc_disk_action* c, uint64_t now, uint32_t frame);
uint32_t cyc_disk_action_select(cyc_disk_action* c, uint64_t now, uint32_t frame, uint32_t side);
void cyc_disk_action_cancel(cyc_disk_action* c);
// Once per frame: finishes a swap that waited for the write, inserts the
// target when its frame comes. True when it ejected or inserted.
bool cyc_disk_action_tick(cyc_disk_action* c, uint64_t now, uint32_t frame);
bool cyc_disk_action_status(const cyc_disk_action* c, uint64_t now, cyc_disk_overlay_status* out);
