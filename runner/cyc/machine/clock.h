// Master clock and bus cycle.
//
// Every CPU bus cycle is cyc_bus_begin, one access (bus.h), cyc_bus_end.
// Between them the clock runs twelve master ticks: PPU half-dots, the NMI
// input and the IRQ line at tick 4, the board's M2 tick and the APU step at
// tick 0, the disk drive at tick 11. Ticks 1-11 run in begin (before
// the access), tick 0 in end (after it). PPU register accesses may pull ticks
// ahead with cyc_clock_catch_up; no tick ever runs twice or is skipped.
#pragma once
#include <cstdint>

struct cyc_hw_t {
    uint8_t tick;          // next master tick to run, 0-11
    uint8_t align;         // CPU/PPU alignment 0-3
    uint8_t pad0[6];
    uint64_t cycles;       // CPU cycles since power-on, DMA included
    uint16_t cpu_addr;     // address of the current CPU bus cycle
    uint8_t cpu_reading;   // current cycle is a read (DMA may only steal reads)
    uint8_t data_bus;      // external data bus (open-bus value)
    uint8_t internal_bus;  // CPU internal bus (not updated by $4015 reads)
    uint8_t data_driven;   // last read was driven by a device
    uint8_t irq_line;      // IRQ input as computed at tick 4
    uint8_t ram[2048];     // CPU RAM, mirrored to $1FFF
    uint8_t pad1;
};
static_assert(sizeof(cyc_hw_t) == 2072, "HW save-state section is 2072 bytes");

extern cyc_hw_t cyc_hw;

// True when a saved record may replace the running one: its tick and
// alignment lie in their ranges (the tick picks the clock's next work).
bool cyc_hw_state_check(const cyc_hw_t& saved);

enum cyc_bus_kind : uint8_t { CYC_BUS_IDLE = 0, CYC_BUS_READ = 1, CYC_BUS_WRITE = 2 };

extern uint32_t cyc_dma_stall_cycles;  // DMA cycles stolen inside the current bus cycle
// Plain cycles ahead: bus cycles in which nothing is due but counting (see
// cycle.h). Whatever may bring an event nearer sets it to 0; the next full
// cycle counts afresh.
extern uint32_t cyc_clock_plain;
extern uint8_t cyc_frame_done;         // stop at the next instruction start
extern uint8_t cyc_vblank_reached;     // the PPU reached line 241 dot 1
extern uint8_t cyc_frame_log_point;    // the PPU reached the frame-log line
extern int32_t cyc_frame_log_line;     // line that raises the frame-log point (-1 none)
extern uint8_t cyc_isolated;           // isolated mod call: clock stands still
extern uint64_t cyc_isolated_cycles;
extern uint64_t cyc_isolated_budget;

// Code outside the machine (the hooks, the store watch, the trace observer,
// the save states, the TCP commands and the game's mod) looks at the machine or
// runs in the middle of a frame only while it holds what cyc_machine_sync
// returns: inside the frame loop the PPU may lag behind the clock (ppu.h)
// and the APU owe its channels' work (apu.h); cyc_machine_sync brings both
// up to the clock and keeps them in step with the clock until the hold ends,
// whatever the outside code reads, changes or runs meanwhile.
class [[nodiscard]] cyc_machine_synced {
  public:
    ~cyc_machine_synced();
    cyc_machine_synced(const cyc_machine_synced&) = delete;
    cyc_machine_synced& operator=(const cyc_machine_synced&) = delete;

  private:
    friend cyc_machine_synced cyc_machine_sync();
    cyc_machine_synced(bool lagged, bool deferred) : lagged(lagged), deferred(deferred) {}
    bool lagged;    // the PPU lagged before, and lags again after
    bool deferred;  // the APU deferred its channels' work, and does again after
};
cyc_machine_synced cyc_machine_sync();

void cyc_bus_begin(uint16_t address, cyc_bus_kind kind);
void cyc_bus_end(bool last);
void cyc_clock_catch_up(int n);
