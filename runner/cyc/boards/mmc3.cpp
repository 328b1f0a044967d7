// The MMC3 family and its relatives: MMC3 with TxSROM and TQROM (mappers
// 4, 118, 119), the Namco 108/118/109 boards (206, 88, 95, 154, 76),
// Tengen RAMBO-1 (64, 158) and Taito TC0190/TC0690 (33, 48).
//
// The scanline IRQ of MMC3 and TC0690 (and RAMBO-1 in its A12 mode) counts
// rising edges of PPU address line A12. An edge counts only after A12 has
// been low for at least 3 CPU cycles: that filters out the short pulses of
// the sprite-pattern fetches, which come eight dots apart, so the counter
// sees one edge per line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../diag/trace.h"
#include "../ppu/ppu.h"
#include "../state/hash.h"
#include "boards.h"
#include "mmc3.h"

namespace {

auto& c = cyc_cart;

// ---- Windows ----

unsigned last_prg_8k() { return c.prg_pages / 2 - 1; }

// The swappable layout: bit 6 of bank_select exchanges the $8000 and $C000
// slots; $A000 is always `middle` and $E000 the last bank.
void map_prg_swappable(unsigned low, unsigned middle, unsigned third) {
    bool swap = c.bank_select & 0x40;
    cyc_cart_map_prg_8k(0, swap ? third : low);
    cyc_cart_map_prg_8k(1, middle);
    cyc_cart_map_prg_8k(2, swap ? low : third);
    cyc_cart_map_prg_8k(3, last_prg_8k());
}

// Two switchable 8 KB banks and the last 16 KB fixed (Namco 109, Taito).
void map_prg_two_8k(unsigned first, unsigned second) {
    cyc_cart_map_prg_8k(0, first);
    cyc_cart_map_prg_8k(1, second);
    cyc_cart_map_prg_16k(1, c.prg_pages / 4 - 1);
}

// The bank value that serves pattern window w in the MMC3 layout: two 2 KB
// banks (R0, R1, bit 0 forced by the window) in the half that bank_select
// bit 7 picks, four 1 KB banks (R2-R5) in the other. RAMBO-1's 1 KB mode
// takes R8 and R9 for the odd windows of the 2 KB half instead.
uint8_t chr_bank(const uint8_t* r, unsigned w, bool one_kb_mode) {
    static constexpr uint8_t fine_regs[4] = {0, 8, 1, 9};
    unsigned d = w ^ ((c.bank_select & 0x80) ? 4u : 0u);
    if (d >= 4) return r[d - 2];
    if (one_kb_mode) return r[fine_regs[d]];
    return uint8_t((r[d >> 1] & 0xFE) | (d & 1));
}

// ---- MMC3 and Namco 108/118 banking ----

void mmc3_sync_prg() {
    if (c.mapper == 206 && c.submapper == 1) {
        cyc_cart_map_prg_32k(0);
        return;
    }
    map_prg_swappable(c.reg[6], c.reg[7], last_prg_8k() - 1);
}

// Namco 118 boards with CHR A16 wired to PPU A12 (88, 154) see 64 KB per
// pattern half; TQROM (119) maps its 8 KB of CHR RAM for bank values with
// bit 6 set.
void mmc3_sync_chr() {
    bool a12_wired = c.mapper == 88 || c.mapper == 154;
    for (unsigned w = 0; w < 8; w++) {
        uint8_t v = chr_bank(c.reg, w, false);
        if (a12_wired) v = uint8_t((v & 0x3F) | (w >= 4 ? 0x40 : 0));
        if (c.mapper == 119 && (v & 0x40)) {
            c.chr_off[w] = c.chr_ram_offset + (v & 7) * 1024u;
            c.chr_writable[w] = 1;
            continue;
        }
        c.chr_off[w] = cyc_cart_chr_page_offset(c.mapper == 119 ? v & 0x3F : v);
        c.chr_writable[w] = c.chr_is_ram;
    }
}

void mmc3_sync() {
    mmc3_sync_prg();
    mmc3_sync_chr();
}

void mmc3_power() {
    c.reg[7] = 1;
    c.wram_readable = c.wram_writable = 1;
    mmc3_sync();
    c.mirroring = 1;
}

void namco108_power() {
    c.reg[7] = 1;
    mmc3_sync();
}

void namco154_power() {
    namco108_power();
    cyc_cart_one_screen(0);
}

// The registers that MMC3 and RAMBO-1 decode alike (address masked with
// $E001): the bank select/data pair, the IRQ latch and the IRQ enable.
// False for the others.
bool select_data_irq_write(uint16_t a, uint8_t v, uint8_t* regs, unsigned reg_mask, void (*sync)()) {
    switch (a) {
    case 0x8000: c.bank_select = v; break;
    case 0x8001: regs[c.bank_select & reg_mask] = v; break;
    case 0xC000: c.irq_latch = v; return true;
    case 0xE001: c.irq_enable = 1; return true;
    default: return false;
    }
    sync();
    return true;
}

void mmc3_write(uint16_t address, uint8_t v) {
    uint16_t a = address & 0xE001;
    if (select_data_irq_write(a, v, c.reg, 7, mmc3_sync)) return;
    switch (a) {
    case 0xA000:
        c.mirror_reg = v;
        // TxSROM drives CIRAM A10 from the CHR banks instead.
        if (c.mapper != 118) c.mirroring = (v & 1) ? 0 : 1;
        break;
    case 0xA001:
        c.ram_protect = v;
        c.wram_readable = (v >> 7) & 1;
        c.wram_writable = (v & 0xC0) == 0x80;
        break;
    case 0xC001:
        c.irq_counter = 0;
        c.irq_reload = 1;
        break;
    default: c.irq_enable = c.irq_out = 0; break;  // $E000
    }
}

// Namco 108: only $8000-$9FFF is decoded, with six-bit CHR and four-bit PRG
// banks.
void namco108_write(uint16_t address, uint8_t v) {
    if (address >= 0xA000) return;
    if (address & 1) c.reg[c.bank_select & 7] = v & ((c.bank_select & 7) < 6 ? 0x3F : 0x0F);
    else c.bank_select = v & 7;
    mmc3_sync();
}

// Mapper 154 also takes its one-screen select from bit 6 of every write.
void namco154_write(uint16_t address, uint8_t v) {
    cyc_cart_one_screen((v >> 6) & 1);
    namco108_write(address, v);
}

// Namco 109: four 2 KB CHR banks from R2-R5, the mirroring as wired.
void namco109_write(uint16_t address, uint8_t v) {
    if (address >= 0xA000) return;
    if (address & 1) c.reg[c.bank_select & 7] = v & 0x3F;
    else c.bank_select = v & 7;
    map_prg_two_8k(c.reg[6] & 0x0F, c.reg[7] & 0x0F);
    for (unsigned k = 0; k < 4; k++) cyc_cart_map_chr_2k(k, c.reg[2 + k]);
}

void namco109_power() {
    cyc_cart_map_uxrom();
    c.reg[7] = 1;
    for (unsigned w = 0; w < 8; w++) c.chr_off[w] = cyc_cart_chr_page_offset(w & 1);
}

// Nametable n (0-3) uses CIRAM page bit 7 of the bank of pattern window n.
uint16_t txsrom_ciram_a10(uint16_t address) {
    return (chr_bank(c.reg, (address >> 10) & 3, false) & 0x80) ? 0x400 : 0;
}

// CHR A15 is CIRAM A10: bit 5 of R0 for nametables 0-1, of R1 for 2-3.
uint16_t namco95_ciram_a10(uint16_t address) {
    return (c.reg[(address >> 11) & 1] & 0x20) ? 0x400 : 0;
}

// ---- The A12 counter (MMC3, TC0690) ----

// True on a rising edge of A12 after at least 3 CPU cycles low.
bool a12_rises(uint16_t vbus) {
    uint8_t a12 = (vbus >> 12) & 1;
    if (a12 == c.a12) return false;
    c.a12 = a12;
    if (!a12) {
        c.a12_low_cycle = cyc_hw.cycles;
        return false;
    }
    return cyc_hw.cycles - c.a12_low_cycle >= 3;
}

// Reloads or counts down; true when the count is zero with the IRQ enabled.
bool mmc3_counter_clock() {
    c.irq_counter = c.irq_reload || c.irq_counter == 0 ? c.irq_latch : uint8_t(c.irq_counter - 1);
    c.irq_reload = 0;
    return c.irq_counter == 0 && c.irq_enable;
}

// CYC_MMC3_TRACE, looked up once.
bool mmc3_trace_wanted() {
    static const bool wanted = std::getenv("CYC_MMC3_TRACE") != nullptr;
    return wanted;
}

void mmc3_trace(uint16_t vbus) {
    if (!mmc3_trace_wanted()) return;
    std::fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", cyc_trace_cycle_count,
                 unsigned(cyc_ppu.scanline), unsigned(cyc_ppu.dot), unsigned(c.irq_counter),
                 unsigned(c.irq_out), unsigned(vbus));
}

