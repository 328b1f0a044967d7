// Konami VRC7 (mapper 85): three 8 KB PRG banks, eight 1 KB CHR banks, the
// VRC scanline IRQ, and a six-channel FM synthesizer, the project's OPLL
// core in its VRC7 variant.
//
// The chip makes one sample per 72 clocks of its 3.58 MHz crystal, that is
// one per 36 CPU cycles; a phase accumulator draws the samples at that rate
// and the board's level holds the last one. The core's own resampler is set
// to pass every chip sample through unchanged.
//
// `ctrl` ($E000): bits 0-1 mirroring, bit 6 holds the sound chip in reset
// (silent, its port ignored), bit 7 work-RAM enable. The core lives outside
// the cartridge record; a save state carries its whole state block beside
// the record, so a loaded core goes on exactly where the saved one was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../cart/cart.h"
#include "../state/hash.h"
#include "boards.h"
#include "vrc7.h"
#include "opll.h"

cyc_opll* cyc_vrc7_opll;

namespace {

auto& c = cyc_cart;

constexpr uint32_t CHIP_CLOCK = 3579545;
constexpr uint32_t CHIP_RATE = 49716;
// A chip sample every PHASE_WRAP / PHASE_STEP = 36.000005 CPU cycles.
constexpr uint64_t PHASE_STEP = 39374995;
constexpr uint64_t PHASE_WRAP = 1417500000;
constexpr uint32_t SILENT_CHANNELS = 0x3FC0;  // the VRC7 has channels 0-5 only
constexpr uint8_t CTRL_SOUND_RESET = 0x40;

// The sound registers the chip has: the user patch $00-$07, the test
// register $0F, and $10-$15, $20-$25, $30-$35 of channels 0-5.
constexpr uint64_t valid_registers = 0xFFull | 1ull << 0x0F | 0x3Full << 0x10 | 0x3Full << 0x20 | 0x3Full << 0x30;

bool valid_register(unsigned r) { return r < 64 && ((valid_registers >> r) & 1); }

// The register select: A3 or A4 by board, either without a submapper.
bool select_x(uint16_t address) {
    const unsigned line = c.submapper == 1 ? 0x08 : c.submapper == 2 ? 0x10 : 0x18;
    return address & line;
}

void reset_core(uint16_t vibrato_phase) {
    cyc_opll* o = cyc_vrc7_opll;
    cyc_opll_set_chip_type(o, CYC_OPLL_CHIP_VRC7);
    cyc_opll_reset(o);
    cyc_opll_reset_patch(o, CYC_OPLL_CHIP_VRC7);
    cyc_opll_set_mask(o, SILENT_CHANNELS);
    o->pm_phase = vibrato_phase;
    o->inp_step = o->out_step;  // one chip sample per cyc_opll_calc
}

void sync() {
    for (unsigned slot = 0; slot < 3; slot++) cyc_cart_map_prg_8k(slot, c.reg[slot]);
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    for (unsigned k = 0; k < 8; k++) c.chr_off[k] = cyc_cart_chr_page_offset(c.vrc_chr[k]);
    cyc_vrc_mirroring(c.ctrl & 3);
    c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
}

void power_on() {
    c.reg[1] = 1;
    c.reg[2] = 2;
    c.irq_prescaler = 341;
    sync();
}

// Data for a register the chip does not have is dropped, copy and all.
void sound_data(uint8_t value) {
    const uint8_t r = c.vrc7.address;
    if (!valid_register(r)) return;
    c.vrc7.regs[r] = value;
    if (cyc_vrc7_opll) cyc_opll_write_reg(cyc_vrc7_opll, r, value);
}

void ctrl_write(uint8_t value) {
    if ((value & CTRL_SOUND_RESET) && !(c.ctrl & CTRL_SOUND_RESET)) cyc_vrc7_init(false);
    c.ctrl = value;
}

void reg_write(uint16_t address, uint8_t value) {
    const bool x = select_x(address);
    const unsigned block = address >> 12;
    const bool sound_port = block == 0x9 && x;
    if (sound_port && (c.ctrl & CTRL_SOUND_RESET)) return;
    if (address & 0x20) {  // only the sound data port answers with A5 set
        if (sound_port) sound_data(value);
        return;
    }
    switch (block) {
    case 0x8: c.reg[x ? 1 : 0] = value & 0x3F; break;
    case 0x9:
        if (x) {
            c.vrc7.address = value;
            return;
        }
        c.reg[2] = value & 0x3F;
        break;
    case 0xE:
        if (x) {
            c.irq_latch = value;
            return;
        }
        ctrl_write(value);
        break;
    case 0xF:
        if (x) cyc_vrc_irq_ack();
        else cyc_vrc_irq_control(value);
        return;
    default: c.vrc_chr[(block - 0xA) * 2 + (x ? 1 : 0)] = value; break;  // $A000-$DFFF
    }
    sync();
}

// While the chip is held in reset its tremolo stands at zero and it is
// silent; the test register's bit 2 silences it too.
void sound_tick() {
    c.vrc7.phase += PHASE_STEP;
    if (c.vrc7.phase < PHASE_WRAP) return;
    c.vrc7.phase -= PHASE_WRAP;
    cyc_opll* o = cyc_vrc7_opll;
    const bool held = c.ctrl & CTRL_SOUND_RESET;
    if (held) {
        o->am_phase = 0;
        o->am_level = 0;
    }
    const int16_t sample = cyc_opll_calc(o);
    c.vrc7.output = held || (c.vrc7.regs[0x0F] & 4) ? 0 : sample;
}

// Submapper 1 boards carry no sound chip.
void m2_tick() {
    if (c.submapper != 1 && cyc_vrc7_opll) sound_tick();
    cyc_vrc_irq_tick();
}

double audio_level() { return c.vrc7.output * (-1.0 / 32768); }

uint64_t fold(uint64_t h, uint64_t v) { return h * 131 + v; }

// The core's evolving state: its envelope counter and LFOs, and the phase,
// feedback outputs and envelope of each of the six channels' operators.
uint64_t hash_core(uint64_t h, const cyc_opll& o) {
    h = fold(fold(fold(fold(h, o.eg_counter), o.pm_phase), o.am_phase), o.am_level);
    for (unsigned i = 0; i < 12; i++) {
        const cyc_opll_slot& s = o.slot[i];
        h = fold(fold(fold(h, s.phase), uint16_t(s.out[0])), uint16_t(s.out[1]));
        h = fold(fold(h, s.eg_state), s.eg_level);
    }
    return h;
}

uint64_t hash(uint64_t h) {
    h = fold(fold(fold(h, c.vrc7.address), c.vrc7.phase), uint16_t(c.vrc7.output));
    h = cyc_hash_bytes(h, c.vrc7.regs, sizeof c.vrc7.regs);
    return cyc_vrc7_opll ? hash_core(h, *cyc_vrc7_opll) : h;
}

void dump(FILE* file) {
    std::fprintf(file, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c.vrc7.address,
                 static_cast<unsigned long long>(c.vrc7.phase), c.vrc7.output);
    for (unsigned r = 0; r < 64; r++) std::fprintf(file, "cart.vrc7.reg%02X %02X\n", r, c.vrc7.regs[r]);
}

}  // namespace

