// The disk's share of the machine's state: its folds into the hardware and
// memory hashes, the "fds." lines of the state dump, the drive record's
// snapshot around isolated calls, and the save-state section "FDSM" that
// carries the working tracks.
//
// "FDSM" (little-endian): the 20 option bytes, the side count, the inserted
// side, the CRC-image flag, the content hash, the disk write count, the
// generation, the write run and its block tracker in a 96-byte header; then
// per side its original track's length and CRC-32 and its working track's
// size and bytes. The originals are not carried: a loader rebuilds them from
// the image, and the CRC-32 proves it is the same image. A section is
// outside input: every length is checked against the section before a byte
// of it is used, and nothing is applied unless the whole section passed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t CYC_FDSM_HEADER = 96;

// The drive and audio registers, the inserted side, the profile and the
// write position folded into the hardware hash.
uint64_t cyc_fds_hash_regs(uint64_t h);
// The inserted side and the content hash mixed into the memory hash.
uint64_t cyc_fds_hash_disk(uint64_t h);
// The drive's "fds." lines of the state dump.
void cyc_fds_print_state(FILE* file);

// The drive record as a block; the restore keeps the live side table.
size_t cyc_fds_snapshot_size();
void cyc_fds_snapshot_save(uint8_t* buffer);
void cyc_fds_snapshot_restore(const uint8_t* buffer);

// The section's size; with a buffer of at least that capacity it is written.
size_t cyc_fds_disk_state_save(uint8_t* buffer, size_t capacity);
// True when the section belongs to the loaded image and options (apply
// false only checks); with apply true the working tracks and counters are
// taken and the generation moves on. An apply that fails (no memory for a
// track) changes nothing.
bool cyc_fds_disk_state_load(const uint8_t* data, size_t length, bool apply);
