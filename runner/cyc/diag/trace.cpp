/*
 * Folds instruction starts and bus cycles into a running hash, with optional text lines and an
 * observer call for each cycle. Bus accesses and DMA marks only fill the shared notes;
 * cyc_trace_cycle reports them, advances the counter and clears them. It must therefore come last
 * in each cycle.
 */
#include "trace.h"

#include "../machine/clock.h"

uint8_t cyc_trace_enabled;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_cycle_count;
FILE* cyc_trace_file;
cyc_trace_observer_fn cyc_trace_observer;

namespace {

struct cycle_notes {
    uint8_t noted;
    uint16_t address;
    uint8_t value;
    uint8_t write;
    uint8_t dma;
    uint8_t halt;
};
cycle_notes notes;

// Each step depends on the previous hash, so the order of events matters as well as their content.
void mix(uint64_t v) {
    uint64_t h = cyc_trace_hash;
    cyc_trace_hash = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

}  // namespace

void cyc_trace_insn(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
    mix(uint64_t(pc) << 32 | uint64_t(a) << 24 | uint64_t(x) << 16 | uint64_t(y) << 8 | s |
        uint64_t(1) << 48);
    mix(p);
    if (cyc_trace_file)
        std::fprintf(cyc_trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n",
                     cyc_trace_cycle_count, pc, a, x, y, s, p);
}

void cyc_trace_bus_access(uint16_t address, uint8_t value, bool write) {
    // The first access noted in a cycle wins; later ones are ignored until the notes are cleared.
    if (notes.noted) return;
    notes.noted = 1;
    notes.address = address;
    notes.value = value;
    notes.write = write;
}

void cyc_trace_mark_dma(bool halt) {
    notes.dma = 1;
    notes.halt = halt;
}

void cyc_trace_cycle(bool last, uint8_t data_bus) {
    char letter = !notes.noted ? '-' : notes.write ? 'W' : 'R';
    if (cyc_trace_observer) {
        auto synced = cyc_machine_sync();  // outside code sees the machine as it stands
        cyc_trace_observer({cyc_trace_cycle_count, notes.address, notes.value, data_bus,
                            uint8_t(notes.dma && notes.halt ? 'H' : letter), notes.dma,
                            notes.halt, last});
    }
    if (notes.dma && notes.halt) {
        // A halted cycle hashes only this marker; its address appears in the text but doesn't
        // affect the hash.
        mix(uint64_t(1) << 49);
        if (cyc_trace_file)
            std::fprintf(cyc_trace_file, "%u H (%04X)\n", cyc_trace_cycle_count, notes.address);
    } else {
        // Lowercase marks DMA accesses in the hash and text; the observer has already received the
        // capital letter.
        if (notes.dma && letter != '-') letter = char(letter + ('a' - 'A'));
        bool done = last && !notes.dma;
        mix(uint64_t(uint8_t(letter)) << 40 | uint64_t(notes.address) << 16 |
            uint64_t(notes.value) << 8 | data_bus | uint64_t(done) << 48);
        if (cyc_trace_file)
            std::fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", cyc_trace_cycle_count,
                         letter, notes.address, notes.value, data_bus, done ? " done" : "");
    }
    cyc_trace_cycle_count++;
    notes = {};
}
