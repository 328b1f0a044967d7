// The 6502 register record and its sequences outside ordinary instructions:
// power-on, the NMI edge detector, the shared 7-cycle BRK/IRQ/NMI/reset
// sequence (with NMI hijack and IRQ re-poll) and JAM.
//
// Interrupts are taken only at instruction starts; the pending flags are set
// only by the per-cycle polls (cpu_cycle.h) and by the poll in cycle 5 of the
// interrupt sequence.
#pragma once
#include <cstdint>

struct cyc_cpu_t {
    uint16_t pc;  // address of the running instruction; written when it completes
    uint8_t a, x, y, s;
    uint8_t c, z, i, d, v, n;  // flags, one byte each, 0 or 1
    uint8_t nmi_line;
    uint8_t nmi_edge;
    uint8_t nmi_pending;
    uint8_t irq_pending;
    uint8_t reset_pending;
    uint8_t jammed;
    uint8_t reset_at_frame_start;
    uint8_t pad;
};
static_assert(sizeof(cyc_cpu_t) == 20, "CPU save-state section is 20 bytes");

extern cyc_cpu_t cyc_cpu;

void cyc_cpu_power_on();
void cyc_cpu_set_nmi_line(bool level);
void cyc_cpu_start_reset();
void cyc_cpu_interrupt(bool brk);
void cyc_cpu_jam();
void cyc_cpu_jam_cycle();
void cyc_cpu_interp_step();
