/*
 * Connects the disk action controller to the emulated drive. Presses, side choices and the frame
 * tick go through the controller, which calls back into the cb_ functions here; direct ejects and
 * inserts cancel any pending swap and work the drive themselves. Both routes record the last side
 * and log the change, and an eject also writes the disk save. The last two functions pack and
 * restore the pending swap for save states.
 */
#include "controller.h"

#include <cstdio>
#include <cstring>

#include "../diag/ring.h"
#include "../state/save_state.h"
#include "save.h"
#include "sides.h"

// Kept apart from the controller's own last_side, which can be -1 for unknown; the host state
// carries both.
int32_t cyc_disk_last_side = 0;

namespace {

constexpr uint32_t HOST_STATE_VERSION = 1;
constexpr double FRAMES_PER_SECOND = 60.0988;

// The frame the latest press, choice, tick or direct eject was given: the
// callbacks' lines print it.
int32_t log_frame;

int cb_current_side(void*) { return cyc_fds_inserted_side(); }
int cb_side_count(void*) { return cyc_fds_is_disk_program() ? int(cyc_fds_side_count()) : 0; }

bool cb_eject(void*) {
    // The side is read first because the drive no longer holds it once the eject succeeds.
    int32_t side = cyc_fds_inserted_side();
    if (!cyc_fds_eject()) return false;
    cyc_disk_last_side = side;
    std::printf("[cyc disk] f=%ld eject side %d (disk action)\n", long(log_frame), int(side));
    std::fflush(stdout);
    cyc_disk_save_write(CYC_DISK_SAVE_EJECT);
    return true;
}

bool cb_insert(void*, uint32_t side) {
    if (!cyc_fds_insert(side)) return false;
    cyc_disk_last_side = int32_t(side);
    std::printf("[cyc disk] f=%ld insert side %u (disk action)\n", long(log_frame), unsigned(side));
    std::fflush(stdout);
    return true;
}

bool cb_motor_on(void*) { return cyc_fds_motor_on(); }
bool cb_writing(void*) { return cyc_fds_writing(); }
const char* cb_save_text(void*) { return cyc_disk_save_text(); }

// Filled by position, so the order must match the struct. Several entries share one signature, and
// swapping those would still compile.
constexpr cyc_disk_action_ops drive_ops = {
    nullptr, cb_current_side, cb_side_count, cb_eject, cb_insert, cb_motor_on, cb_writing, cb_save_text,
};

cyc_disk_action controller;
bool initialised;

}  // namespace

// Sets the controller up on first use, so callers need no start-up call but must reach it through
// this function.
cyc_disk_action* cyc_disk_controller() {
    if (!initialised) {
        cyc_disk_action_init(&controller, drive_ops);
        initialised = true;
    }
    return &controller;
}

uint32_t cyc_disk_press(uint64_t now, uint32_t frame) {
    cyc_disk_action* c = cyc_disk_controller();
    // Set before the press, which may eject at once and so print this frame from the callback.
    log_frame = int32_t(frame);
    uint32_t result = cyc_disk_action_press(c, now, frame);
    // Taken after the press, so the line shows the new target.
    cyc_disk_overlay_status s;
    cyc_disk_action_status(c, now, &s);
    std::printf("[cyc disk] f=%ld disk action: %s (side %d, target %d)\n", long(int32_t(frame)),
                cyc_disk_action_word(result), int(s.current), int(s.target));
    std::fflush(stdout);
    return result;
}

uint32_t cyc_disk_select(uint64_t now, uint32_t frame, uint32_t side) {
    cyc_disk_action* c = cyc_disk_controller();
    log_frame = int32_t(frame);
    return cyc_disk_action_select(c, now, frame, side);
}

bool cyc_disk_tick(uint64_t now, uint32_t frame) {
    // Leaves everything untouched when the program is not a disk program.
    if (!cyc_fds_is_disk_program()) return false;
    cyc_disk_action* c = cyc_disk_controller();
    log_frame = int32_t(frame);
    return cyc_disk_action_tick(c, now, frame);
}

bool cyc_disk_eject(uint32_t frame) {
    // Cancelling first keeps a pending swap from inserting its side later. The swap is dropped
    // even if the drive then refuses the eject.
    cyc_disk_action_cancel(cyc_disk_controller());
    log_frame = int32_t(frame);
    int32_t side = cyc_fds_inserted_side();
    if (!cyc_fds_eject()) return false;
    cyc_disk_last_side = side;
    std::printf("[cyc disk] f=%ld eject side %d\n", long(int32_t(frame)), int(side));
    std::fflush(stdout);
    cyc_disk_save_write(CYC_DISK_SAVE_EJECT);
    return true;
}

bool cyc_disk_insert(uint32_t frame, uint32_t side) {
    cyc_disk_action_cancel(cyc_disk_controller());
    if (!cyc_fds_insert(side)) return false;
    cyc_disk_last_side = int32_t(side);
    std::printf("[cyc disk] f=%ld insert side %u\n", long(int32_t(frame)), unsigned(side));
    std::fflush(stdout);
    return true;
}

bool cyc_disk_save_now() { return cyc_disk_save_write(CYC_DISK_SAVE_EJECT); }

int32_t cyc_disk_last_side_get() { return cyc_disk_last_side; }

// The count comes back whether or not the side was taken; a side at or above it changes nothing.
uint32_t cyc_disk_last_side_set(uint32_t side) {
    uint32_t count = cyc_fds_side_count();
    if (side < count) cyc_disk_last_side = int32_t(side);
    return count;
}

// Works from the whole frame number, so rounding does not build up: frame 1 gives 16 ms and frame
// 601 gives 10000. The frame must not be negative.
uint64_t cyc_disk_frame_ms(long frame) { return uint64_t(double(frame) * 1000.0 / FRAMES_PER_SECOND); }

size_t cyc_disk_host_state_save(uint8_t* buffer, size_t capacity) {
    constexpr size_t size = sizeof(cyc_disk_host_state);
    // With no buffer, or one too small, nothing is written and the needed size is returned.
    if (!buffer || capacity < size) return size;
    const cyc_disk_action* c = cyc_disk_controller();
    cyc_disk_host_state s{};
    s.version = HOST_STATE_VERSION;
    s.last_side = cyc_disk_last_side;
    s.frame = cyc_frame_counter;
    s.insert_frame = c->insert_frame;
    s.target = c->target;
    s.controller_last_side = c->last_side;
    s.waiting = c->waiting;
    std::memcpy(buffer, &s, size);
    return size;
}

bool cyc_disk_host_state_load(const uint8_t* data, size_t length, bool apply) {
    cyc_disk_host_state s;
    // The length must match exactly. Nothing is changed until all checks have passed, and with
    // apply false the call is purely a test.
    if (length != sizeof s) return false;
    std::memcpy(&s, data, sizeof s);
    bool valid = s.version == HOST_STATE_VERSION && int64_t(s.frame) >= 0;
    if (!apply || !valid) return valid;
    cyc_disk_action* c = cyc_disk_controller();
    // Restores the swap but not the peek window or the press counters, which the record does not
    // hold.
    c->target = s.target;
    c->last_side = s.controller_last_side;
    c->insert_frame = int32_t(uint32_t(uint64_t(s.insert_frame)));
    c->waiting = s.waiting != 0;
    cyc_disk_last_side = s.last_side;
    cyc_state_loaded_frame = int32_t(uint32_t(s.frame));
    return true;
}
