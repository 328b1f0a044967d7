// Sunsoft FME-7 and 5B (mapper 69): a command/parameter register pair for
// eight 1 KB CHR banks, three 8 KB PRG banks, a ROM-or-RAM bank at $6000
// and a 16-bit down-counting IRQ; the 5B adds an AY-style sound chip with
// three square tones, a noise source and an envelope, at $C000 (register
// address) and $E000 (data).
//
// The 5B steps once per 16 CPU cycles. Its counters reset when they reach
// their period or pass it, so lowering a period never leaves a counter
// running the long way round.
#include <cmath>

#include "../cart/cart.h"
#include "../state/hash.h"
#include "boards.h"
#include "fme7.h"

namespace {

auto& c = cyc_cart;

// Level of each 5B volume index: 1.5 dB a step, index 31 full, 0 and 1 silent.
double volume_table[32];
bool volume_table_built;

void build_volume_table() {
    for (int i = 2; i < 32; i++) volume_table[i] = std::pow(10.0, (i - 31) * 1.5 / 20.0);
    volume_table_built = true;
}

void sync() {
    for (unsigned w = 0; w < 8; w++) c.chr_off[w] = cyc_cart_chr_page_offset(c.fme7.chr[w]);
    for (unsigned slot = 0; slot < 3; slot++) cyc_cart_map_prg_8k(slot, c.fme7.prg[slot] & 0x3F);
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    static constexpr uint8_t mirroring_of_reg[4] = {1, 0, 2, 3};
    c.mirroring = mirroring_of_reg[c.fme7.mirror & 3];
    c.wram_offset = c.wram_size ? ((c.fme7.ram_reg & 0x3Fu) * 8192) % c.wram_size : 0;
    c.wram_readable = c.wram_writable = c.fme7.ram_reg >= 0xC0;
}

// Commands 0-12 set a bank or the mirroring and resync; 13-15 are the IRQ.
void parameter_write(uint8_t value) {
    unsigned command = c.fme7.command & 15;
    switch (command) {
    case 8: c.fme7.ram_reg = value; break;
    case 9: case 10: case 11: c.fme7.prg[command - 9] = value; break;
    case 12: c.fme7.mirror = value & 3; break;
    case 13:
        c.fme7.irq_ctrl = value;
        c.irq_out = 0;
        return;
    case 14: c.fme7.counter = uint16_t((c.fme7.counter & 0xFF00) | value); return;
    case 15: c.fme7.counter = uint16_t((c.fme7.counter & 0x00FF) | value << 8); return;
    default: c.fme7.chr[command] = value; break;
    }
    sync();
}

// Register 13 (envelope shape) also restarts the envelope.
void sound_write(uint8_t value) {
    if (c.fme7.s5b.address >= 16) return;
    c.fme7.s5b.regs[c.fme7.s5b.address] = value;
    if (c.fme7.s5b.address != 13) return;
    c.fme7.s5b.env_count = 0;
    c.fme7.s5b.env_hold = 0;
    c.fme7.s5b.env_up = (value >> 2) & 1;
    c.fme7.s5b.env_volume = c.fme7.s5b.env_up ? 0 : 31;
}

void reg_write(uint16_t address, uint8_t value) {
    switch (address & 0xE000) {
    case 0x8000: c.fme7.command = value & 15; break;
    case 0xA000: parameter_write(value); break;
    case 0xC000: c.fme7.s5b.address = value; break;
    default: sound_write(value); break;
    }
}

// $6000-$7FFF: work RAM when bit 6 of the $6000 register selects it, else
// an 8 KB PRG ROM bank (wrapped within an image under 8 KB).
bool cpu_read(uint16_t address, uint8_t* value) {
    if (address < 0x6000 || (c.fme7.ram_reg & 0x40)) return cyc_cart_wram_read(address, value);
    uint32_t offset = cyc_cart_prg_page_offset(2u * (c.fme7.ram_reg & 0x3F)) | (address & 0x1FFFu);
    *value = c.prg_rom[offset & (c.prg_pages * 4096 - 1)];
    return true;
}

// --- 5B sound ---------------------------------------------------------------

uint16_t period_or_one(unsigned period) { return uint16_t(period ? period : 1); }

// One envelope step: along the ramp, else what the shape says at its end.
void envelope_step() {
    auto& volume = c.fme7.s5b.env_volume;
    if (c.fme7.s5b.env_up && volume < 31) {
        volume++;
    } else if (!c.fme7.s5b.env_up && volume > 0) {
        volume--;
    } else {
        uint8_t shape = c.fme7.s5b.regs[13];
        bool alternate = (shape >> 1) & 1;
        if (!(shape & 8)) {
            volume = 0;
            c.fme7.s5b.env_hold = 1;
        } else if (shape & 1) {
            volume = alternate == bool(c.fme7.s5b.env_up) ? 0 : 31;
            c.fme7.s5b.env_hold = 1;
        } else if (alternate) {
            c.fme7.s5b.env_up ^= 1;
        } else {
            volume = c.fme7.s5b.env_up ? 0 : 31;
        }
    }
}

// Once per 16 CPU cycles.
void sound_step() {
    const uint8_t* r = c.fme7.s5b.regs;
    for (unsigned k = 0; k < 3; k++) {
        uint16_t period = period_or_one((r[2 * k + 1] & 15u) << 8 | r[2 * k]);
        if (++c.fme7.s5b.tone_count[k] < period) continue;
        c.fme7.s5b.tone_count[k] = 0;
        c.fme7.s5b.tone_out ^= uint8_t(1 << k);
    }
    if (++c.fme7.s5b.env_count >= period_or_one(r[12] << 8 | r[11])) {
        c.fme7.s5b.env_count = 0;
        if (!c.fme7.s5b.env_hold) envelope_step();
    }
    c.fme7.s5b.noise_half ^= 1;
    if (c.fme7.s5b.noise_half) return;
    if (++c.fme7.s5b.noise_count < period_or_one(r[6] & 31u)) return;
    c.fme7.s5b.noise_count = 0;
    uint32_t lfsr = c.fme7.s5b.lfsr;
    c.fme7.s5b.lfsr = ((lfsr ^ (lfsr >> 3)) & 1) << 16 | lfsr >> 1;
}

void m2_tick() {
    if (c.fme7.irq_ctrl & 0x80) {
        if (c.fme7.counter-- == 0 && (c.fme7.irq_ctrl & 1)) c.irq_out = 1;
    }
    if (++c.fme7.s5b.prescaler < 16) return;
    c.fme7.s5b.prescaler = 0;
    sound_step();
}

// A channel sounds while both its tone (or its tone-disable bit) and the
// noise (or its noise-disable bit) are high; its volume index is the
// envelope's, or 2v + 1 for a fixed volume v (0 silent).
double audio_level() {
    const uint8_t* r = c.fme7.s5b.regs;
    double sum = 0.0;
    for (unsigned k = 0; k < 3; k++) {
        bool tone = ((c.fme7.s5b.tone_out | r[7]) >> k) & 1;
        bool noise = ((r[7] >> (3 + k)) & 1) || (c.fme7.s5b.lfsr & 1);
        if (!tone || !noise) continue;
        unsigned fixed = r[8 + k] & 15u;
        unsigned index = r[8 + k] & 0x10 ? c.fme7.s5b.env_volume : fixed ? 2 * fixed + 1 : 0;
        sum += volume_table[index & 31];
    }
    return 0.1488 * sum;
}

// Folds a field's bytes in memory order (little-endian).
uint64_t fold_le(uint64_t h, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; i++) h = h * 131 + ((value >> (8 * i)) & 0xFF);
    return h;
}

