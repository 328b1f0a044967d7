/*
 * Notices when the program asks for a particular disk and can change the side for it.
 * cyc_fds_hle_on_read recognises the request from two reads in a row, id_request compares the
 * wanted ID with the sides' headers, and cyc_fds_hle_frame, meant to run once a frame, carries out
 * the eject, the wait and the insert. The same frame step measures load spans and watches for a
 * program stuck polling the drive. The shared state is cyc_fds_hle, whose leading configuration
 * bytes survive a reset and a state load; swap_step in it is 0 for idle, 1 for eject due and 2 for
 * waiting to insert.
 */
#include "hle.h"

#include <cstring>

#include "../diag/ring.h"
#include "../machine/clock.h"
#include "../machine/machine.h"
#include "sides.h"

cyc_fds_hle_t cyc_fds_hle;

namespace {

constexpr uint8_t NO_SIDE = 255;
// Frames that still count as busy after an ID request: the request's own frame and the 60 after
// it.
constexpr int32_t HOLD_FRAMES = 60;
constexpr uint32_t SPAN_CLOSE_IDLE = 31;
constexpr uint8_t SWAP_COUNTDOWN = 3;
constexpr uint8_t BUMP_COUNTDOWN = 10;
constexpr uint16_t BUMP_POLL_FRAMES = 20;
constexpr uint16_t QUIET_RESET = 31;
// One bit per side in a 32-bit mask.
constexpr uint32_t MATCH_SIDES = 32;
constexpr uint8_t REASON_HLE = 2;
constexpr uint8_t ACTIVITY_ID_REQUEST = 1;

cyc_fds_hle_t& hle() { return cyc_fds_hle; }

uint8_t inserted_or_none() {
    int32_t side = cyc_fds_inserted_side();
    return side >= 0 ? uint8_t(side) : NO_SIDE;
}

uint8_t peek_or_zero(uint16_t address) {
    uint8_t value = 0;
    // An address that can't be peeked reads as 0, so a bad pointer yields an ID of zeros and not a
    // failure.
    return cyc_peek(address, &value) ? value : 0;
}

void record_config() {
    const cyc_fds_hle_t& h = hle();
    cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_CONFIG, uint32_t(h.auto_swap | h.fast_load << 1), h.id_check);
}

// Bit i: side i's disk header carries the requested ID (255 matches any
// byte). Only the first 32 sides can be told apart.
uint32_t match_mask(const uint8_t id[10]) {
    uint32_t mask = 0;
    uint32_t sides = cyc_fds_side_count() < MATCH_SIDES ? cyc_fds_side_count() : MATCH_SIDES;
    for (uint32_t i = 0; i < sides; i++) {
        uint32_t size = 0;
        const uint8_t* track = cyc_fds_side_data(i, &size);
        uint32_t j = 0;
        while (track && j < size && track[j] == 0) j++;
        // The first nonzero byte must be the mark 0x80 with block code 1 behind it. Demanding 57
        // bytes keeps the ID compare inside the track: for a mark at 100 it reads 116 to 125. The
        // sum is taken in 64 bits so that it cannot wrap.
        if (!track || j >= size || track[j] != 0x80 || uint64_t(j) + 57 > size || track[j + 1] != 0x01) continue;
        bool same = true;
        for (uint32_t k = 0; k < 10 && same; k++) same = id[k] == 0xFF || track[j + 16 + k] == id[k];
        if (same) mask |= 1u << i;
    }
    return mask;
}

