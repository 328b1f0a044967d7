#include "capture.h"

#include "../diag/ring.h"
#include "views.h"

// One folded "ram.interp" record per 1 KB chunk and frame.
void cyc_capture_insn(uint16_t pc) {
    cyc_view_counters.ram_interpreted++;
    cyc_ring_record(CYC_EV_RAM_INTERP, pc, pc & 0xFC00u);
}