void cyc_vrc7_init(bool create) {
    uint16_t vibrato_phase = 0;
    if (create) {
        cyc_opll_delete(cyc_vrc7_opll);
        cyc_vrc7_opll = nullptr;
        if (c.mapper != 85) return;
        cyc_vrc7_opll = cyc_opll_create(CHIP_CLOCK, CHIP_RATE);
        if (!cyc_vrc7_opll) {
            std::fputs("Unable to allocate VRC7 sound core\n", stderr);
            std::exit(1);
        }
    } else {
        if (!cyc_vrc7_opll) return;
        vibrato_phase = cyc_vrc7_opll->pm_phase;
    }
    reset_core(vibrato_phase);
    c.vrc7.output = 0;
    std::memset(c.vrc7.regs, 0, sizeof c.vrc7.regs);
    c.vrc7.address = 0;
}

size_t cyc_vrc7_state_size() { return cyc_vrc7_opll ? cyc_opll_state_size() : 0; }

void cyc_vrc7_state_save(uint8_t* block) {
    if (cyc_vrc7_opll) cyc_opll_state_save(cyc_vrc7_opll, block);
}

bool cyc_vrc7_state_check(const uint8_t* block) { return !cyc_vrc7_opll || cyc_opll_state_check(block); }

bool cyc_vrc7_state_load(const uint8_t* block) {
    return !cyc_vrc7_opll || cyc_opll_state_load(cyc_vrc7_opll, block);
}

const cyc_board_ops cyc_vrc7_ops = {
    .power_on = power_on,
    .reg_write = reg_write,
    .m2_tick = m2_tick,
    .audio_level = audio_level,
    .hash = hash,
    .dump = dump,
};
