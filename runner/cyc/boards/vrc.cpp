// Konami VRC1 (75), VRC2 and VRC4 (21, 22, 23, 25) and VRC3 (73), and the
// scanline IRQ that VRC4, VRC6 and VRC7 share.
//
// The VRC2/VRC4 boards wire the chip's two register-select pins to different
// CPU address lines; each mapper number covers boards with two wirings, which
// a submapper tells apart (without one, both wirings are decoded at once).
//
// The scanline IRQ does not watch the PPU: a prescaler loses 3 every CPU
// cycle and gains 341 when it reaches zero, so the counter advances once per
// 113 2/3 cycles, one scanline.
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

// The address lines of the two register selects F and E, each a pair
// (the line of the select's bit 1, then of its bit 0).
struct select_lines {
    uint16_t mapper;
    uint8_t f_high, f_low, e_high, e_low;
};

constexpr select_lines select_table[] = {
    {21, 7, 6, 2, 1},
    {22, 2, 3, 0, 1},
    {23, 3, 2, 1, 0},
    {25, 2, 3, 0, 1},
};

const select_lines& lines_of(uint16_t mapper) {
    for (const select_lines& s : select_table)
        if (s.mapper == mapper) return s;
    return select_table[0];
}

unsigned line_pair(uint16_t address, unsigned high, unsigned low) {
    return ((address >> high) & 1u) << 1 | ((address >> low) & 1u);
}

// The register a write selects within its 4 KB block, 0-3.
unsigned reg_select(uint16_t address) {
    const select_lines& s = lines_of(c.mapper);
    unsigned f = line_pair(address, s.f_high, s.f_low);
    unsigned e = line_pair(address, s.e_high, s.e_low);
    if (c.submapper == 1 || c.submapper == 3 || c.mapper == 22) return e;
    if (c.submapper == 2) return f;
    return f | e;
}

bool vrc2() { return c.mapper == 22 || ((c.mapper == 23 || c.mapper == 25) && c.submapper == 3); }

bool irq_runs() { return c.irq_enable && cyc_hw.cycles != c.guard_cycle; }

// The control write common to both IRQ counters; true when it reloads the
// counter, which then does not count in the write's own cycle.
bool irq_control_reloads(uint8_t value) {
    c.irq_mode = value & 7;
    c.irq_enable = (value >> 1) & 1;
    c.irq_out = 0;
    if (!(value & 2)) return false;
    c.guard_cycle = cyc_hw.cycles + 1;
    return true;
}

// --- VRC2 and VRC4 -----------------------------------------------------------

void vrc24_sync() {
    const bool two = vrc2();
    const unsigned last = c.prg_pages / 2 - 1;
    const bool swap = !two && (c.ctrl & 2);
    cyc_cart_map_prg_8k(0, swap ? last - 1 : c.reg[0]);
    cyc_cart_map_prg_8k(1, c.reg[1]);
    cyc_cart_map_prg_8k(2, swap ? c.reg[0] : last - 1);
    cyc_cart_map_prg_8k(3, last);
    // VRC2a leaves CHR A10 unconnected: its banks are 2 KB steps.
    const unsigned shift = c.mapper == 22 ? 1 : 0;
    for (unsigned k = 0; k < 8; k++) c.chr_off[k] = cyc_cart_chr_page_offset(c.vrc_chr[k] >> shift);
    cyc_vrc_mirroring(c.mirror_reg & (two ? 1 : 3));
    c.wram_readable = c.wram_writable = two || (c.ctrl & 1);
}

void vrc24_power_on() {
    c.reg[1] = 1;
    c.irq_prescaler = 341;
    if (vrc2()) c.needs_m2_tick = 0;  // VRC2 has no IRQ
    vrc24_sync();
}

// $B000-$EFFF: two registers per block, each written a nibble at a time.
void chr_write(uint16_t address, unsigned g, uint8_t value) {
    uint16_t& bank = c.vrc_chr[((address >> 12) - 0xB) * 2 + (g >> 1)];
    if (g & 1)
        bank = uint16_t((bank & 0x0F) | (value & (vrc2() ? 0x0F : 0x1F)) << 4);
    else
        bank = uint16_t((bank & 0x1F0) | (value & 0x0F));
}

void vrc4_irq_write(unsigned g, uint8_t value) {
    switch (g) {
    case 0: c.irq_latch = uint8_t((c.irq_latch & 0xF0) | (value & 0x0F)); break;
    case 1: c.irq_latch = uint8_t((c.irq_latch & 0x0F) | value << 4); break;
    case 2: cyc_vrc_irq_control(value); break;
    default: cyc_vrc_irq_ack(); break;
    }
}

void vrc24_reg_write(uint16_t address, uint8_t value) {
    const unsigned g = reg_select(address);
    switch (address >> 12) {
    case 0x8: c.reg[0] = value & 0x1F; break;
    case 0xA: c.reg[1] = value & 0x1F; break;
    case 0x9:
        if (vrc2() || g == 0) c.mirror_reg = value;
        else if (g == 2) c.ctrl = value & 3;
        break;
    case 0xF:
        if (!vrc2()) vrc4_irq_write(g, value);
        return;
    default: chr_write(address, g, value); break;
    }
    vrc24_sync();
}

