// Konami VRC6 (24 "VRC6a", 26 "VRC6b" with register lines A0 and A1
// swapped): 16 KB + 8 KB PRG banking, eight CHR registers in four layouts,
// nametables from CIRAM or from CHR, the VRC scanline IRQ, and three sound
// channels (two pulses with eight duty levels and a sawtooth).
//
// The eight CHR registers R0-R7 are vrc_chr; `chr0` is the 8 KB PRG bank at
// $C000 and `ctrl` the $B003 control: bits 0-1 CHR layout, 2-3 mirroring,
// 4 nametables from CHR, 5 2 KB CHR pairs and mirroring by bits 2-3,
// 7 work-RAM enable.
#include <cstdio>

#include "../cart/cart.h"
#include "../state/hash.h"
#include "boards.h"
#include "vrc6.h"

namespace {

auto& c = cyc_cart;
auto& s = cyc_cart.vrc6;

unsigned reg_select(uint16_t address) {
    return c.mapper == 26 ? ((address << 1) & 2) | ((address >> 1) & 1) : address & 3;
}

void map_1k(unsigned window, unsigned page) { c.chr_off[window] = cyc_cart_chr_page_offset(page); }

// A pair of windows given one register: a 2 KB bank with ctrl bit 5, else
// the same 1 KB page twice.
void map_pair(unsigned window, unsigned value) {
    const bool halves = c.ctrl & 0x20;
    map_1k(window, halves ? value & ~1u : value);
    map_1k(window + 1, halves ? value | 1 : value);
}

void sync() {
    cyc_cart_map_prg_16k(0, c.prg);
    cyc_cart_map_prg_8k(2, c.chr0);
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    const uint16_t* r = c.vrc_chr;
    switch (c.ctrl & 3) {
    case 0:
        for (unsigned k = 0; k < 8; k++) map_1k(k, r[k]);
        break;
    case 1:
        for (unsigned k = 0; k < 4; k++) map_pair(2 * k, r[k]);
        break;
    default:
        for (unsigned k = 0; k < 4; k++) map_1k(k, r[k]);
        map_pair(4, r[4]);
        map_pair(6, r[5]);
        break;
    }
    c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
}

void power_on() {
    s.step[0] = s.step[1] = 15;
    c.ctrl = 0x20;
    c.irq_prescaler = 341;
    sync();
}

// A channel's register 2 with the enable bit clear stops the channel where
// it restarts: a pulse at step 15, the sawtooth at 0 with an empty accumulator.
void sound_write(unsigned channel, unsigned index, uint8_t value) {
    s.regs[3 * channel + index] = value;
    if (index != 2 || (value & 0x80)) return;
    s.step[channel] = channel < 2 ? 15 : 0;
    if (channel == 2) s.accumulator = 0;
}

void irq_write(unsigned b, uint8_t value) {
    switch (b) {
    case 0: c.irq_latch = value; break;
    case 1: cyc_vrc_irq_control(value); break;
    case 2: cyc_vrc_irq_ack(); break;
    default: break;
    }
}

void reg_write(uint16_t address, uint8_t value) {
    const unsigned b = reg_select(address);
    const unsigned block = address >> 12;
    switch (block) {
    case 0x8: c.prg = value & 15; break;
    case 0xC: c.chr0 = value & 31; break;
    case 0xD: c.vrc_chr[b] = value; break;
    case 0xE: c.vrc_chr[4 + b] = value; break;
    case 0xF: irq_write(b, value); return;
    default:  // $9000-$BFFF: sound, with the sound and board controls at b = 3
        if (b < 3) {
            sound_write(block - 9, b, value);
        } else if (block == 0x9) {
            s.control = value & 7;
        } else if (block == 0xB) {
            c.ctrl = value;
            break;
        }
        return;
    }
    sync();
}

// --- Nametables ------------------------------------------------------------

// The register behind nametable n (0-3) by ctrl & 7.
constexpr uint8_t nt_register[8][4] = {
    {6, 6, 7, 7}, {4, 5, 6, 7}, {6, 7, 6, 7}, {6, 7, 6, 7},
    {6, 7, 6, 7}, {4, 5, 6, 7}, {6, 6, 7, 7}, {6, 6, 7, 7},
};

// With ctrl bit 5 in layouts 0 and 3, mirroring M from bits 2-3 overrides
// the registers' choice; -1 without the override.
int override_mirroring() {
    const unsigned layout = c.ctrl & 3;
    if (!(c.ctrl & 0x20) || (layout != 0 && layout != 3)) return -1;
    return int(((c.ctrl >> 2) & 3) ^ (layout == 3 ? 1 : 0));
}

// Under the override M, the page's low bit: A10, A11, 0 or 1.
unsigned override_low(int m, unsigned a10, unsigned a11) {
    if (m >= 2) return unsigned(m & 1);
    return m ? a11 : a10;
}

uint16_t ciram_a10(uint16_t address) {
    const unsigned n = (address >> 10) & 3;
    const int m = override_mirroring();
    const unsigned page = m < 0 ? c.vrc_chr[nt_register[c.ctrl & 7][n]] & 1 : override_low(m, n & 1, n >> 1);
    return page ? 0x400 : 0;
}

// The CHR byte behind a nametable address in CHR mode (ctrl bit 4).
uint32_t nt_chr_offset(uint16_t address) {
    const unsigned n = (address >> 10) & 3, a10 = n & 1, a11 = n >> 1;
    const int m = override_mirroring();
    unsigned page;
    if (m < 0)
        page = c.vrc_chr[nt_register[c.ctrl & 7][n]];
    else
        page = (c.vrc_chr[6 + (m & 1 ? a10 : a11)] & 0xFEu) | override_low(m, a10, a11);
    uint32_t off = cyc_cart_chr_page_offset(page) | (address & 0x3FF);
    if (c.chr_is_ram && c.chr_size) off %= c.chr_size;
    return off;
}

// In CHR mode an access without the read strobe reaches nothing.
bool nt_read(uint16_t address, uint8_t rd, uint8_t* value) {
    if (!(c.ctrl & 0x10)) return false;
    if (rd) *value = c.chr[nt_chr_offset(address)];
    return true;
}

bool nt_write(uint16_t address, uint8_t value) {
    if (!(c.ctrl & 0x10)) return false;
    if (c.chr_is_ram) c.chr[nt_chr_offset(address)] = value;
    return true;
}

// --- Sound -----------------------------------------------------------------

// Counts the channel's timer down; at 0 it reloads, and the channel steps
// when it is enabled (true).
bool timer_steps(unsigned channel, unsigned shift) {
    if (s.timer[channel]) {
        s.timer[channel]--;
        return false;
    }
    const uint8_t high = s.regs[3 * channel + 2];
    const unsigned period = (high & 15u) << 8 | s.regs[3 * channel + 1];
    s.timer[channel] = uint16_t(period >> shift);
    return high & 0x80;
}

// The sawtooth adds its rate on every other step and starts again after 14.
void sound_tick() {
    if (s.control & 1) return;
    const unsigned shift = s.control & 4 ? 8 : s.control & 2 ? 4 : 0;
    for (unsigned ch = 0; ch < 2; ch++)
        if (timer_steps(ch, shift)) s.step[ch] = (s.step[ch] - 1) & 15;
    if (!timer_steps(2, shift)) return;
    const uint8_t before = s.step[2]++;
    if (s.step[2] == 14) {
        s.step[2] = 0;
        s.accumulator = 0;
    } else if (before & 1) {
        s.accumulator = uint8_t(s.accumulator + (s.regs[6] & 0x3F));
    }
}

void m2_tick() {
    sound_tick();
    cyc_vrc_irq_tick();
}

// A pulse sounds its volume while enabled and either in digital mode
// (bit 7) or at a step within its duty.
double audio_level() {
    unsigned sum = s.accumulator >> 3;
    for (unsigned ch = 0; ch < 2; ch++) {
        const uint8_t duty_volume = s.regs[3 * ch];
        const bool high = (duty_volume & 0x80) || s.step[ch] <= ((duty_volume >> 4) & 7);
        if ((s.regs[3 * ch + 2] & 0x80) && high) sum += duty_volume & 15;
    }
    return sum * -0.00992;
}

uint64_t hash(uint64_t h) {
    for (unsigned ch = 0; ch < 3; ch++) {
        h = cyc_hash_bytes(h, &s.regs[3 * ch], 3);
        h = h * 131 + s.timer[ch];
        h = h * 131 + s.step[ch];
    }
    return (h * 131 + s.control) * 131 + s.accumulator;
}

void dump(FILE* file) {
    std::fprintf(file, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", s.control, s.accumulator);
    for (unsigned ch = 0; ch < 3; ch++) {
        const uint8_t* r = &s.regs[3 * ch];
        std::fprintf(file, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, r[0], r[1], r[2],
                     s.timer[ch], s.step[ch]);
    }
}

}  // namespace

const cyc_board_ops cyc_vrc6_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .ciram_a10 = ciram_a10,
    .nt_read = nt_read,
    .nt_write = nt_write,
    .m2_tick = m2_tick,
    .audio_level = audio_level,
    .hash = hash,
    .dump = dump,
};
