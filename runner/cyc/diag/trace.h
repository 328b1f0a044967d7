// Instruction and bus trace: every instruction start and every bus cycle
// feed one running 64-bit hash; for one chosen frame they are also written
// as text lines. The interpreter and native code call the same entry points,
// so equal behaviour gives equal traces.
#pragma once
#include <cstdint>
#include <cstdio>

struct cyc_trace_observation {
    uint32_t cycle;
    uint16_t address;
    uint8_t value;
    uint8_t data_bus;
    uint8_t letter;  // 'R', 'W', '-' or 'H'
    uint8_t dma;
    uint8_t halt;
    uint8_t last;
};
using cyc_trace_observer_fn = void (*)(const cyc_trace_observation&);

extern uint8_t cyc_trace_enabled;
extern uint64_t cyc_trace_hash;
extern uint32_t cyc_trace_cycle_count;
extern FILE* cyc_trace_file;
extern cyc_trace_observer_fn cyc_trace_observer;

void cyc_trace_insn(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_bus_access(uint16_t address, uint8_t value, bool write);
void cyc_trace_mark_dma(bool halt);
void cyc_trace_cycle(bool last, uint8_t data_bus);
