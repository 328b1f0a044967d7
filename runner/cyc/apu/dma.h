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

void cyc_dma_start_oam(uint8_t page);  // $4014 write
bool cyc_dma_wants_halt();
void cyc_dma_cycle();
void cyc_dma_clear_implicit_abort();
bool cyc_apu_oam_dma_active();