void id_request() {
    cyc_fds_hle_t& h = hle();
    // One pair of reads makes one request; the first address must be read again before another.
    h.armed = 0;
    // Both pointer bytes come from page zero, wrapping like the CPU: a pointer at 0xFF takes its
    // high byte from 0x00.
    uint16_t pointer = uint16_t(peek_or_zero(h.id_pointer & 0xFF) | peek_or_zero((h.id_pointer + 1) & 0xFF) << 8);
    uint8_t id[10];
    for (unsigned k = 0; k < 10; k++) id[k] = peek_or_zero(uint16_t(pointer + k));
    uint32_t mask = match_mask(id);
    uint8_t drive = inserted_or_none();
    h.id_requests++;
    h.activity |= ACTIVITY_ID_REQUEST;
    cyc_ring_record_ex(CYC_EV_FDS_IDREQ, pointer, mask, drive);
    uint32_t low = 0, high = 0;
    for (unsigned k = 0; k < 4; k++) {
        low |= uint32_t(id[k]) << (8 * k);
        high |= uint32_t(id[4 + k]) << (8 * k);
    }
    cyc_ring_record_ex(CYC_EV_FDS_IDBYTES, uint16_t(id[8] | id[9] << 8), low, high);
    // The request is counted and recorded even with automatic swapping off; only the choice of a
    // side below depends on it.
    if (!h.auto_swap) return;
    h.round = 0;
    h.bumps_off = 0;
    // The disk already in the drive wins even when other sides match too, and a swap under way is
    // called off.
    if (drive != NO_SIDE && drive < MATCH_SIDES && (mask >> drive & 1)) {
        cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_KEEP, drive, mask);
        h.swap_step = 0;
    } else if (mask && !(mask & (mask - 1))) {
        // Reached only with exactly one bit set, as mask & (mask - 1) is then 0: mask 4 gives 4 &
        // 3 = 0 and t = 2. Several matches are recorded as ambiguous and start no swap.
        uint8_t t = 0;
        while (!(mask >> t & 1)) t++;
        cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_SWAP, t, mask);
        h.target = t;
        h.swap_step = 1;
        h.countdown = SWAP_COUNTDOWN;
    } else if (mask) {
        cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_AMBIGUOUS, mask, drive);
    } else {
        cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_NOMATCH, 0, drive);
    }
}

// Load spans: a run of busy frames, closed after 31 frames without one.
void follow_span(bool busy) {
    cyc_fds_hle_t& h = hle();
    if (busy) {
        if (!h.span_open) {
            h.span_open = 1;
            h.span_first = cyc_frame_counter;
            h.span_frames = 1;
        } else {
            h.span_frames++;
        }
        h.span_last = cyc_frame_counter;
        h.idle_frames = 0;
        return;
    }
    // Idle frames count only while a span is open, and a busy frame sets them back to 0, so short
    // pauses don't split a load.
    if (!h.span_open || ++h.idle_frames < SPAN_CLOSE_IDLE) return;
    h.span_open = 0;
    h.spans++;
    // Capped at 15 bits because bit 15 of the event carries the fast-load flag.
    uint32_t frames = h.span_frames < 0x7FFF ? h.span_frames : 0x7FFF;
    // The length covers the pauses inside the span: first frame 100 and last 140 give 41, while
    // span_frames counted the busy ones alone.
    cyc_ring_record_ex(CYC_EV_FDS_SPAN, uint16_t(h.fast_load << 15 | frames), h.span_first,
                       h.span_last - h.span_first + 1);
}

void eject_for_swap() {
    cyc_fds_hle_t& h = hle();
    h.side_before = inserted_or_none();
    // With the drive already empty nothing is ejected or recorded, but the swap still moves on to
    // the wait.
    if (h.side_before != NO_SIDE && cyc_fds_eject_with_reason(REASON_HLE))
        cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_EJECT, h.side_before, h.countdown);
    h.swap_step = 2;
}

void count_down_to_insert() {
    cyc_fds_hle_t& h = hle();
    // For a requested swap the countdown of 3 starts after the eject frame, so the insert comes
    // three frames later.
    if (--h.countdown) return;
    // Cleared before the insert is tried, so a refused insert, or a disk put in by someone else
    // meanwhile, ends the swap. An insert of the side that was in before counts as a bump, another
    // side as a swap.
    h.swap_step = 0;
    if (cyc_fds_inserted_side() >= 0 || !cyc_fds_insert_with_reason(h.target, REASON_HLE)) return;
    (h.target == h.side_before ? h.bumps : h.swaps)++;
    cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_INSERT, h.target, h.round);
}

