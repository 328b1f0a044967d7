// The program's one disk action controller (action.h) over the drive, and
// the entry points the window, the TCP commands, the scheduled disk events
// and the loops call, with their "[cyc disk]" lines. Whichever runs first
// initialises the controller.
//
// Its chunk is the whole "HOST" section of every save state (cartridge
// programs too): the target, the wait, the insert frame and the remembered
// sides travel; the peek window and the counters do not. A chunk is outside
// input: its length, version and frame are checked before anything is
// taken.
#pragma once
#include <cstddef>
#include <cstdint>

#include "action.h"

// The side last ejected or inserted through these entry points, the
// controller's callbacks or the scheduled disk events (0 at first): a
// scheduled insert without a side puts it in.
extern int32_t cyc_disk_last_side;

struct cyc_disk_host_state {
    uint32_t version;  // 1
    int32_t last_side;  // cyc_disk_last_side
    uint64_t frame;     // cyc_frame_counter when saved
    int64_t insert_frame;
    int32_t target;
    int32_t controller_last_side;
    uint8_t waiting;
    uint8_t zero[7];
};
static_assert(sizeof(cyc_disk_host_state) == 40, "the HOST section is the 40-byte disk action chunk");

cyc_disk_action* cyc_disk_controller();

// The DISK action: prints "[cyc disk] f=... disk action: ...".
uint32_t cyc_disk_press(uint64_t now, uint32_t frame);
uint32_t cyc_disk_select(uint64_t now, uint32_t frame, uint32_t side);
// Once a frame before the machine frame; nothing for a cartridge program.
bool cyc_disk_tick(uint64_t now, uint32_t frame);
// Direct operations (TCP): each cancels the controller's pending swap.
bool cyc_disk_eject(uint32_t frame);
bool cyc_disk_insert(uint32_t frame, uint32_t side);
// Writes the disk save as an eject would.
bool cyc_disk_save_now();
int32_t cyc_disk_last_side_get();
// Sets the remembered side when it is below the side count; returns the count.
uint32_t cyc_disk_last_side_set(uint32_t side);

// The milliseconds the headless loop and the scheduled events give for a
// frame: frame x 1000 / 60.0988, truncated.
uint64_t cyc_disk_frame_ms(long frame);

// The "HOST" section's pair (state/save_state.h).
size_t cyc_disk_host_state_save(uint8_t* buffer, size_t capacity);
bool cyc_disk_host_state_load(const uint8_t* data, size_t length, bool apply);
