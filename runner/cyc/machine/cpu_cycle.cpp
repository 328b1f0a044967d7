/*
 * Runs whole CPU bus cycles: the ticks before the access, any interrupt poll the mode asks for,
 * the access, then tick 0.
 */
#include "cpu_cycle.h"

#include "cycle.h"

uint8_t cyc_cpu_read_cycle(uint16_t address, unsigned mode) {
    cyc_cycle::begin(address, CYC_BUS_READ);
    // Follows begin, whose tick 4 sets the NMI and IRQ inputs.
    if (mode & (CYC_MODE_POLL | CYC_MODE_POLL_KEEP_IRQ)) cyc_cpu_poll(mode);
    uint8_t value = cyc_cycle::read_at_cpu_address(address);
    cyc_cycle::end(mode & CYC_MODE_LAST);
    return value;
}

void cyc_cpu_write_cycle(uint16_t address, uint8_t value, unsigned mode) {
    cyc_cycle::begin(address, CYC_BUS_WRITE);
    if (mode & CYC_MODE_POLL) cyc_cpu_poll(CYC_MODE_POLL);
    cyc_bus_write(address, value);
    cyc_cycle::end(mode & CYC_MODE_LAST);
}

uint8_t cyc_cpu_fetch_cycle(uint16_t pc) {
    cyc_cycle::begin(pc, CYC_BUS_READ);
    // The mask 0xCF drops bits 4 and 5 of the packed flags.
    if (cyc_trace_enabled) [[unlikely]]
        cyc_trace_insn(pc, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_cpu_pack_p(0) & 0xCF);
    uint8_t opcode = cyc_cycle::read_at_cpu_address(pc);
    cyc_cycle::end(false);
    return opcode;
}
