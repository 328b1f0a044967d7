#include "cpu.h"

#include <cstring>

#include "cpu_cycle.h"
#include "../machine/cycle.h"

cyc_cpu_t cyc_cpu;

void cyc_cpu_power_on() {
    std::memset(&cyc_cpu, 0, sizeof cyc_cpu);
    cyc_cpu.reset_pending = 1;
    cyc_cpu.reset_at_frame_start = 1;
}

void cyc_cpu_set_nmi_line(bool level) {
    if (level && !cyc_cpu.nmi_line) cyc_cpu.nmi_edge = 1;
    cyc_cpu.nmi_line = level;
}

void cyc_cpu_start_reset() {
    cyc_cpu.reset_at_frame_start = 0;
    cyc_bus_begin(0x0000, CYC_BUS_IDLE);
    cyc_bus_end(false);
    cyc_cpu_interrupt(false);
}

static uint16_t stack_address() { return uint16_t(0x0100 | cyc_cpu.s); }

// Cycles 2-7 of the one sequence BRK, IRQ, NMI and reset share; the caller's
// opcode fetch (or the reset's idle cycle) was cycle 1.
void cyc_cpu_interrupt(bool brk) {
    uint16_t pc = cyc_cpu.pc;
    uint16_t ret = brk ? uint16_t(pc + 2) : pc;
    cyc_cpu_read_cycle(brk ? uint16_t(pc + 1) : pc, 0);

    bool reset = cyc_cpu.reset_pending;
    if (reset) {
        cyc_cpu_read_cycle(stack_address(), 0);
        cyc_cpu.s--;
        cyc_cpu_read_cycle(stack_address(), 0);
        cyc_cpu.s--;
    } else {
        cyc_cpu_write_cycle(stack_address(), uint8_t(ret >> 8), 0);
        cyc_cpu.s--;
        cyc_cpu_write_cycle(stack_address(), uint8_t(ret), 0);
        cyc_cpu.s--;
    }

    // Cycle 5: a late NMI edge hijacks the sequence; the IRQ is re-polled.
    uint16_t addr = stack_address();
    uint8_t p = cyc_cpu_pack_p(brk);
    cyc_bus_begin(addr, reset ? CYC_BUS_READ : CYC_BUS_WRITE);
    if (cyc_cpu.nmi_edge) cyc_cpu.nmi_pending = 1;
    cyc_cpu.irq_pending = cyc_hw.irq_line && !cyc_cpu.i;
    if (reset)
        cyc_bus_read(addr);
    else
        cyc_bus_write(addr, p);
    cyc_bus_end(false);
    cyc_cpu.s--;

    uint16_t vector;
    if (cyc_cpu.nmi_pending) {
        vector = 0xFFFA;
        cyc_cpu.nmi_edge = 0;
    } else if (cyc_cpu.reset_pending) {
        vector = 0xFFFC;
    } else {
        vector = 0xFFFE;
    }
    uint8_t lo = cyc_cpu_read_cycle(vector, 0);
    uint8_t hi = cyc_cpu_read_cycle(uint16_t(vector + 1), CYC_MODE_LAST);
    cyc_cpu.pc = uint16_t(hi << 8 | lo);
    cyc_cpu.nmi_pending = 0;
    cyc_cpu.irq_pending = 0;
    cyc_cpu.reset_pending = 0;
    cyc_cpu.i = 1;
}

void cyc_cpu_jam() {
    cyc_cpu_read_cycle(uint16_t(cyc_cpu.pc + 1), 0);
    cyc_cpu_read_cycle(0xFFFF, 0);
    cyc_cpu_read_cycle(0xFFFE, 0);
    cyc_cpu_read_cycle(0xFFFE, 0);
    cyc_cpu.jammed = 1;
}

// A jammed CPU reads $FFFF every cycle until a reset. The plain cycles
// ahead are counted in one step; each still makes its read, for a board
// that watches the reads.
void cyc_cpu_jam_cycle() {
    uint32_t plain = cyc_clock_plain;
    if (!plain) {
        cyc_cpu_read_cycle(0xFFFF, 0);
        return;
    }
    uint8_t value = cyc_cycle::read_memory(0xFFFF);
    for (uint32_t i = 1; i < plain; i++) cyc_cart_read_snoop(0xFFFF, value);
    cyc_cycle::plain_cycles(0xFFFF, CYC_BUS_READ, plain);
}
