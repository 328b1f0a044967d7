// Namco 163 (mapper 19) and Namco 175 / 340 (mapper 210): 8 KB PRG and 1 KB
// CHR banks in sixteen registers, one per 2 KB of $8000-$FFFF.
//
// The 163 adds CHR values $E0-$FF that put nametable RAM into pattern space
// or pick a CIRAM page for a nametable (lower values take the nametable from
// CHR ROM), 128 bytes of internal RAM behind a data port at $4800, a 15-bit
// up-counting IRQ at $5000/$5800, work-RAM write protection through $F800,
// and a wavetable synthesizer whose channels live in the internal RAM: one
// channel is updated every 15 CPU cycles, so with n channels active each is
// refreshed every 15 n cycles and the output is time-multiplexed.
#include "../cart/cart.h"
#include "../state/hash.h"
#include "boards.h"
#include "namco163.h"

namespace {

auto& c = cyc_cart;

constexpr unsigned sound_disable = 0x40;  // entry 12 bit 6
constexpr uint16_t INTERNAL_RAM = 128;     // the first bytes of exram

bool is_163() { return c.mapper == 19; }

// CHR value $E0-$FF in a pattern window: CIRAM page (value & 1), unless the
// half's bit in entry 13 forbids it.
bool ciram_pattern(unsigned window, uint8_t value) {
    uint8_t forbid = window < 4 ? 0x40 : 0x80;
    return is_163() && value >= 0xE0 && !(c.n163.regs[13] & forbid);
}

void sync_chr() {
    c.ciram_windows = 0;
    for (unsigned w = 0; w < 8; w++) {
        uint8_t value = c.n163.regs[w];
        bool ciram = ciram_pattern(w, value);
        c.chr_off[w] = ciram ? (value & 1u) << 10 : cyc_cart_chr_page_offset(value);
        c.chr_writable[w] = ciram;
        c.ciram_windows |= uint8_t(ciram << w);
    }
}

void sync() {
    sync_chr();
    for (unsigned slot = 0; slot < 3; slot++) cyc_cart_map_prg_8k(slot, c.n163.regs[12 + slot] & 0x3F);
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    if (is_163()) {
        // The write path applies the 163's own protection.
        c.wram_readable = c.has_wram;
        c.wram_writable = 0;
        return;
    }
    if (c.submapper == 2) {
        static constexpr uint8_t mirroring_of_bits[4] = {2, 1, 3, 0};
        c.mirroring = mirroring_of_bits[c.n163.regs[12] >> 6];
    }
    c.wram_readable = c.wram_writable = c.has_wram && (c.n163.ram_enable & 1);
}

void power_on() {
    c.n163.channel = 7;
    sync();
}

// The 175 and 340 have no nametable or port registers; $C000-$C7FF is the
// 175's work-RAM enable.
void reg_write(uint16_t address, uint8_t value) {
    unsigned index = (address >> 11) & 15;
    bool nametable_or_port = (index >= 8 && index < 12) || index == 15;
    if (is_163() || !nametable_or_port) c.n163.regs[index] = value;
    else if (index == 8 && c.submapper == 1) c.n163.ram_enable = value;
    if (is_163() && index == 15) {
        c.n163.ram_addr = value & 0x7F;
        c.n163.auto_inc = value >> 7;
    }
    sync();
}

// --- Namco 163: internal RAM port, IRQ counter, protected work RAM ---------

uint8_t& port_byte() {
    uint8_t& byte = c.exram[c.n163.ram_addr & 0x7F];
    // The address counter is seven bits wide: 127 advances to 0.
    if (c.n163.auto_inc) c.n163.ram_addr = (c.n163.ram_addr + 1) & 0x7F;
    return byte;
}

// One write-protect bit per 2 KB, honoured only while $F800 holds $40-$4F.
bool wram_write_allowed(uint16_t address) {
    uint8_t protect = c.n163.regs[15];
    return c.has_wram && (protect & 0xF0) == 0x40 && !((protect >> ((address >> 11) & 3)) & 1);
}

void n163_cpu_write(uint16_t address, uint8_t value) {
    if (address >= 0x8000) {
        reg_write(address, value);
    } else if (address >= 0x6000) {
        if (wram_write_allowed(address)) c.prg_ram[(address & 0x1FFFu) % c.wram_size] = value;
    } else if (address >= 0x5800) {
        c.n163.irq_counter = uint16_t((c.n163.irq_counter & 0x00FF) | value << 8);
        c.irq_out = 0;
    } else if (address >= 0x5000) {
        c.n163.irq_counter = uint16_t((c.n163.irq_counter & 0xFF00) | value);
        c.irq_out = 0;
    } else if (address >= 0x4800) {
        port_byte() = value;
    }
}

bool n163_cpu_read(uint16_t address, uint8_t* value) {
    if (address >= 0x6000 || address < 0x4800) return cyc_cart_wram_read(address, value);
    if (address >= 0x5800) *value = uint8_t(c.n163.irq_counter >> 8);
    else if (address >= 0x5000) *value = uint8_t(c.n163.irq_counter);
    else *value = port_byte();
    return true;
}

// Nametable n uses entry 8 + n: $E0 and above pick a CIRAM page, anything
// lower a 1 KB CHR page, which is read-only.
uint8_t nametable_entry(uint16_t address) { return c.n163.regs[8 + ((address >> 10) & 3)]; }

bool nt_read(uint16_t address, uint8_t rd, uint8_t* value) {
    uint8_t entry = nametable_entry(address);
    if (entry >= 0xE0) return false;
    if (rd) *value = c.chr[cyc_cart_chr_page_offset(entry) | (address & 0x3FF)];
    return true;
}

bool nt_write(uint16_t address, uint8_t) { return nametable_entry(address) < 0xE0; }

uint16_t ciram_a10(uint16_t address) { return uint16_t((nametable_entry(address) & 1) << 10); }

// --- Namco 163: wavetable sound -------------------------------------------

// Channel c's eight registers at $40 + 8c: frequency (18 bits over +0, +2,
// +4), phase (24 bits over +1, +3, +5), length code (+4 bits 2-7), wave
// start in samples (+6), volume (+7 bits 0-3). $7F bits 4-6: active
// channels minus one.
void update_channel() {
    unsigned channel = c.n163.channel & 7;
    uint8_t* r = c.exram + 0x40 + 8 * channel;
    uint32_t frequency = r[0] | r[2] << 8 | (r[4] & 3u) << 16;
    uint32_t phase = r[1] | r[3] << 8 | uint32_t(r[5]) << 16;
    uint32_t length = (1u << 24) - (uint32_t(r[4] >> 2) << 18);
    phase = (phase + frequency) % length;
    r[1] = uint8_t(phase);
    r[3] = uint8_t(phase >> 8);
    r[5] = uint8_t(phase >> 16);
    unsigned s = ((phase >> 16) + r[6]) & 255;
    int sample = (c.exram[s >> 1] >> ((s & 1) * 4)) & 15;
    c.n163.output = int16_t((sample - 8) * (r[7] & 15));
    unsigned active = ((c.exram[0x7F] >> 4) & 7) + 1;
    c.n163.channel = uint8_t(channel > 8 - active ? channel - 1 : 7);
}

void m2_tick() {
    uint16_t counter = c.n163.irq_counter;
    if ((counter & 0x8000) && counter != 0xFFFF) {
        c.n163.irq_counter = ++counter;
        if (counter == 0xFFFF) c.irq_out = 1;
    }
    if (c.n163.regs[12] & sound_disable) return;
    if (++c.n163.sound_cycle < 15) return;
    c.n163.sound_cycle = 0;
    update_channel();
}

// The mix level of the boards by submapper: the expansion audio sits 12 dB
// above the 2A03 on most, louder on submappers 4 and 5; submapper 2 and the
// unknown ones have no sound output.
constexpr double level_scale = 0.1488 / 225;
constexpr double gain_of_submapper[6] = {
    3.9810717055349722 * level_scale,  // 12 dB
    3.9810717055349722 * level_scale,
    0.0,
    3.9810717055349722 * level_scale,
    6.6834391756861455 * level_scale,  // 16.5 dB
    8.659643233600654 * level_scale,   // 18.75 dB
};

double audio_level() {
    if ((c.n163.regs[12] & sound_disable) || c.submapper >= 6) return 0.0;
    return c.n163.output * gain_of_submapper[c.submapper];
}

uint64_t hash(uint64_t h) {
    h = cyc_hash_bytes(h, c.n163.regs, sizeof c.n163.regs);
    const uint8_t rest[] = {c.n163.ram_enable,
                            c.n163.ram_addr,
                            c.n163.auto_inc,
                            c.n163.sound_cycle,
                            c.n163.channel,
                            0,
                            uint8_t(c.n163.irq_counter),
                            uint8_t(c.n163.irq_counter >> 8),
                            uint8_t(c.n163.output),
                            uint8_t(uint16_t(c.n163.output) >> 8),
                            c.ciram_windows};
    return cyc_hash_bytes(h, rest, sizeof rest);
}

// The internal RAM is kept with a battery, or on submapper 1.
void save_parts(int region, cyc_save_parts& parts) {
    cyc_cart_nvram_parts(region, parts);
    if (region == 0 && (c.battery || c.submapper == 1)) parts.add(c.exram, INTERNAL_RAM);
}

}  // namespace

const cyc_board_ops cyc_namco163_ops = {
    .power_on = power_on,
    .cpu_write = n163_cpu_write,
    .cpu_read = n163_cpu_read,
    .ciram_a10 = ciram_a10,
    .nt_read = nt_read,
    .nt_write = nt_write,
    .m2_tick = m2_tick,
    .audio_level = audio_level,
    .hash = hash,
    .exram_size = INTERNAL_RAM,
    .save_parts = save_parts,
};

const cyc_board_ops cyc_namco175_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .hash = hash,
};
