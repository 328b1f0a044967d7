// The DMC sample fetch and the OAM copy started by $4014. Both take only
// CPU read cycles: cyc_bus_begin asks cyc_dma_wants_halt after ticks 1-11
// and, while it says yes, runs one whole stolen cycle through
// cyc_dma_cycle. Their request flags live in the APU record.
//
// A stolen cycle is a put or a get cycle by the APU's parity: OAM writes
// and dummy (halt or alignment) cycles take put cycles, sample fetches and
// OAM reads take get cycles. A dummy cycle re-reads the halted CPU's
// address, with that read's side effects.
#pragma once
#include <cstdint>

#include "../machine/clock.h"
#include "apu.h"

void cyc_dma_start_oam(uint8_t page);  // $4014 write
void cyc_dma_cycle();

inline bool cyc_dma_wants_halt() {
    const auto& a = cyc_apu;
    return cyc_hw.cpu_reading && ((a.dmc_dma && (a.implicit_abort | a.dmc_playing)) || a.oam_dma);
}

inline void cyc_dma_clear_implicit_abort() {
    if (cyc_apu.dmc_dma && cyc_apu.implicit_abort) cyc_apu.implicit_abort = 0;
}

inline bool cyc_apu_oam_dma_active() { return cyc_apu.oam_dma != 0; }
