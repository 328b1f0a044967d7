// A $2002 poll loop: an absolute BIT, LDA, LDX or LDY of the PPU's status
// register (or a mirror), after LDA perhaps an AND #mask, then a branch back
// to the read. A turn's result is fixed by the byte read and by registers
// the turn never writes (BIT tests A; the loads overwrite what they set), so
// a turn that reads what the turn before it read leaves the CPU as that one
// left it. The interpreter and the translator find loops by the same bytes.
#pragma once
#include <cstdint>

#include "cpu.h"

struct cyc_poll_loop {
    uint8_t turn = 0;      // cycles of one turn with the branch taken; 0: no poll loop
    uint8_t read_op = 0;   // $2C BIT, $AD LDA, $AE LDX, $AC LDY
    uint8_t mask = 0xFF;   // the AND after LDA
    uint8_t branch = 0;    // the branch opcode
    uint16_t address = 0;  // the register read
};

constexpr unsigned CYC_POLL_LOOP_BYTES = 7;  // the most a loop takes

constexpr bool cyc_poll_reads_status(uint16_t address) { return (address & 0xE007) == 0x2002; }
constexpr bool cyc_poll_read_op(uint8_t op) { return op == 0x2C || op == 0xAD || op == 0xAE || op == 0xAC; }

// The loop whose read starts at pc, from the bytes there (code[0] at pc).
constexpr cyc_poll_loop cyc_poll_loop_at(uint16_t pc, const uint8_t (&code)[CYC_POLL_LOOP_BYTES]) {
    uint8_t op = code[0];
    if (!cyc_poll_read_op(op)) return {};
    uint16_t address = uint16_t(code[2] << 8 | code[1]);
    if (!cyc_poll_reads_status(address)) return {};
    unsigned at = 3, cycles = 4;
    uint8_t mask = 0xFF;
    if (op == 0xAD && code[3] == 0x29) {
        mask = code[4];
        at = 5;
        cycles = 6;
    }
    uint8_t branch = code[at];
    if ((branch & 0x1F) != 0x10) return {};
    uint16_t from = uint16_t(pc + at + 2);
    uint16_t target = uint16_t(from + int8_t(code[at + 1]));
    if (target != pc) return {};
    cycles += (target ^ from) & 0xFF00 ? 4 : 3;
    return {uint8_t(cycles), op, mask, branch, address};
}

// Whether a turn that reads `value` branches back, from the CPU's registers.
inline bool cyc_poll_goes_round(const cyc_poll_loop& loop, uint8_t value) {
    const auto& c = cyc_cpu;
    unsigned n, v = c.v, z;
    if (loop.read_op == 0x2C) {
        n = value >> 7;
        v = (value >> 6) & 1;
        z = (c.a & value) == 0;
    } else {
        uint8_t r = loop.read_op == 0xAD ? uint8_t(value & loop.mask) : value;
        n = r >> 7;
        z = r == 0;
    }
    // Bits 6-7 of a branch opcode pick N, V, C or Z; bit 5 the value taken.
    const unsigned flags[4] = {n, v, c.c, z};
    return flags[loop.branch >> 6] == ((loop.branch >> 5) & 1u);
}
