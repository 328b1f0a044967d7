// The interrupt-poll marks every CPU read and write cycle carries, whether
// the interpreter or a translated unit makes it. Units include this header
// with the bus and clock headers, and carry their own copies of the cycle
// routines of cpu_cycle.h.
#pragma once

enum cyc_cycle_mode : unsigned {
    CYC_MODE_POLL = 1,           // poll NMI edge and IRQ line on this cycle
    CYC_MODE_POLL_KEEP_IRQ = 2,  // poll, but keep an IRQ already pending (reads only)
    CYC_MODE_LAST = 4,           // the instruction's last cycle (for the trace)
};
