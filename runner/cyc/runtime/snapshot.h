// An in-memory copy of everything an isolated mod call may change: CPU,
// clock record with CPU RAM, the whole cartridge record (buffer pointers and
// PRG RAM included), CHR RAM, PPU, APU, the VRC7 sound core, the disk
// drive's record (its inserted side, counters and write run; not the
// tracks), the RAM-view totals and states (memory comes back without the
// store watch, so a view must come back with it) and the frame flags. It
// leaves out the picture buffers, the audio ring, the trace, the event ring
// and the hook state, which an isolated call does not touch.
//
// Invariants: a snapshot is sized for the cartridge it was allocated under
// (cyc_snapshot_fits tells whether it still is); capture and restore copy
// the same fields in the same order, and restore leaves the PPU and APU to
// choose their paths afresh.
#pragma once
#include <cstddef>
#include <cstdint>

struct cyc_snapshot;

// Null when memory runs short (nothing stays allocated then).
cyc_snapshot* cyc_snapshot_alloc();
void cyc_snapshot_free(cyc_snapshot* s);
// The running machine's variable parts have the sizes the snapshot holds.
bool cyc_snapshot_fits(const cyc_snapshot* s);
void cyc_snapshot_capture(cyc_snapshot* s);
void cyc_snapshot_restore(const cyc_snapshot* s);
// The snapshot's copy of the 2 KB CPU RAM.
const uint8_t* cyc_snapshot_ram(const cyc_snapshot* s);
// The snapshot's copy of PRG RAM: 32768 bytes for a disk program, none
// without work RAM, else the work RAM's size (at most 131072).
const uint8_t* cyc_snapshot_prg_ram(const cyc_snapshot* s, size_t* size);
