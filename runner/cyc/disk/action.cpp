/*
 * Turns button presses and side choices into timed disk swaps. A press or selection sets a target
 * and ejects the current side, or waits while the drive is writing; cyc_disk_action_tick, called
 * repeatedly, finishes the wait and inserts the target once its frame arrives. A target of -1
 * means no swap is pending.
 */
#include "action.h"

#include <cstring>

namespace {

constexpr uint32_t WINDOW_MS = 3000;
constexpr uint32_t INSERT_DELAY = 30;

constexpr const char* words[] = {"none", "peek", "swap", "next side", "insert"};

// A missing callback reads as an empty drive, and in count as a disk without sides.
int current(const cyc_disk_action* c) { return c->ops.current_side ? c->ops.current_side(c->ops.user) : -1; }
int count(const cyc_disk_action* c) { return c->ops.side_count ? c->ops.side_count(c->ops.user) : 0; }

void open_window(cyc_disk_action* c, uint64_t now) {
    c->armed = 1;
    c->window_end = now + c->window_ms;
}

int32_t delayed(const cyc_disk_action* c, uint32_t frame) { return int32_t(frame + c->insert_delay); }

// A swap to the target already chosen: the drive's side goes out now (or
// once the disk write ends), the target goes in after the delay.
uint32_t start_swap(cyc_disk_action* c, uint32_t frame) {
    c->insert_frame = delayed(c, frame);
    int side = current(c);
    // With an empty drive there is nothing to eject, but the insert still waits for the delay.
    if (side < 0) return CYC_DISK_INSERT;
    c->last_side = side;
    c->swaps++;
    if (c->ops.writing && c->ops.writing(c->ops.user))
        c->waiting = 1;
    else
        c->ops.eject(c->ops.user);
    return CYC_DISK_SWAP;
}

uint32_t swap_to_next(cyc_disk_action* c, uint32_t frame) {
    int base = current(c);
    if (base < 0) base = c->last_side;
    int n = count(c);
    // With four sides and side 3 in the drive, (3 + 1) % 4 wraps to side 0. An empty drive
    // continues from the last side seen, or starts at 0 if there was none.
    c->target = n <= 0 ? -1 : base < 0 ? 0 : (base + 1) % n;
    return start_swap(c, frame);
}

// A pending swap's target changes; its delay restarts unless it still
// waits for the write.
uint32_t retarget(cyc_disk_action* c, uint32_t frame, int32_t side) {
    c->target = side;
    if (!c->waiting) c->insert_frame = delayed(c, frame);
    return CYC_DISK_NEXT_SIDE;
}

}  // namespace

const char* cyc_disk_action_word(uint32_t result) { return result < 5 ? words[result] : "none"; }

void cyc_disk_action_init(cyc_disk_action* c, const cyc_disk_action_ops& ops) {
    std::memset(c, 0, sizeof *c);
    c->ops = ops;
    c->window_ms = WINDOW_MS;
    c->insert_delay = INSERT_DELAY;
    c->target = -1;
    // Calls through ops, so the callbacks must be copied first.
    c->last_side = current(c);
}

uint32_t cyc_disk_action_press(cyc_disk_action* c, uint64_t now, uint32_t frame) {
    if (count(c) == 0) return CYC_DISK_NONE;
    c->presses++;
    // Both tests must read the state before open_window changes it; afterwards each press would
    // look like a repeat within the window.
    bool open = now < c->window_end;
    bool first = !c->armed;
    open_window(c, now);
    if (first) {
        c->peeks++;
        return CYC_DISK_PEEK;
    }
    // Further presses step on from the pending target, not from the side in the drive.
    if (c->target >= 0) {
        int n = count(c);
        return retarget(c, frame, n > 0 ? (c->target + 1) % n : -1);
    }
    if (open || c->waiting) return swap_to_next(c, frame);
    c->peeks++;
    return CYC_DISK_PEEK;
}

uint32_t cyc_disk_action_select(cyc_disk_action* c, uint64_t now, uint32_t frame, uint32_t side) {
    int n = count(c);
    if (n <= 0 || side >= uint32_t(n)) return CYC_DISK_NONE;
    open_window(c, now);
    if (c->target >= 0) return retarget(c, frame, int32_t(side));
    if (int32_t(side) == current(c)) return CYC_DISK_PEEK;
    c->target = int32_t(side);
    return start_swap(c, frame);
}

// Drops only the pending insert; a side already ejected stays out.
void cyc_disk_action_cancel(cyc_disk_action* c) {
    c->target = -1;
    c->waiting = 0;
}

// Returns true only when this tick ejected or inserted a side.
bool cyc_disk_action_tick(cyc_disk_action* c, uint64_t now, uint32_t frame) {
    bool present = false;
    if (c->ops.current_side) {
        int side = current(c);
        present = side >= 0;
        if (present && !c->waiting) c->last_side = side;
        if (c->waiting) {
            if (present && c->ops.writing && c->ops.writing(c->ops.user)) return false;
            c->waiting = 0;
            // The delay restarts when the write ends: at frame 100 with a delay of 30, the insert
            // is due at frame 130.
            c->insert_frame = delayed(c, frame);
            if (!present) return false;
            c->ops.eject(c->ops.user);
            return true;
        }
    } else if (c->waiting) {
        c->waiting = 0;
        c->insert_frame = delayed(c, frame);
        return false;
    }
    if (c->target < 0 || int32_t(frame) < c->insert_frame) return false;
    int32_t side = c->target;
    // Cleared before the attempt, so an occupied drive or a refused insert ends the swap without a
    // retry.
    c->target = -1;
    if (present || !c->ops.insert || !c->ops.insert(c->ops.user, uint32_t(side))) return false;
    c->inserts++;
    c->last_side = side;
    open_window(c, now);
    return true;
}

bool cyc_disk_action_status(const cyc_disk_action* c, uint64_t now, cyc_disk_overlay_status* out) {
    *out = {};
    out->current = current(c);
    out->target = c->target;
    int n = count(c);
    out->count = n > 0 ? uint32_t(n) : 0;
    out->target_set = c->target >= 0;
    out->waiting = c->waiting;
    out->motor = out->current >= 0 && c->ops.motor_on && c->ops.motor_on(c->ops.user);
    const char* text = c->ops.save_text ? c->ops.save_text(c->ops.user) : nullptr;
    out->save_text = text && *text ? text : nullptr;
    if (out->count == 0) {
        out->next = -1;
    } else if (c->target >= 0) {
        out->next = int32_t((uint32_t(c->target) + 1) % out->count);
    } else {
        // Follows the same rule as swap_to_next, so the side shown is the one a swap would choose.
        int base = out->current >= 0 ? out->current : c->last_side;
        out->next = base < 0 ? 0 : int32_t((uint32_t(base) + 1) % out->count);
    }
    // Stays hidden until the first press or selection; a pending swap keeps it visible after the
    // window ends.
    out->show = out->count != 0 && c->armed && (now < c->window_end || out->target_set || out->waiting);
    return out->show;
}