void mmc3_ppu_addr(uint16_t vbus) {
    if (!a12_rises(vbus)) return;
    if (mmc3_counter_clock()) c.irq_out = 1;
    mmc3_trace(vbus);
}

// A reload (or a zero count) takes the latch first, then the count runs
// down to zero. The trace prints the PPU's place and address at every
// clock: it needs the PPU in step. The TC0690 counts alike, its IRQ going
// out later.
uint32_t mmc3_rises_to_irq() {
    if (mmc3_trace_wanted()) return 0;
    if (!c.irq_enable || c.irq_out) return UINT32_MAX;
    if (c.irq_reload || c.irq_counter == 0) return c.irq_latch + 1u;
    return c.irq_counter;
}

// ---- Taito TC0190 and TC0690 ----

// The TC0690 raises its IRQ this many CPU cycles after the count reaches zero.
constexpr uint8_t TC0690_IRQ_DELAY = 22;

void taito_sync() {
    map_prg_two_8k(c.reg[0] & 0x3F, c.reg[1] & 0x3F);
    cyc_cart_map_chr_2k(0, c.reg[2]);
    cyc_cart_map_chr_2k(1, c.reg[3]);
    for (unsigned k = 0; k < 4; k++) c.chr_off[4 + k] = cyc_cart_chr_page_offset(c.reg[4 + k]);
    c.mirroring = (c.mirror_reg & 0x40) ? 0 : 1;
}

