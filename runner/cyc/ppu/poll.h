// $2002 poll loops counted in one step (cyc_poll_loop): while the PPU lags,
// a read of the status register that starts a turn of such a loop, where
// the following turns cannot read anything new and nothing else in the
// machine can change, is made as many turns later as that lasts, with those
// turns' cycles counted as plain ones in front of it. Their reads would
// have left the CPU, the PPU and the latch as the shifted read leaves them.
#pragma once
#include <cstdint>

#include "../cpu/cpu_cycle.h"
#include "../cpu/poll_loop.h"

// The read instruction of the status read under way when it may be a poll
// loop's (an absolute BIT, LDA, LDX or LDY), else -1.
extern int32_t cyc_poll_pc;
extern uint64_t cyc_poll_turns_counted;  // turns counted so, since power-on of the process

// From the PPU's port, at a status read while the PPU lags (at the read's
// access, the clock's ticks 1-11 of the cycle counted): counts the turns
// ahead that repeat this one's read, when the read is a poll loop's.
void cyc_ppu_poll_shift(uint16_t address);

// The final read of an absolute BIT, LDA, LDX or LDY at pc, interpreted or
// native: a status read is marked as a possible poll loop's.
template <unsigned Mode>
[[gnu::always_inline]] inline uint8_t cyc_poll_read(uint16_t address, uint16_t pc) {
    if (!cyc_poll_reads_status(address)) return cyc_cpu_cycles<Mode>::read(address);
    cyc_poll_pc = pc;
    uint8_t value = cyc_cpu_cycles<Mode>::read(address);
    cyc_poll_pc = -1;
    return value;
}
