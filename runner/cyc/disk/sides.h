// The drive's side table: the disk in the drive as raw tracks, one working
// track (what the drive reads and writes) and one original (as built at
// load, for disk saves to compare with) per side; the inserted side; the
// counters that hashes, events and disk saves read; and the write run with
// its written-block tracker.
//
// The drive record is plain and fixed in size (the isolated-call snapshot
// copies it whole); the tracks it points at are owned here and replaced only
// by the loader, a replaced side and an applied save-state section. A new
// disk is built whole before the old one is freed, so a refused image
// leaves the drive as it was.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image.h"

struct cyc_fds_side {
    uint8_t* track;  // the working track
    uint32_t track_size;
    uint8_t* original;  // as built at load; never written by the drive
    uint32_t original_size;
};
static_assert(sizeof(cyc_fds_side) == 32, "a side table entry is 32 bytes");

// A run of drive writes and the block it is writing. Cleared together
// whenever a run opens or closes.
struct cyc_fds_write_run {
    uint8_t open;
    int32_t side;
    uint32_t start;      // track position of its first byte
    int32_t bytes;       // bytes written
    uint32_t changed;    // bytes that changed the track
    int32_t block_state;  // 0 idle, 1 gap-end mark written, 2 block code written
    uint32_t block_start;  // position of the mark
    int32_t crc_bytes;     // CRC bytes written in the CRC phase
    uint8_t code;          // block code
};

struct cyc_fds_drive_t {
    cyc_fds_options options;  // as the disk was loaded
    cyc_fds_side* sides;      // side_count entries, owned by the side table
    uint32_t side_count;      // 0: no disk
    int32_t inserted;         // -1: the drive is empty
    uint8_t crc_image;        // from a CRC-bearing or QD image
    uint64_t content_hash;    // fold of every change since load; 0 at load
    uint32_t disk_writes;     // track bytes the drive changed since load
    uint64_t generation;      // bumped by every changed byte, replaced side and applied state
    cyc_fds_write_run run;
};
static_assert(sizeof(cyc_fds_drive_t) == 112, "the drive record is the 112-byte snapshot block");

extern cyc_fds_drive_t cyc_fds_drive;

// Recognises the image (the options' QD flag reads it as QD), builds every
// side's tracks by the options' profile and CRC mode, and installs them with
// the boot side inserted (the drive empty when there is no such side). False,
// with the drive unchanged, for no image, no whole side or no memory.
bool cyc_fds_load_image(const uint8_t* image, uint64_t size, const cyc_fds_options* options);

// The content hash's fold: (h XOR value) x the FNV-1a-64 prime.
inline uint64_t cyc_fds_fold_change(uint64_t h, uint64_t value) { return (h ^ value) * 0x100000001B3ull; }

bool cyc_fds_is_disk_program();  // the cartridge is the disk system
uint32_t cyc_fds_side_count();
int32_t cyc_fds_inserted_side();
// A side's working or original track and its size; null past the count.
const uint8_t* cyc_fds_side_data(uint32_t side, uint32_t* size);
const uint8_t* cyc_fds_side_original(uint32_t side, uint32_t* size);
uint32_t cyc_fds_disk_writes();
uint64_t cyc_fds_disk_generation();
bool cyc_fds_motor_on();  // a disk program, a side inserted and the motor on
bool cyc_fds_writing();   // the same, with a write run open

// The user's eject and insert (fds.side reason 0): refused (false, nothing
// recorded) when the drive is already empty, or not empty, or the side does
// not exist. The eject closes an open write run first.
bool cyc_fds_eject();
bool cyc_fds_insert(uint32_t side);
// The same with the reason the fds.side event records.
bool cyc_fds_eject_with_reason(uint8_t reason);
bool cyc_fds_insert_with_reason(uint32_t side, uint8_t reason);
// New working-track bytes for a side (disk-save and IPS import). Refused for
// no bytes, a side past the count, the inserted side while its motor runs,
// or no memory for a new size.
bool cyc_fds_replace_side(uint32_t side, const uint8_t* bytes, uint32_t size);

// Every side's working track from a save-state section, in side order:
// new buffers are had first where a size differs, so without memory the
// result is false with nothing changed.
struct cyc_fds_track_view {
    const uint8_t* bytes;
    uint32_t size;
};
bool cyc_fds_store_working_tracks(const cyc_fds_track_view* tracks);
