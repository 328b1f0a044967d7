// DMA units on the bus: the OAM copy and DMC sample fetches steal read
// cycles only, with halt and alignment cycles by the APU's parity.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/apu/pad.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "../support/bus_log.h"
#include "../support/machine_fixture.h"

using cyc_test::bus_cycle;
using cyc_test::bus_log;
using cyc_test::nrom_image;

namespace {

constexpr uint8_t LDA_ZP = 0xA5;

// A program of LDA $00 (3 cycles each, so every step flips the parity).
void boot_lda_loop(nrom_image& image) {
    for (uint16_t a = 0x8000; a < 0x9000; a += 2) image.put(a, {LDA_ZP, 0x00});
    cyc_test::boot(image);
}

void request_dmc(uint16_t address, uint16_t bytes) {
    cyc_apu.dmc_dma = cyc_apu.dmc_dma_halt = 1;
    cyc_apu.dmc_playing = 1;
    cyc_apu.dmc_addr = address;
    cyc_apu.dmc_bytes = bytes;
}

std::vector<uint8_t> oam_writes(const std::vector<bus_cycle>& cycles) {
    std::vector<uint8_t> out;
    for (const bus_cycle& c : cycles)
        if (c.letter == 'W' && c.address == 0x2004) out.push_back(c.value);
    return out;
}

int count(const std::vector<bus_cycle>& cycles, char letter, uint16_t address) {
    int n = 0;
    for (const bus_cycle& c : cycles) n += c.letter == letter && c.address == address;
    return n;
}

// Boots LDA #$02; STA $4014 after an optional 3-cycle instruction (to choose
// the parity) and fills page 2; returns whether the copy's first stolen
// cycle is a put cycle.
bool start_oam_copy(bool shift_parity) {
    nrom_image image;
    uint16_t pc = 0x8000;
    if (shift_parity) {
        image.put(pc, {LDA_ZP, 0x00});
        pc += 2;
    }
    image.put(pc, {0xA9, 0x02, 0x8D, 0x14, 0x40, 0xEA, 0xEA});
    cyc_test::boot(image);
    for (int i = 0; i < 256; i++) cyc_hw.ram[0x200 + i] = uint8_t(i * 7 + 3);
    for (int i = 0; i < 2 + shift_parity; i++) cyc_cpu_interp_step();
    return cyc_apu.put;
}

void expect_page_copied(const std::vector<bus_cycle>& cycles) {
    std::vector<uint8_t> writes = oam_writes(cycles);
    ASSERT_EQ(256u, writes.size());
    for (int i = 0; i < 256; i++) EXPECT_EQ(uint8_t(i * 7 + 3), writes[i]) << i;
}

}  // namespace

TEST(Dma, OamCopyTakes513Or514CyclesByParity) {
    std::set<bool> parities;
    for (bool shift : {false, true}) {
        bool first_put = start_oam_copy(shift);
        parities.insert(first_put);
        bus_log log;
        cyc_cpu_interp_step();  // the NOP whose opcode fetch the copy halts
        size_t stolen = log.cycles.size() - 2;
        EXPECT_EQ(first_put ? 513u : 514u, stolen);
        int halts = 0;
        for (const bus_cycle& c : log.cycles) halts += c.letter == 'H';
        EXPECT_EQ(first_put ? 1 : 2, halts);
        for (int i = 0; i < 256; i++)
            EXPECT_EQ(1, count(log.cycles, 'R', uint16_t(0x200 + i))) << i;
        expect_page_copied(log.cycles);
        EXPECT_EQ(0, cyc_apu.oam_dma);
    }
    EXPECT_EQ(2u, parities.size());
}

TEST(Dma, DmcFetchDuringOamCopyCostsTwoCycles) {
    bool first_put = start_oam_copy(false);
    bus_log log;
    log.on_cycle = [](size_t n) {
        if (n == 100) request_dmc(0xC000, 1);
    };
    cyc_cpu_interp_step();
    EXPECT_EQ((first_put ? 513u : 514u) + 2, log.cycles.size() - 2);
    EXPECT_EQ(1, count(log.cycles, 'R', 0xC000));
    expect_page_copied(log.cycles);
    EXPECT_EQ(1, cyc_apu.dmc_have_buffer);
}

TEST(Dma, DmcFetchTakesThreeOrFourCycles) {
    nrom_image image;
    image.put(0xC123, {0x77});
    boot_lda_loop(image);
    for (uint8_t put : {0, 1}) {
        if (cyc_apu.put != put) cyc_cpu_interp_step();
        request_dmc(0xC123, 5);
        bus_log log;
        cyc_cpu_interp_step();
        EXPECT_EQ(put ? 4u : 3u, log.cycles.size() - 3) << "first stolen cycle put " << int(put);
        const bus_cycle& fetch = log.cycles[log.cycles.size() - 4];
        EXPECT_EQ((bus_cycle{0xC123, 0x77, 'R'}), fetch);
        EXPECT_EQ(0x77, cyc_apu.dmc_buffer);
        EXPECT_EQ(1, cyc_apu.dmc_have_buffer);
        EXPECT_EQ(0xC124, cyc_apu.dmc_addr);
        EXPECT_EQ(4, cyc_apu.dmc_bytes);
        EXPECT_EQ(0, cyc_apu.dmc_dma);
        cyc_apu.dmc_have_buffer = 0;
    }
}