// The stuck-poll watch: a game that polls the drive status for 20 frames
// with a disk in and nothing else going on gets it taken out and put back.
// True when it starts a bump.
bool watch_polls(bool active, uint32_t polls) {
    cyc_fds_hle_t& h = hle();
    if (active || h.rewinding || h.hold > 0) {
        // A bump has to be earned by drive activity and is used up when it starts, so polling
        // alone cannot set off one after another.
        if (!h.bumps_off) h.bump_armed = 1;
        h.poll_frames = h.quiet_frames = 0;
        return false;
    }
    int32_t drive = cyc_fds_inserted_side();
    if (!h.bump_armed || drive < 0) return false;
    if (polls) {
        h.poll_frames++;
        h.quiet_frames = 0;
    } else if (++h.quiet_frames >= QUIET_RESET) {
        h.poll_frames = h.quiet_frames = 0;
        return false;
    }
    if (h.poll_frames < BUMP_POLL_FRAMES) return false;
    uint32_t count = cyc_fds_side_count();
    // The first try puts the same side back; later ones take the next side, wrapping round: side 1
    // of 2 leads to side 0.
    uint8_t side = uint8_t(h.round == 0 ? drive : (uint32_t(drive) + 1) % count);
    cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_WAIT, side, h.poll_frames);
    h.target = side;
    h.swap_step = 1;
    h.countdown = BUMP_COUNTDOWN;
    h.bump_armed = 0;
    h.poll_frames = h.quiet_frames = 0;
    // Stops at 255, since wrapping to 0 would mean the same side again.
    if (h.round != 255) h.round++;
    return true;
}

}  // namespace

void cyc_fds_hle_configure(const cyc_fds_hle_config& c) {
    cyc_fds_hle_t& h = hle();
    uint8_t was_swap = h.auto_swap, was_fast = h.fast_load;
    h.id_check = c.id_check;
    h.id_pointer = c.id_pointer;
    // Without an address to watch no request can be seen, so automatic swapping stays off whatever
    // the caller asks.
    h.auto_swap = c.id_check && c.auto_swap ? 1 : 0;
    h.fast_load = c.fast_load ? 1 : 0;
    if (was_swap && !h.auto_swap && h.swap_step) {
        // A swap that has ejected must not leave the drive empty.
        if (h.swap_step == 2 && cyc_fds_inserted_side() < 0) cyc_fds_insert_with_reason(h.target, REASON_HLE);
        h.swap_step = 0;
    }
    if (was_swap != h.auto_swap || was_fast != h.fast_load) record_config();
}

void cyc_fds_hle_reset() {
    cyc_fds_hle_t& h = hle();
    // Clears only what lies behind the configuration bytes, so those fields must stay at the front
    // of the struct.
    std::memset(reinterpret_cast<uint8_t*>(&h) + CYC_FDS_HLE_CONFIG_BYTES, 0, sizeof h - CYC_FDS_HLE_CONFIG_BYTES);
    if (h.auto_swap || h.fast_load) record_config();
}

cyc_fds_hle_t* cyc_fds_hle_state(size_t* size) {
    if (size) *size = sizeof cyc_fds_hle;
    return &cyc_fds_hle;
}

bool cyc_fds_hle_state_load(const uint8_t* data, size_t length) {
    // Only the exact size is taken, and the configuration bytes in the data are ignored in favour
    // of the current ones.
    if (length != sizeof cyc_fds_hle) return false;
    std::memcpy(reinterpret_cast<uint8_t*>(&cyc_fds_hle) + CYC_FDS_HLE_CONFIG_BYTES, data + CYC_FDS_HLE_CONFIG_BYTES,
                length - CYC_FDS_HLE_CONFIG_BYTES);
    return true;
}

