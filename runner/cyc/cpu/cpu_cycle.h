// The per-cycle and arithmetic routines every instruction is written in,
// whether interpreted or translated: one bus cycle each, polling interrupts
// on exactly the cycles an instruction marks. The interpreter and native
// units share them; units read the bytes they already know through the
// known-byte cycles.
#pragma once
#include <array>
#include <cstdint>

#include "../machine/bus.h"
#include "../machine/clock.h"
#include "cpu.h"

enum cyc_cycle_mode : unsigned {
    CYC_MODE_POLL = 1,           // poll NMI edge and IRQ line on this cycle
    CYC_MODE_POLL_KEEP_IRQ = 2,  // poll, but keep an IRQ already pending (reads only)
    CYC_MODE_LAST = 4,           // the instruction's last cycle (for the trace)
};

// Poll of a read cycle: runs after ticks 1-11 and before the access.
[[gnu::always_inline]] inline void cyc_cpu_poll(unsigned mode) {
    if (cyc_cpu.nmi_edge) cyc_cpu.nmi_pending = 1;
    if ((mode & CYC_MODE_POLL) || !cyc_cpu.irq_pending)
        cyc_cpu.irq_pending = cyc_hw.irq_line && !cyc_cpu.i;
}

// Whole bus cycles: begin, the poll the mode asks for, the access, end.
// There is one function for each mode (by its three bits), so that a cycle
// keeps nothing in registers but its address and value.
using cyc_read_cycle_fn = uint8_t (*)(uint16_t address);
using cyc_write_cycle_fn = void (*)(uint16_t address, uint8_t value);
extern const std::array<cyc_read_cycle_fn, 8> cyc_cpu_read_cycles;
extern const std::array<cyc_write_cycle_fn, 8> cyc_cpu_write_cycles;

// The same cycles of one mode, for callers that know it at compile time
// (native code calls them directly); the third reads a byte the caller
// already knows (native code's own opcodes and operands).
template <unsigned Mode>
struct cyc_cpu_cycles {
    static uint8_t read(uint16_t address);
    static void write(uint16_t address, uint8_t value);
    static void known_read(uint16_t address, uint8_t value);
};
extern template struct cyc_cpu_cycles<0>;
extern template struct cyc_cpu_cycles<1>;
extern template struct cyc_cpu_cycles<2>;
extern template struct cyc_cpu_cycles<3>;
extern template struct cyc_cpu_cycles<4>;
extern template struct cyc_cpu_cycles<5>;
extern template struct cyc_cpu_cycles<6>;
extern template struct cyc_cpu_cycles<7>;

inline uint8_t cyc_cpu_read_cycle(uint16_t address, unsigned mode) {
    return cyc_cpu_read_cycles[mode & 7](address);
}
inline void cyc_cpu_write_cycle(uint16_t address, uint8_t value, unsigned mode) {
    cyc_cpu_write_cycles[mode & 7](address, value);
}
// The opcode fetch of an instruction start, traced; the second form for
// native code, which knows the opcode.
uint8_t cyc_cpu_fetch_cycle(uint16_t pc);
void cyc_cpu_fetch_known_cycle(uint16_t pc, uint8_t opcode);

inline uint8_t cyc_cpu_pack_p(unsigned b) {
    return uint8_t(cyc_cpu.n << 7 | cyc_cpu.v << 6 | 0x20 | b << 4 | cyc_cpu.d << 3 |
                   cyc_cpu.i << 2 | cyc_cpu.z << 1 | cyc_cpu.c);
}

inline void cyc_cpu_unpack_p(uint8_t p) {
    cyc_cpu.c = p & 1;
    cyc_cpu.z = (p >> 1) & 1;
    cyc_cpu.i = (p >> 2) & 1;
    cyc_cpu.d = (p >> 3) & 1;
    cyc_cpu.v = (p >> 6) & 1;
    cyc_cpu.n = p >> 7;
}

inline void cyc_cpu_set_zn(uint8_t value) {
    cyc_cpu.z = value == 0;
    cyc_cpu.n = value >> 7;
}

// The 2A03 has no decimal mode: d is ignored.
inline void cyc_cpu_adc(uint8_t m) {
    unsigned a = cyc_cpu.a;
    unsigned sum = a + m + cyc_cpu.c;
    cyc_cpu.v = ((~(a ^ m) & (a ^ sum)) >> 7) & 1;
    cyc_cpu.c = sum > 0xFF;
    cyc_cpu.a = uint8_t(sum);
    cyc_cpu_set_zn(cyc_cpu.a);
}

inline void cyc_cpu_sbc(uint8_t m) {
    int a = cyc_cpu.a;
    int r = a - m - (1 - cyc_cpu.c);
    cyc_cpu.v = (((a ^ m) & (a ^ r)) >> 7) & 1;
    cyc_cpu.c = r >= 0;
    cyc_cpu.a = uint8_t(r);
    cyc_cpu_set_zn(cyc_cpu.a);
}
