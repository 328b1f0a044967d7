// Auto-swap and fast-load: the disk handling a player would do by hand.
//
// Auto-swap watches the BIOS call that checks the disk ID (the anchor): when
// the call runs, it reads the requested ID from the game's memory, matches
// it against the disk header of every side and, when exactly one other side
// matches, ejects the side in the drive and inserts that one three frame
// ends later. A game that keeps polling the drive status with nothing else
// happening gets its disk taken out and put back (or the next side put in).
// Fast-load only watches: it says when a disk load is in progress, so that
// the hosts can run those frames unpaced.
//
// Everything lives in one 80-byte record, saved as it is ("FDSH"): its
// first 8 bytes are the configuration, which a loaded state never replaces;
// the rest is run state, cleared at power-on. It is fed by the read snoop
// (inside the bus cycle: a compare when the anchor is known, nothing else),
// by notes from the drive, and by a step at the end of every frame.
#pragma once
#include <cstddef>
#include <cstdint>

struct cyc_fds_hle_t {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check;    // BIOS address of the disk-ID check call; 0 none
    uint16_t id_pointer;  // zero-page address of the pointer to the requested ID
    uint8_t pad0[2];
    uint64_t anchor_cycle;  // CPU cycle of the last read of the anchor
    uint8_t armed;          // waiting for the read of anchor + 1
    uint8_t activity;       // this frame: bit 0 ID request, bit 1 disk I/O or transfer, bit 2 rewind
    uint8_t pad1[2];
    uint32_t status_polls;  // $4032 reads in this frame
    uint8_t rewinding;
    uint8_t pad2[3];
    int32_t hold;  // frames the load stays busy after an ID request
    uint8_t busy;
    uint8_t span_open;
    uint8_t pad3[2];
    uint32_t span_first;
    uint32_t span_last;
    uint32_t span_frames;
    uint32_t idle_frames;
    uint32_t spans;
    uint32_t id_requests;
    uint8_t swap_step;  // 0 none, 1 eject due, 2 ejected, counting down
    uint8_t countdown;
    uint8_t target;
    uint8_t bump_armed;
    uint8_t round;  // bumps since the last ID request (stops at 255)
    uint8_t bumps_off;
    uint8_t side_before;  // side in the drive when the swap ejected (255 none)
    uint8_t pad4;
    uint16_t poll_frames;
    uint16_t quiet_frames;
    uint32_t swaps;
    uint32_t bumps;
};
static_assert(sizeof(cyc_fds_hle_t) == 80, "the FDSH section is the 80-byte HLE record");

// Bytes at the start of the record that a loaded state leaves alone.
constexpr size_t CYC_FDS_HLE_CONFIG_BYTES = 8;

struct cyc_fds_hle_config {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check;
    uint16_t id_pointer;
};

struct cyc_fds_hle_status_info {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint8_t anchor_known;
    uint8_t busy;
    int32_t pending_side;  // -1 none
    uint32_t swaps;
    uint32_t bumps;
    uint32_t load_spans;  // an open span counts
    uint32_t id_requests;
};
static_assert(sizeof(cyc_fds_hle_status_info) == 24, "the HLE status is 24 bytes");

// fds.hle codes.
enum : uint16_t {
    CYC_HLE_CONFIG = 1,
    CYC_HLE_KEEP,
    CYC_HLE_SWAP,
    CYC_HLE_AMBIGUOUS,
    CYC_HLE_NOMATCH,
    CYC_HLE_WAIT,
    CYC_HLE_EJECT,
    CYC_HLE_INSERT,
    CYC_HLE_CANCEL,
};

extern cyc_fds_hle_t cyc_fds_hle;

void cyc_fds_hle_configure(const cyc_fds_hle_config& config);
// Power-on: clears the run state, keeps the configuration.
void cyc_fds_hle_reset();
// The record as the save state and the snapshot carry it.
cyc_fds_hle_t* cyc_fds_hle_state(size_t* size);
// A section's bytes over the record, its configuration kept; false for a
// length other than 80.
bool cyc_fds_hle_state_load(const uint8_t* data, size_t length);

// The read snoop: every CPU read of $8000-$FFFF and every known-value read.
void cyc_fds_hle_on_read(uint16_t address);

// Notes from the drive.
inline void cyc_fds_hle_note_status_read() { cyc_fds_hle.status_polls++; }
inline void cyc_fds_hle_note_disk_io() { cyc_fds_hle.activity |= 2; }
inline void cyc_fds_hle_note_transfer() { cyc_fds_hle.activity |= 2; }
inline void cyc_fds_hle_note_ready() { cyc_fds_hle.rewinding = 0; }
void cyc_fds_hle_note_rewind();

// The user's eject or insert: a pending swap is dropped and bumps stop
// until the next ID request.
void cyc_fds_hle_cancel_swap();
// End of every frame of a disk program.
void cyc_fds_hle_frame();
bool cyc_fds_hle_busy();
void cyc_fds_hle_status(cyc_fds_hle_status_info* out);
// The HLE's share of the hardware hash (unchanged while auto-swap is off).
uint64_t cyc_fds_hle_hash(uint64_t h);
