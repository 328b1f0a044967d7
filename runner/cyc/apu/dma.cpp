// Placeholder until the DMA units land.
#include "dma.h"

bool cyc_dma_wants_halt() { return false; }
void cyc_dma_cycle() {}
void cyc_dma_clear_implicit_abort() {}
bool cyc_apu_oam_dma_active() { return false; }