// $8000-$8003 load R0-R3, $A000-$A003 R4-R7.
void taito_bank_write(uint16_t a, uint8_t v) { c.reg[((a >> 11) & 4) | (a & 3)] = v; }

void tc0190_write(uint16_t address, uint8_t v) {
    uint16_t a = address & 0xA003;
    taito_bank_write(a, v);
    if (a == 0x8000) c.mirror_reg = v;
    taito_sync();
}

void tc0690_write(uint16_t address, uint8_t v) {
    uint16_t a = address & 0xE003;
    switch (a) {
    case 0xC000: c.irq_latch = v ^ 0xFF; break;
    case 0xC001:
        c.irq_counter = 0;
        c.irq_reload = 1;
        break;
    case 0xC002: c.irq_enable = 1; break;
    case 0xC003: c.irq_enable = c.irq_out = c.latch = 0; break;
    case 0xE000: c.mirror_reg = v; break;
    default:
        if (a < 0xC000) taito_bank_write(a, v);
        break;
    }
    taito_sync();
}

// `latch` holds the cycles left until the delayed IRQ.
void tc0690_ppu_addr(uint16_t vbus) {
    if (!a12_rises(vbus)) return;
    if (mmc3_counter_clock() && !c.irq_out && !c.latch) c.latch = TC0690_IRQ_DELAY;
    mmc3_trace(vbus);
}

void tc0690_m2_tick() {
    if (c.latch && --c.latch == 0) c.irq_out = 1;
}

bool tc0690_m2_idle() { return c.latch == 0; }

// ---- Tengen RAMBO-1 ----

void rambo_sync() {
    const uint8_t* r = c.rambo.regs;
    map_prg_swappable(r[6], r[7], r[15]);
    for (unsigned w = 0; w < 8; w++) {
        uint8_t v = chr_bank(r, w, c.bank_select & 0x20);
        c.chr_off[w] = cyc_cart_chr_page_offset(v);
        c.rambo.nt[w] = v >> 7;
    }
    if (c.mapper == 64) c.mirroring = (c.mirror_reg & 1) ? 0 : 1;
}

// $A001 is not decoded.
void rambo_write(uint16_t address, uint8_t v) {
    uint16_t a = address & 0xE001;
    if (select_data_irq_write(a, v, c.rambo.regs, 0x0F, rambo_sync)) return;
    switch (a) {
    case 0xA000:
        c.mirror_reg = v;
        rambo_sync();
        break;
    case 0xC001:
        c.rambo.cycle_mode = v & 1;
        c.irq_reload = 1;
        c.rambo.prescaler = 0;
        break;
    case 0xE000: c.irq_enable = c.irq_out = c.rambo.irq_delay = 0; break;
    default: break;
    }
}

// A reload sets bit 0 of a nonzero latch; a zero count reloads.
uint8_t rambo_counter_clock() {
    uint8_t latch = c.irq_latch ? uint8_t(c.irq_latch | 1) : 0;
    uint8_t counted = c.irq_counter ? uint8_t(c.irq_counter - 1) : c.irq_latch;
    c.irq_counter = c.irq_reload ? latch : counted;
    c.irq_reload = 0;
    return c.irq_counter;
}

