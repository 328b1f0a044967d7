// The event ring: an always-on flight recorder of notable runtime events
// (disk activity, RAM-view changes, hook and isolated-call statistics, save
// states, presented-width changes), stamped with the CPU cycle and the frame.
//
// Invariants: record n lives in slot n & (CYC_RING_CAPACITY - 1); the oldest
// record held is max(0, count - capacity). The ring is allocated at the first
// recorded event and never freed. Runs of "fds.read", "ram.interp" and
// "fds.env" within one frame fold into the newest record (c counts the
// repeats). While muted nothing is stored or counted. Nothing is printed
// while recording; the ring is written out only on request.
#pragma once
#include <cstdint>
#include <cstdio>

enum cyc_event_kind : uint16_t {
    CYC_EV_NONE = 0,
    CYC_EV_FDS_READ = 1,
    CYC_EV_FDS_WRITE = 2,
    CYC_EV_FDS_IRQ = 3,
    CYC_EV_FDS_ACK = 4,
    CYC_EV_FDS_BYTE = 5,
    CYC_EV_FDS_MOTOR = 6,
    CYC_EV_FDS_REWIND = 7,
    CYC_EV_FDS_READY = 8,
    CYC_EV_FDS_END = 9,
    CYC_EV_FDS_SIDE = 10,
    CYC_EV_FDS_CRC = 11,
    CYC_EV_FDS_WRUN = 12,
    CYC_EV_FDS_WBLOCK = 13,
    CYC_EV_FDS_SAVE = 14,
    CYC_EV_FDS_LOAD = 15,
    CYC_EV_VIEW_VALID = 16,
    CYC_EV_VIEW_REJECT = 17,
    CYC_EV_VIEW_INVALID = 18,
    CYC_EV_VIEW_EXIT = 19,
    CYC_EV_RAM_INTERP = 20,
    CYC_EV_VIEW_FRAME = 21,
    CYC_EV_FDS_ENV = 22,
    CYC_EV_FDS_AUDIO = 23,
    CYC_EV_FDS_IDREQ = 24,
    CYC_EV_FDS_IDBYTES = 25,
    CYC_EV_FDS_SPAN = 26,
    CYC_EV_FDS_HLE = 27,
    CYC_EV_MOD_HOOK = 28,
    CYC_EV_MOD_CALL = 29,
    CYC_EV_MOD_FAIL = 30,
    CYC_EV_STATE = 31,
    CYC_EV_VIDEO = 32,
};
constexpr unsigned CYC_EVENT_KINDS = 33;
constexpr uint32_t CYC_RING_CAPACITY = 1u << 20;

struct cyc_event {
    uint64_t cycle;  // cyc_hw.cycles when recorded
    uint32_t frame;  // cyc_frame_counter when recorded
    uint16_t kind;
    uint16_t a;
    uint32_t b;
    uint32_t c;  // folded repeats (kinds 1, 20, 22) or the extra value of cyc_ring_record_ex
};
static_assert(sizeof(cyc_event) == 24, "ring records are 24 bytes");

extern const char* const cyc_event_kind_names[CYC_EVENT_KINDS];
extern uint8_t cyc_ring_muted;
extern uint32_t cyc_frame_counter;  // frames completed since power-on

void cyc_ring_reset();
void cyc_ring_record(unsigned kind, uint16_t a, uint32_t b);
void cyc_ring_record_ex(unsigned kind, uint16_t a, uint32_t b, uint32_t extra);
uint64_t cyc_ring_count();
uint64_t cyc_ring_oldest();
uint64_t cyc_ring_kind_total(unsigned kind);
bool cyc_ring_get(uint64_t index, cyc_event* out);
const char* cyc_event_kind_name(unsigned kind);
// Writes the records whose frame lies in first..last (inclusive; pass
// UINT32_MAX, or -1, for an open end).
void cyc_ring_dump(FILE* file, uint32_t first, uint32_t last);
// Once per process: when ZANDREL_CYC_RING_DUMP names a file, dump the whole
// ring there at exit.
void cyc_ring_dump_env();
void cyc_ring_dump_at_exit();
