// DMC sample fetches and OAM DMA, which steal whole CPU read cycles.
#pragma once
#include <cstdint>

bool cyc_dma_wants_halt();
void cyc_dma_cycle();
void cyc_dma_clear_implicit_abort();
bool cyc_apu_oam_dma_active();