// True when a count of zero starts the IRQ delay.
bool rambo_irq_due(uint8_t count) {
    return count == 0 && c.irq_enable && !c.rambo.irq_delay && !c.irq_out;
}

// In A12 mode: the rises until a count of zero with the IRQ enabled. A
// reload first takes the latch with bit 0 set, a zero count the latch.
uint32_t rambo_rises_to_irq() {
    if (c.rambo.cycle_mode || !c.irq_enable || c.irq_out) return UINT32_MAX;
    if (c.irq_reload) return c.irq_latch ? (c.irq_latch | 1u) + 1u : 1u;
    return c.irq_counter ? c.irq_counter : c.irq_latch + 1u;
}

void rambo_ppu_addr(uint16_t vbus) {
    if (!a12_rises(vbus) || c.rambo.cycle_mode) return;
    if (rambo_irq_due(rambo_counter_clock())) c.rambo.irq_delay = 2;
}

// The IRQ output follows the count by a delay; in cycle mode the counter
// is clocked every fourth CPU cycle.
void rambo_m2_tick() {
    if (c.rambo.irq_delay && --c.rambo.irq_delay == 0) c.irq_out = 1;
    if (!c.rambo.cycle_mode) return;
    c.rambo.prescaler = (c.rambo.prescaler + 1) & 3;
    if (c.rambo.prescaler == 0 && rambo_irq_due(rambo_counter_clock())) c.rambo.irq_delay = 1;
}

// In A12 mode with no IRQ delay running, the M2 tick has nothing to do.
bool rambo_m2_idle() { return !c.rambo.cycle_mode && !c.rambo.irq_delay; }

// Tengen 800037: CIRAM A10 is CHR A17 of the bank that serves the pattern
// window with the nametable's number.
uint16_t tengen800037_ciram_a10(uint16_t address) {
    return c.rambo.nt[(address >> 10) & 3] ? 0x400 : 0;
}

// The RAMBO-1 block, byte by byte in record order.
uint64_t rambo_hash(uint64_t h) { return cyc_hash_bytes(h, reinterpret_cast<const uint8_t*>(&c.rambo), sizeof c.rambo); }

constexpr cyc_board_ops mmc3_ops = {
    .power_on = mmc3_power,
    .reg_write = mmc3_write,
    .ppu_addr = mmc3_ppu_addr,
    .a12_rises_to_irq = mmc3_rises_to_irq,
};
constexpr cyc_board_ops namco108_ops = {.power_on = namco108_power, .reg_write = namco108_write};
constexpr cyc_board_ops rambo_ops = {
    .power_on = rambo_sync,
    .reg_write = rambo_write,
    .ppu_addr = rambo_ppu_addr,
    .a12_rises_to_irq = rambo_rises_to_irq,
    .m2_tick = rambo_m2_tick,
    .m2_idle = rambo_m2_idle,
    .hash = rambo_hash,
};

// The same board with CIRAM A10 driven by the board instead of the mirroring.
constexpr cyc_board_ops with_ciram_a10(cyc_board_ops ops, uint16_t (*ciram_a10)(uint16_t)) {
    ops.ciram_a10 = ciram_a10;
    return ops;
}

}  // namespace

const cyc_board_ops cyc_mmc3_ops = mmc3_ops;
const cyc_board_ops cyc_txsrom_ops = with_ciram_a10(mmc3_ops, txsrom_ciram_a10);
const cyc_board_ops cyc_namco108_ops = namco108_ops;
const cyc_board_ops cyc_namco118_ciram_ops = with_ciram_a10(namco108_ops, namco95_ciram_a10);
const cyc_board_ops cyc_namco154_ops = {.power_on = namco154_power, .reg_write = namco154_write};
const cyc_board_ops cyc_namco109_ops = {.power_on = namco109_power, .reg_write = namco109_write};
const cyc_board_ops cyc_tc0190_ops = {.power_on = taito_sync, .reg_write = tc0190_write};
const cyc_board_ops cyc_tc0690_ops = {
    .power_on = taito_sync,
    .reg_write = tc0690_write,
    .ppu_addr = tc0690_ppu_addr,
    .a12_rises_to_irq = mmc3_rises_to_irq,
    .m2_tick = tc0690_m2_tick,
    .m2_idle = tc0690_m2_idle,
};
const cyc_board_ops cyc_rambo1_ops = rambo_ops;
const cyc_board_ops cyc_tengen800037_ops = with_ciram_a10(rambo_ops, tengen800037_ciram_a10);