struct fetch_case {
    uint16_t addr, bytes;
    uint8_t loop, irq_enable;
    uint16_t want_addr, want_bytes;
    uint8_t want_irq, want_playing;
};

TEST(Dma, DmcFetchWrapsLoopsAndEnds) {
    const fetch_case cases[] = {
        {0xFFFF, 3, 0, 0, 0x8000, 2, 0, 1},
        {0xC200, 1, 0, 1, 0xC201, 0, 1, 0},
        {0xC200, 1, 0, 0, 0xC201, 0, 0, 0},
        {0xC200, 1, 1, 1, 0xC400, 33, 0, 1},  // restarts at $4012/$4013's sample
    };
    nrom_image image;
    boot_lda_loop(image);
    for (const fetch_case& c : cases) {
        cyc_apu_cpu_write(0x4010, uint8_t(c.irq_enable << 7 | c.loop << 6));
        cyc_apu_cpu_write(0x4012, 0x10);
        cyc_apu_cpu_write(0x4013, 0x02);
        request_dmc(c.addr, c.bytes);
        cyc_cpu_interp_step();
        EXPECT_EQ(c.want_addr, cyc_apu.dmc_addr) << c.addr;
        EXPECT_EQ(c.want_bytes, cyc_apu.dmc_bytes) << c.addr;
        EXPECT_EQ(c.want_irq, cyc_apu.dmc_irq) << c.addr;
        EXPECT_EQ(c.want_playing, cyc_apu.dmc_playing) << c.addr;
        cyc_apu.dmc_irq = 0;
    }
}

// The halted CPU's $4016 read repeats in the dummy cycles and clocks the
// port, so the CPU's own read sees the next button.
TEST(Dma, DmcFetchDuringAControllerReadSkipsAButton) {
    for (bool dmc : {false, true}) {
        nrom_image image;
        image.put(0x8000, {0xA9, 0x01, 0x8D, 0x16, 0x40,   // LDA #1; STA $4016
                           0xA9, 0x00, 0x8D, 0x16, 0x40,   // LDA #0; STA $4016
                           0xAD, 0x16, 0x40});             // LDA $4016
        cyc_test::boot(image);
        cyc_pad_set_buttons(0, 0x80);
        for (int i = 0; i < 4; i++) cyc_cpu_interp_step();
        bus_log log;
        if (dmc)
            log.on_cycle = [](size_t n) {
                if (n == 3) request_dmc(0xC000, 1);
            };
        cyc_cpu_interp_step();
        // With the fetch, bit 0 is B's and the open bus holds the fetched $EA.
        EXPECT_EQ(dmc ? 0xE0 : 0x41, cyc_cpu.a) << "with DMC " << dmc;
        EXPECT_LE(dmc ? 2 : 0, count(log.cycles, 'H', 0x4016));
    }
}

TEST(Dma, WriteCyclesAreNeverStolen) {
    nrom_image image;
    image.put(0x8000, {0x8D, 0x00, 0x03, 0xEA});  // STA $0300; NOP
    cyc_test::boot(image);
    bus_log log;
    log.on_cycle = [](size_t n) {
        if (n == 3) request_dmc(0xC000, 1);
    };
    cyc_cpu_interp_step();
    ASSERT_EQ(4u, log.cycles.size());
    EXPECT_EQ('W', log.cycles[3].letter);
    cyc_cpu_interp_step();
    EXPECT_LE(5u, log.cycles.size() - 4);  // stolen in front of the NOP's fetch
    EXPECT_EQ(1, cyc_apu.dmc_have_buffer);
}

// An implicit abort is granted a cycle while nothing plays; the cycle's end
// clears it, and the request then waits.
TEST(Dma, ImplicitAbortStealsOneCycle) {
    nrom_image image;
    boot_lda_loop(image);
    cyc_apu.dmc_dma = cyc_apu.dmc_dma_halt = 1;
    cyc_apu.implicit_abort = 1;
    bus_log log;
    cyc_cpu_interp_step();
    EXPECT_EQ(4u, log.cycles.size());
    EXPECT_EQ('H', log.cycles[0].letter);
    EXPECT_EQ(0, cyc_apu.implicit_abort);
    EXPECT_EQ(1, cyc_apu.dmc_dma);
}
