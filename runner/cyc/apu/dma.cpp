/*
 * Spends each stolen CPU cycle on one bus access, chosen by the put/get parity, the pending
 * requests and the halt flags. The OAM copy alternates a read that latches a byte with a put that
 * sends it to $2004. Both engines share oam_dma_aligned: a sample fetch clears it, so the next put
 * is a dummy.
 */
#include "dma.h"

#include "../machine/bus.h"
#include "../machine/clock.h"
#include "../diag/trace.h"
#include "apu.h"

namespace {

void dummy_cycle() {
    if (cyc_trace_enabled) cyc_trace_mark_dma(true);
    cyc_bus_read_decode(cyc_hw.cpu_addr);
}

void oam_write() {
    auto& a = cyc_apu;
    if (!a.oam_dma_aligned) {
        dummy_cycle();
        return;
    }
    cyc_bus_write_decode(0x2004, a.oam_dma_value);
    if (++a.oam_dma_index == 0) {
        a.oam_dma = 0;
        a.oam_dma_aligned = 0;
    }
}

void oam_read() {
    auto& a = cyc_apu;
    a.oam_dma_aligned = 1;
    a.oam_dma_value = cyc_bus_read_decode(uint16_t(a.oam_dma_page << 8 | a.oam_dma_index));
}

void dmc_fetch() {
    auto& a = cyc_apu;
    a.dmc_buffer = cyc_bus_read_decode(a.dmc_addr);
    a.dmc_have_buffer = 1;
    // Sample addresses stay in $8000-$FFFF, so $FFFF is followed by $8000.
    a.dmc_addr = a.dmc_addr == 0xFFFF ? 0x8000 : uint16_t(a.dmc_addr + 1);
    if (a.dmc_bytes) a.dmc_bytes--;
    if (a.dmc_bytes == 0) {
        if (a.dmc_loop) {
            a.dmc_bytes = a.dmc_sample_len;
            a.dmc_addr = a.dmc_sample_addr;
        } else {
            a.dmc_playing = 0;
            if (a.dmc_irq_enable) a.dmc_irq = 1;
        }
    }
    a.dmc_dma = 0;
    a.oam_dma_aligned = 0;  // an interrupted OAM copy reads its byte again
    a.dmc_dma_cooldown = 2;
    cyc_apu_wake();
}

}  // namespace

void cyc_dma_start_oam(uint8_t page) {
    auto& a = cyc_apu;
    a.oam_dma = 1;
    a.oam_dma_first = 1;
    a.oam_dma_page = page;
    a.oam_dma_index = 0;
}

void cyc_dma_cycle() {
    auto& a = cyc_apu;
    if (cyc_trace_enabled) cyc_trace_mark_dma(false);
    bool dmc = a.dmc_dma, oam = a.oam_dma;
    if (oam && a.oam_dma_first) {
        a.oam_dma_first = 0;
        // A copy starting on a get cycle loses that cycle and the unaligned put after it: 2 + 512
        // = 514 cycles with no sample fetch between. Starting on a put costs 513.
        if (!a.put) a.oam_dma_halt = 1;
    }
    if (a.put) {
        // Put cycles write OAM; no halt is paid off here.
        if (oam && !a.oam_dma_halt) oam_write();
        else dummy_cycle();
        return;
    }
    // Get cycles read. The DMC goes first once its halt is paid.
    if (dmc && !a.dmc_dma_halt) dmc_fetch();
    else if (oam && !a.oam_dma_halt) oam_read();
    else dummy_cycle();
    a.dmc_dma_halt = 0;
    a.oam_dma_halt = 0;
}