// The block's bytes in record order, with the zero byte that pads the counter.
uint64_t hash(uint64_t h) {
    h = fold_le(h, c.fme7.command, 1);
    h = cyc_hash_bytes(h, c.fme7.chr, sizeof c.fme7.chr);
    h = fold_le(h, c.fme7.ram_reg, 1);
    h = cyc_hash_bytes(h, c.fme7.prg, sizeof c.fme7.prg);
    const uint8_t control[] = {c.fme7.mirror, c.fme7.irq_ctrl, 0};
    h = cyc_hash_bytes(h, control, sizeof control);
    h = fold_le(h, c.fme7.counter, 2);
    h = cyc_hash_bytes(h, c.fme7.s5b.regs, sizeof c.fme7.s5b.regs);
    const uint8_t state[] = {c.fme7.s5b.address, c.fme7.s5b.prescaler, c.fme7.s5b.noise_half, c.fme7.s5b.noise_count,
                             c.fme7.s5b.tone_out, c.fme7.s5b.env_volume, c.fme7.s5b.env_up, c.fme7.s5b.env_hold};
    h = cyc_hash_bytes(h, state, sizeof state);
    for (uint16_t count : c.fme7.s5b.tone_count) h = fold_le(h, count, 2);
    h = fold_le(h, c.fme7.s5b.env_count, 2);
    return fold_le(h, c.fme7.s5b.lfsr, 4);
}

void dump(FILE* file) {
    std::fprintf(file, "cart.fme7.command %X\n", c.fme7.command);
    std::fprintf(file, "cart.fme7.prg %02X %02X %02X %02X\n", c.fme7.ram_reg, c.fme7.prg[0], c.fme7.prg[1],
                 c.fme7.prg[2]);
    std::fprintf(file, "cart.fme7.mirror %u\ncart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n", c.fme7.mirror,
                 c.fme7.irq_ctrl, c.fme7.counter);
    for (unsigned i = 0; i < 8; i++) std::fprintf(file, "cart.fme7.chr[%u] %02X\n", i, c.fme7.chr[i]);
    std::fprintf(file, "cart.5b.address %02X\n", c.fme7.s5b.address);
    std::fprintf(file, "cart.5b.env %u up=%u hold=%u count=%u\n", c.fme7.s5b.env_volume, c.fme7.s5b.env_up,
                 c.fme7.s5b.env_hold, c.fme7.s5b.env_count);
    std::fprintf(file, "cart.5b.lfsr %05X\n", c.fme7.s5b.lfsr);
    for (unsigned i = 0; i < 16; i++) std::fprintf(file, "cart.5b.reg%X %02X\n", i, c.fme7.s5b.regs[i]);
}

// The 5B's noise register starts seeded; its volume table is built once.
void power_on() {
    c.fme7.s5b.lfsr = 1;
    if (!volume_table_built) build_volume_table();
    sync();
}

}  // namespace

const cyc_board_ops cyc_fme7_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .cpu_read = cpu_read,
    .m2_tick = m2_tick,
    .audio_level = audio_level,
    .hash = hash,
    .dump = dump,
};