// $6000-$7FFF: a VRC2 board without work RAM has a one-bit latch at
// $6000-$6FFF; a VRC4 board with only 2 KB of it does not decode $7000-$7FFF.
enum class low_space { generic, latch, undriven };

low_space low_space_of(uint16_t address) {
    if (address < 0x6000 || address >= 0x8000) return low_space::generic;
    if (vrc2() && c.wram_size == 0) return address < 0x7000 ? low_space::latch : low_space::undriven;
    if (!vrc2() && c.wram_size == 2048 && address >= 0x7000) return low_space::undriven;
    return low_space::generic;
}

void vrc24_cpu_write(uint16_t address, uint8_t value) {
    switch (low_space_of(address)) {
    case low_space::latch: c.latch = value & 1; break;
    case low_space::undriven: break;
    case low_space::generic: cyc_cart_write_generic(address, value); break;
    }
}

bool vrc24_cpu_read(uint16_t address, uint8_t* value) {
    switch (low_space_of(address)) {
    case low_space::latch: *value = uint8_t((*value & 0xFE) | c.latch); return true;
    case low_space::undriven: return false;
    default: return cyc_cart_wram_read(address, value);
    }
}

// --- VRC1 --------------------------------------------------------------------

void vrc1_map_chr() {
    cyc_cart_map_chr_4k(0, c.chr0 | (c.ctrl & 2) << 3);
    cyc_cart_map_chr_4k(1, c.chr1 | (c.ctrl & 4) << 2);
}

void vrc1_power_on() {
    cyc_cart_map_nrom();
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    vrc1_map_chr();
    c.mirroring = 1;
}

void vrc1_reg_write(uint16_t address, uint8_t value) {
    switch (address >> 12) {
    case 0x8: cyc_cart_map_prg_8k(0, value & 15); break;
    case 0xA: cyc_cart_map_prg_8k(1, value & 15); break;
    case 0xC: cyc_cart_map_prg_8k(2, value & 15); break;
    case 0x9:
        c.ctrl = value;
        c.mirroring = value & 1 ? 0 : 1;
        break;
    case 0xE: c.chr0 = value & 15; break;
    case 0xF: c.chr1 = value & 15; break;
    default: break;
    }
    vrc1_map_chr();
}

// --- VRC3 --------------------------------------------------------------------

void vrc3_power_on() { cyc_cart_map_uxrom(); }

void vrc3_reg_write(uint16_t address, uint8_t value) {
    const unsigned block = address >> 12;
    if (block < 0xC) {  // $8000-$B000: the latch, a nibble each
        const unsigned shift = (block - 8) * 4;
        c.irq_latch16 = uint16_t((c.irq_latch16 & ~(0xFu << shift)) | (value & 15u) << shift);
    } else if (block == 0xC) {
        if (irq_control_reloads(value)) c.irq_counter16 = c.irq_latch16;
    } else if (block == 0xD) {
        cyc_vrc_irq_ack();
    } else if (block == 0xF) {
        c.prg = value & 7;
        cyc_cart_map_prg_16k(0, c.prg);
    }
}

// A 16-bit up-counter, or 8-bit in mode bit 2 (the high byte then stays).
void vrc3_tick() {
    if (!irq_runs()) return;
    const uint16_t mask = c.irq_mode & 4 ? 0x00FF : 0xFFFF;
    if ((c.irq_counter16 & mask) != mask) {
        c.irq_counter16++;
        return;
    }
    c.irq_counter16 = uint16_t((c.irq_counter16 & ~mask) | (c.irq_latch16 & mask));
    c.irq_out = 1;
}

}  // namespace

void cyc_vrc_mirroring(unsigned value) {
    static constexpr uint8_t mirroring_of[4] = {1, 0, 2, 3};
    c.mirroring = mirroring_of[value & 3];
}

void cyc_vrc_irq_control(uint8_t value) {
    c.irq_prescaler = 341;
    if (irq_control_reloads(value)) c.irq_counter = c.irq_latch;
}

void cyc_vrc_irq_ack() {
    c.irq_out = 0;
    c.irq_enable = c.irq_mode & 1;
}

// Scanline mode (mode bit 2 clear) clocks the counter on each prescaler
// wrap, cycle mode every cycle; from $FF it reloads and raises the IRQ.
void cyc_vrc_irq_tick() {
    if (!irq_runs()) return;
    if (!(c.irq_mode & 4)) {
        c.irq_prescaler = int16_t(c.irq_prescaler - 3);
        if (c.irq_prescaler > 0) return;
        c.irq_prescaler = int16_t(c.irq_prescaler + 341);
    }
    if (c.irq_counter == 0xFF) {
        c.irq_counter = c.irq_latch;
        c.irq_out = 1;
    } else {
        c.irq_counter++;
    }
}

const cyc_board_ops cyc_vrc1_ops = {
    .power_on = vrc1_power_on,
    .reg_write = vrc1_reg_write,
};

const cyc_board_ops cyc_vrc2_4_ops = {
    .power_on = vrc24_power_on,
    .cpu_write = vrc24_cpu_write,
    .reg_write = vrc24_reg_write,
    .cpu_read = vrc24_cpu_read,
    .m2_tick = cyc_vrc_irq_tick,
};

const cyc_board_ops cyc_vrc3_ops = {
    .power_on = vrc3_power_on,
    .reg_write = vrc3_reg_write,
    .m2_tick = vrc3_tick,
};
