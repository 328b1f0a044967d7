// MMC1 and MMC1A (mappers 1 and 155): the serial-port bank controller.
//
// On boards with more than 256 KB of PRG the outer 256 KB bank, and on
// boards with banked work RAM the work-RAM bank, come from a CHR register;
// in 4 KB CHR mode which of the two depends on PPU A12, so the board watches
// the PPU address bus and re-syncs when A12 changes. Where the two registers
// agree in the bits that matter (or in 8 KB mode) nothing depends on A12:
// the board only records it then, and the PPU may lag behind the clock.
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "boards.h"

namespace {

bool mmc1a() { return cyc_cart.mapper == 155 || cyc_cart.submapper == 3; }

// The CHR register that supplies the outer and work-RAM bank bits.
uint8_t selected_chr() {
    const auto& c = cyc_cart;
    return (c.ctrl & 0x10) && c.a12 ? c.chr1 : c.chr0;
}

void map_prg(unsigned outer) {
    const auto& c = cyc_cart;
    unsigned p = c.prg & 0x0F;
    bool bypass = mmc1a() && (c.prg & 0x10);
    switch ((c.ctrl >> 2) & 3) {
    case 0:
    case 1:
        cyc_cart_map_prg_32k((outer | p) >> 1);
        break;
    case 2:
        cyc_cart_map_prg_16k(0, outer | (bypass ? c.prg & 8 : 0));
        cyc_cart_map_prg_16k(1, outer | p);
        break;
    default:
        cyc_cart_map_prg_16k(0, outer | p);
        cyc_cart_map_prg_16k(1, outer | (bypass ? (c.prg & 8) | 7 : 15));
        break;
    }
    if (c.submapper == 5) cyc_cart_map_prg_32k(0);
}

void map_chr() {
    const auto& c = cyc_cart;
    if (c.ctrl & 0x10) {
        cyc_cart_map_chr_4k(0, c.chr0);
        cyc_cart_map_chr_4k(1, c.chr1);
    } else {
        cyc_cart_map_chr_8k(c.chr0 >> 1);
    }
}

// The bits of the selected CHR register that bank work RAM, by the sizes.
struct wram_bank_bits {
    uint8_t mask, shift;
};
wram_bank_bits wram_banking() {
    const auto& c = cyc_cart;
    if (c.chr_pages > 8 && c.wram_size >= 16384) return {0x10, 4};
    if (c.wram_size == 32768) return {0x0C, 2};
    if (c.wram_size == 16384) return {0x08, 3};
    return {0, 0};
}

// SNROM disables its work RAM through CHR A16 (bit 4).
bool snrom() {
    const auto& c = cyc_cart;
    return c.chr_pages <= 8 && c.prg_pages <= 64 && c.wram_size == 8192;
}

// The outer 256 KB PRG bank (bit 4) of the largest boards.
uint8_t outer_bank_bits() { return cyc_cart.prg_pages >= 65 ? 0x10 : 0; }

void map_wram(uint8_t g) {
    auto& c = cyc_cart;
    wram_bank_bits banking = wram_banking();
    c.wram_offset = ((g & banking.mask) >> banking.shift) * 8192u;
    bool off = ((c.prg & 0x10) && !mmc1a()) || (snrom() && (g & 0x10));
    c.wram_readable = c.wram_writable = !off;
}

void sync() {
    auto& c = cyc_cart;
    static constexpr uint8_t mirroring_of_ctrl[4] = {2, 3, 1, 0};
    c.mirroring = c.submapper == 7 ? (c.header_vertical ? 1 : 0) : mirroring_of_ctrl[c.ctrl & 3];
    uint8_t g = selected_chr();
    map_prg(g & outer_bank_bits());
    map_chr();
    map_wram(g);
}

void power_on() {
    cyc_cart.ctrl = 0x0C;
    sync();
}

// One bit per write; the fifth completes a register. The second write of a
// read-modify-write instruction (the very next cycle) does not reach the chip.
void reg_write(uint16_t address, uint8_t value) {
    auto& c = cyc_cart;
    if (cyc_hw.cycles == c.guard_cycle + 1) return;
    c.guard_cycle = cyc_hw.cycles;
    if (value & 0x80) {
        c.shift = 0;
        c.shift_count = 0;
        c.ctrl |= 0x0C;
        sync();
        return;
    }
    c.shift = uint8_t(((value & 1) << 4) | (c.shift >> 1));
    if (++c.shift_count < 5) return;
    uint8_t* const regs[4] = {&c.ctrl, &c.chr0, &c.chr1, &c.prg};
    *regs[(address >> 13) & 3] = c.shift;
    c.shift = 0;
    c.shift_count = 0;
    sync();
}

// Nothing sync() maps depends on which CHR register A12 selects.
bool a12_idle() {
    const auto& c = cyc_cart;
    if (!(c.ctrl & 0x10)) return true;
    uint8_t used = wram_banking().mask | (snrom() ? 0x10 : 0) | outer_bank_bits();
    return !((c.chr0 ^ c.chr1) & used);
}

// A12 changes every few dots while rendering: the maps are made again only
// where they depend on it.
void ppu_addr(uint16_t vbus) {
    uint8_t a12 = (vbus >> 12) & 1;
    if (a12 == cyc_cart.a12) return;
    cyc_cart.a12 = a12;
    if (!a12_idle()) sync();
}

// Native code is compiled per 4 KB page; it cannot follow an outer bank
// that flips with the pattern table the PPU reads.
bool native_allowed() {
    const auto& c = cyc_cart;
    return !(c.prg_pages >= 65 && (c.ctrl & 0x10) && ((c.chr0 ^ c.chr1) & 0x10));
}

}  // namespace

const cyc_board_ops cyc_mmc1_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .ppu_addr = ppu_addr,
    .ppu_addr_idle = a12_idle,
    .native_allowed = native_allowed,
};
