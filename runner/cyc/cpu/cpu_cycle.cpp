/*
 * Runs one CPU bus cycle per call: cyc_cycle::begin, an optional interrupt poll or trace, the
 * access, then cyc_cycle::end. The access comes in as a lambda, so a real bus read and a byte the
 * caller already knows share the same timing and polling. Interpreted code can pick a cycle at run
 * time through the two tables, while callers with a fixed mode name the template directly.
 */
#include "cpu_cycle.h"

#include <utility>

#include "../machine/cycle.h"

namespace {

// A read cycle whose access is given: the bus read, or the byte native
// code already knows.
template <unsigned Mode, class Access>
[[gnu::always_inline]] inline uint8_t read_with(uint16_t address, Access access) {
    cyc_cycle::begin(address, CYC_BUS_READ);
    // The poll comes before the access, so whatever this read does to the interrupt lines cannot
    // count in its own poll. Mode 6 polls, keeps a pending IRQ and ends as the last cycle.
    if constexpr ((Mode & (CYC_MODE_POLL | CYC_MODE_POLL_KEEP_IRQ)) != 0) cyc_cpu_poll(Mode);
    uint8_t value = access();
    cyc_cycle::end(Mode & CYC_MODE_LAST);
    return value;
}

template <unsigned... M>
constexpr std::array<cyc_read_cycle_fn, 8> read_cycles(std::integer_sequence<unsigned, M...>) {
    // Expansion order puts mode M at index M, which the lookup by mode & 7 relies on.
    return {&cyc_cpu_cycles<M>::read...};
}

template <unsigned... M>
constexpr std::array<cyc_write_cycle_fn, 8> write_cycles(std::integer_sequence<unsigned, M...>) {
    return {&cyc_cpu_cycles<M>::write...};
}

// The opcode fetch of an instruction start, traced.
template <class Access>
[[gnu::always_inline]] inline uint8_t fetch_with(uint16_t pc, Access access) {
    cyc_cycle::begin(pc, CYC_BUS_READ);
    // Traced before the instruction changes any register. The mask drops bits 4 and 5 of P: with
    // only n and z set, 0xA2 becomes 0x82.
    if (cyc_trace_enabled) [[unlikely]]
        cyc_trace_insn(pc, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_cpu_pack_p(0) & 0xCF);
    uint8_t opcode = access();
    cyc_cycle::end(false);
    return opcode;
}

}  // namespace

template <unsigned Mode>
uint8_t cyc_cpu_cycles<Mode>::read(uint16_t address) {
    return read_with<Mode>(address, [] { return cyc_cycle::read_at_cpu_address(cyc_hw.cpu_addr); });
}

template <unsigned Mode>
void cyc_cpu_cycles<Mode>::write(uint16_t address, uint8_t value) {
    cyc_cycle::begin(address, CYC_BUS_WRITE);
    // Writes ignore CYC_MODE_POLL_KEEP_IRQ: mode 2 does not poll here, and mode 3 polls as mode 1.
    if constexpr ((Mode & CYC_MODE_POLL) != 0) cyc_cpu_poll(CYC_MODE_POLL);
    cyc_bus_write(cyc_hw.cpu_addr, value);
    cyc_cycle::end(Mode & CYC_MODE_LAST);
}

template <unsigned Mode>
void cyc_cpu_cycles<Mode>::known_read(uint16_t address, uint8_t value) {
    read_with<Mode>(address, [=] { return cyc_bus_read_known(address, value); });
}

// The header declares these extern and the bodies are visible only here, so dropping one breaks
// the link.
template struct cyc_cpu_cycles<0>;
template struct cyc_cpu_cycles<1>;
template struct cyc_cpu_cycles<2>;
template struct cyc_cpu_cycles<3>;
template struct cyc_cpu_cycles<4>;
template struct cyc_cpu_cycles<5>;
template struct cyc_cpu_cycles<6>;
template struct cyc_cpu_cycles<7>;

const std::array<cyc_read_cycle_fn, 8> cyc_cpu_read_cycles = read_cycles(std::make_integer_sequence<unsigned, 8>{});
const std::array<cyc_write_cycle_fn, 8> cyc_cpu_write_cycles = write_cycles(std::make_integer_sequence<unsigned, 8>{});

uint8_t cyc_cpu_fetch_cycle(uint16_t pc) {
    return fetch_with(pc, [=] { return cyc_cycle::read_at_cpu_address(pc); });
}

void cyc_cpu_fetch_known_cycle(uint16_t pc, uint8_t opcode) {
    fetch_with(pc, [=] { return cyc_bus_read_known(pc, opcode); });
}