void cyc_fds_hle_on_read(uint16_t address) {
    cyc_fds_hle_t& h = hle();
    if (!h.id_check) return;
    if (address == h.id_check) {
        h.anchor_cycle = cyc_cycles();
        h.armed = 1;
    } else if (address == uint16_t(h.id_check + 1) && h.armed &&
               cyc_cycles() == h.anchor_cycle + cyc_dma_stall_cycles + 1) {
        id_request();
    }
}

void cyc_fds_hle_note_rewind() {
    cyc_fds_hle.activity |= 4;
    cyc_fds_hle.rewinding = 1;
    // The rewind flag now keeps the drive busy in place of the hold.
    cyc_fds_hle.hold = 0;
}

void cyc_fds_hle_cancel_swap() {
    cyc_fds_hle_t& h = hle();
    if (h.swap_step) cyc_ring_record_ex(CYC_EV_FDS_HLE, CYC_HLE_CANCEL, h.target, h.swap_step);
    h.swap_step = 0;
    h.bump_armed = 0;
    h.poll_frames = h.quiet_frames = 0;
    // Stays set until the next ID request or a reset, so the poll watch doesn't undo a side chosen
    // by hand.
    h.bumps_off = 1;
}

void cyc_fds_hle_frame() {
    cyc_fds_hle_t& h = hle();
    // Taken and cleared at once: what is noted from here on belongs to the next frame.
    uint8_t activity = h.activity;
    uint32_t polls = h.status_polls;
    h.activity = 0;
    h.status_polls = 0;
    // Uses the hold before it is counted down below, so its last frame still counts as busy.
    h.busy = activity || h.hold > 0 || h.rewinding || (h.swap_step && h.auto_swap);
    if (activity & ACTIVITY_ID_REQUEST)
        h.hold = HOLD_FRAMES;
    else if (h.hold > 0)
        h.hold--;
    follow_span(h.busy);
    if (!h.auto_swap) return;
    if (h.swap_step == 2) {
        count_down_to_insert();
        return;
    }
    // Idle with no bump starting ends the frame here. A pending swap, or a bump started just now,
    // goes on to eject in this same frame.
    if (h.swap_step == 0 && !watch_polls(activity != 0, polls)) return;
    eject_for_swap();
}

bool cyc_fds_hle_busy() { return cyc_fds_hle.busy; }

void cyc_fds_hle_status(cyc_fds_hle_status_info* out) {
    const cyc_fds_hle_t& h = hle();
    *out = {};
    out->auto_swap = h.auto_swap;
    out->fast_load = h.fast_load;
    out->anchor_known = h.id_check != 0;
    out->busy = h.busy;
    out->pending_side = h.swap_step ? h.target : -1;
    out->swaps = h.swaps;
    out->bumps = h.bumps;
    // A span still open is counted already.
    out->load_spans = h.spans + h.span_open;
    out->id_requests = h.id_requests;
}

uint64_t cyc_fds_hle_hash(uint64_t h) {
    const cyc_fds_hle_t& s = hle();
    // With automatic swapping off the hash passes through unchanged, since this state then moves
    // no disk.
    if (!s.auto_swap) return h;
    const uint8_t values[] = {s.swap_step,        s.countdown,           s.target,
                              s.bump_armed,       s.round,               s.bumps_off,
                              s.side_before,      uint8_t(s.poll_frames), uint8_t(s.poll_frames >> 8),
                              uint8_t(s.quiet_frames), uint8_t(s.quiet_frames >> 8), uint8_t(s.hold),
                              s.rewinding};
    // The order of the values is part of the result, so moving or adding one changes the hash.
    for (uint8_t v : values) h = h * 131 + v;
    return h * 131 + 165;
}
