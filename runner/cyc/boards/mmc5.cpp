// MMC5 (mapper 5): PRG in four modes with ROM or work RAM per 8 KB, CHR in
// four modes with a second register set for the background of 8x16-sprite
// frames, 1 KB ExRAM (nametable, extended attributes or plain RAM), a
// nametable map with a fill mode, a vertical split screen, a scanline IRQ,
// a multiplier, a CPU-cycle timer, two pulse channels and a PCM level.
//
// The chip has no line counter of the PPU's: it infers lines from the
// fetches it sees. The PPU reads one nametable byte three times at the end
// of each rendered line (dots 338 and 340, then the first fetch of the next
// line); the fetch after the third read starts a line. Three CPU cycles
// without a PPU read strobe mean the PPU stopped rendering. Which fetch of
// the line a read is tells the split logic the tile column it belongs to.
#include <cstdlib>

#include "../apu/apu.h"
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../state/field.h"
#include "../state/hash.h"
#include "../ppu/ppu.h"
#include "boards.h"
#include "mmc5.h"

namespace {

// The span the state hash folds.
constexpr size_t BLOCK_START = offsetof(cyc_mmc5_block, prg_regs);
constexpr size_t BLOCK_SIZE = offsetof(cyc_mmc5_block, pcm_value) + 1 - BLOCK_START;
static_assert(BLOCK_SIZE == 113, "the MMC5 block has no implicit padding (the hash folds its bytes)");

auto& c = cyc_cart;
bool trace_fetches;  // CYC_MMC5_TRACE, looked up at power-on

bool rendering() { return (c.mmc5.ppu_mask & 0x18) != 0; }

// The split region's line after this one: 239 wraps to 0.
uint8_t next_line(uint8_t y) { return y == 239 ? 0 : uint8_t(y + 1); }

// ---- PRG and work RAM ----

constexpr int32_t NO_RAM = -1;

// Offset in prg_ram of the 8 KB work-RAM unit u (bit 2 selects the chip),
// or NO_RAM where the board has none.
int32_t ram_unit(unsigned u) {
    constexpr uint32_t K8 = 8192;
    bool chip = (u & 4) != 0;
    uint32_t ram = c.sizes[2], nvram = c.sizes[3];
    if (c.wram_size == 0) return NO_RAM;
    if (ram && nvram) return int32_t(chip ? (u & 3) * K8 % ram : ram + (u & 3) * K8 % nvram);
    switch (c.wram_size) {
    case 8 * 1024: return chip ? NO_RAM : 0;
    case 16 * 1024: return chip ? int32_t(K8) : 0;
    case 32 * 1024: return chip ? NO_RAM : int32_t((u & 3) * K8);
    default: return int32_t((u & 15) * K8 % c.wram_size);
    }
}

// One 8 KB slot of $8000-$FFFF in a PRG mode: the register ($5113 + reg),
// the low unit bits the mode takes from the address instead, which unit of
// the bank this slot is, and whether bit 7 clear may select RAM.
struct prg_slot {
    uint8_t reg;
    uint8_t low_bits;
    uint8_t unit;
    bool ram;
};

constexpr prg_slot prg_slots[4][4] = {
    {{4, 3, 0, false}, {4, 3, 1, false}, {4, 3, 2, false}, {4, 3, 3, false}},
    {{2, 1, 0, true}, {2, 1, 1, true}, {4, 1, 0, false}, {4, 1, 1, false}},
    {{2, 1, 0, true}, {2, 1, 1, true}, {3, 0, 0, true}, {4, 0, 0, false}},
    {{1, 0, 0, true}, {2, 0, 0, true}, {3, 0, 0, true}, {4, 0, 0, false}},
};

void map_slot(unsigned slot, const prg_slot& s) {
    uint8_t r = c.mmc5.prg_regs[s.reg];
    unsigned unit = (r & 0x7Fu & ~unsigned(s.low_bits)) | s.unit;
    uint32_t* window = &c.prg_off[2 * slot];
    if (s.ram && !(r & 0x80)) {
        int32_t off = ram_unit(unit);
        window[0] = off < 0 ? CYC_PRG_UNMAPPED : CYC_PRG_RAM | uint32_t(off);
        window[1] = off < 0 ? CYC_PRG_UNMAPPED : CYC_PRG_RAM | uint32_t(off + 4096);
    } else {
        window[0] = cyc_cart_prg_page_offset(2 * unit);
        window[1] = cyc_cart_prg_page_offset(2 * unit + 1);
    }
}

void sync_prg() {
    for (unsigned slot = 0; slot < 4; slot++) map_slot(slot, prg_slots[c.mmc5.prg_mode & 3][slot]);
    int32_t wram = ram_unit(c.mmc5.prg_regs[0]);
    c.wram_offset = wram < 0 ? 0 : uint32_t(wram);
}

// The prg_ram index that a CPU address in $6000-$FFFF reaches, or NO_RAM.
int32_t ram_index(uint16_t address) {
    if (address < 0x8000) {
        int32_t off = ram_unit(c.mmc5.prg_regs[0]);
        return off < 0 ? NO_RAM : int32_t((uint32_t(off) + (address & 0x1FFFu)) & 0x1FFFFu);
    }
    uint32_t entry = c.prg_off[(address >> 12) & 7];
    if ((entry & (CYC_PRG_RAM | CYC_PRG_UNMAPPED)) != CYC_PRG_RAM) return NO_RAM;
    return int32_t((entry | (address & 0xFFFu)) & 0x1FFFFu);
}

// Writes reach RAM only while $5102 holds 2 and $5103 holds 1.
void ram_write(uint16_t address, uint8_t value) {
    if (c.mmc5.ram_protect[0] != 2 || c.mmc5.ram_protect[1] != 1) return;
    int32_t index = ram_index(address);
    if (index != NO_RAM) c.prg_ram[index] = value;
}

// ---- CHR ----

void write_chr_reg(unsigned index, uint8_t value) {
    unsigned page = ((unsigned(c.mmc5.chr_upper) << 8 | value) << (3 - (c.mmc5.chr_mode & 3))) | (value & 1);
    c.mmc5.chr_regs[index] = uint16_t(page & 0x3FF);
    c.mmc5.chr_last_b = index >= 8;
}

// The page of window a through the CHR registers. In 8x16-sprite mode set B
// ($5128-$512B) serves the background of a rendered frame; outside one the
// set written last serves every fetch.
unsigned register_page(unsigned a) {
    unsigned low = (1u << (3 - (c.mmc5.chr_mode & 3))) - 1;  // the mode as loaded may be any byte
    bool set_b = false;
    if (c.mmc5.ppu_ctrl & 0x20)
        set_b = c.mmc5.in_frame && rendering() ? c.mmc5.bg_fetch != 0 : c.mmc5.chr_last_b != 0;
    unsigned index = set_b ? 8 + ((low | a) & 3) : (low | a);
    return (c.mmc5.chr_regs[index] & ~low) | (a & low);
}

// The split region's line for the current background fetch: the fetches of
// the two tiles prefetched for the next line already belong to that line.
uint8_t split_fetch_line() {
    return c.mmc5.line_fetches >= 160 ? next_line(c.mmc5.split_y) : c.mmc5.split_y;
}

// Where a pattern fetch lands: by what the chip has seen of the PPU's
// fetches (split screen, extended attributes, sprite or background set).
uint32_t pattern_offset(uint16_t address) {
    unsigned a = (address >> 10) & 7;
    unsigned low = address & 0x3FF;
    unsigned page;
    if (c.mmc5.bg_fetch && c.mmc5.split_active) {
        // The split region scrolls on its own: its fine Y picks the tile row.
        page = c.mmc5.split_bank * 4u + (a & 3);
        low = (low & 0x3F8) | (split_fetch_line() & 7u);
    } else if (c.mmc5.bg_fetch && c.mmc5.exram_mode == 1) {
        page = unsigned(c.mmc5.chr_upper) << 8 | (c.mmc5.ex_attr & 0x3Fu) << 2 | (a & 3);
    } else {
        page = register_page(a);
    }
    uint32_t off = (page & (c.chr_pages - 1)) << 10 | low;
    if (c.chr_is_ram && c.chr_size) off %= c.chr_size;
    return off;
}

// ---- Fetch watch: lines, frames and the split ----

// Detection starts over: no frame, no line, no repeats.
void end_frame() {
    c.mmc5.repeats = 0;
    c.mmc5.in_frame = 0;
    c.mmc5.last_addr = 0xFFFF;
    c.mmc5.split_y = c.mmc5.split_scroll;
}

void restart_detection() {
    end_frame();
    c.mmc5.irq_pending = 0;
    c.mmc5.scanline = 0;
}

// The fetch after three reads of one nametable address starts a line (or
// the frame). Returns whether this fetch belongs to a rendered line.
bool count_line() {
    if (c.mmc5.repeats != 3) {
        if (!c.mmc5.in_frame) return false;
        c.mmc5.line_fetches++;
        return true;
    }
    bool rendered = true;
    if (!c.mmc5.in_frame) {
        c.mmc5.scanline = 0;
        c.mmc5.in_frame = 1;
        c.mmc5.irq_pending = 0;
        c.mmc5.split_y = c.mmc5.split_scroll;
    } else if (++c.mmc5.scanline == 240) {
        restart_detection();
        c.mmc5.split_y = next_line(c.mmc5.split_y);
        rendered = false;
    } else {
        if (c.mmc5.irq_compare && c.mmc5.irq_compare == c.mmc5.scanline) c.mmc5.irq_pending = 1;
        c.mmc5.split_y = next_line(c.mmc5.split_y);
    }
    c.mmc5.line_fetches = 1;
    c.mmc5.repeats = 0;
    return rendered;
}

void count_repeats(uint16_t address) {
    if ((address & 0xF000) == 0x2000)
        c.mmc5.repeats = address == c.mmc5.last_addr ? uint8_t(c.mmc5.repeats + 1) : 1;
    else
        c.mmc5.repeats = 0;
    c.mmc5.last_addr = address;
    if (c.mmc5.repeats == 3) c.mmc5.line_fetches = 0;
}

bool is_attribute(uint16_t address) { return (address & 0x3FF) >= 0x3C0; }

// Fetches 0-127 of a line are its tiles from column 2 on, 128-159 the
// sprite patterns, 160 on the first two tiles of the next line.
void watch_background(uint16_t address, bool rendered) {
    unsigned f = c.mmc5.line_fetches;
    bool sprite_phase = f >= 128 && f < 160;
    c.mmc5.bg_fetch = rendering() && (rendered || c.mmc5.repeats == 3) && !sprite_phase;
    if (!c.mmc5.bg_fetch || address < 0x2000 || is_attribute(address)) return;
    unsigned column = (f < 128 ? (f >> 2) + 2 : (f - 160) >> 2) & 31;
    c.mmc5.ex_attr = c.exram[address & 0x3FF];
    unsigned edge = c.mmc5.split_ctrl & 31;
    bool right = c.mmc5.split_ctrl & 0x40;
    c.mmc5.split_active = (c.mmc5.split_ctrl & 0x80) && c.mmc5.exram_mode <= 1 &&
                          (right ? column >= edge : column < edge);
    uint8_t y = c.mmc5.split_y;
    if (f >= 160 || (c.mmc5.repeats == 3 && rendered)) y = next_line(y);
    c.mmc5.split_nt = uint16_t(column | (y >> 3) << 5);
    c.mmc5.split_tile = c.exram[c.mmc5.split_nt & 0x3FF];
}

// Once per PPU read strobe.
void watch_fetch(uint16_t address) {
    if (trace_fetches)
        std::fprintf(stderr, "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n",
                     address, c.mmc5.line_fetches, c.mmc5.scanline, c.mmc5.in_frame, c.mmc5.repeats,
                     c.mmc5.split_active, c.mmc5.split_y, c.mmc5.split_nt);
    c.mmc5.fetch_seen = 1;
    bool rendered = count_line();
    count_repeats(address);
    watch_background(address, rendered);
}

// ---- Nametables ----

unsigned nt_source(uint16_t address) { return (c.mmc5.nt_map >> (((address >> 10) & 3) * 2)) & 3; }

// The split tile's attribute, from the ExRAM attribute area, spread over all
// four quadrants.
uint8_t split_attribute() {
    unsigned column = c.mmc5.split_nt & 31, row = (c.mmc5.split_nt >> 5) & 31;
    uint8_t byte = c.exram[0x3C0 + (row >> 2) * 8 + (column >> 2)];
    return uint8_t(((byte >> ((column & 2) | (row & 2) << 1)) & 3) * 0x55);
}

uint8_t nametable_byte(uint16_t address) {
    bool attribute = is_attribute(address);
    if (c.mmc5.bg_fetch && c.mmc5.split_active) return attribute ? split_attribute() : c.mmc5.split_tile;
    if (c.mmc5.bg_fetch && c.mmc5.exram_mode == 1 && attribute) return uint8_t((c.mmc5.ex_attr >> 6) * 0x55);
    switch (unsigned source = nt_source(address)) {
    case 0:
    case 1: return cyc_ppu.ciram[source << 10 | (address & 0x3FF)];
    case 2: return c.mmc5.exram_mode >= 2 ? 0 : c.exram[address & 0x3FF];
    default: return attribute ? uint8_t(c.mmc5.fill_attr * 0x55) : c.mmc5.fill_tile;
    }
}

// Without the read strobe the access is swallowed.
bool nt_read(uint16_t address, uint8_t rd, uint8_t* value) {
    if (!rd) return true;
    if (!c.mmc5.fetch_seen) watch_fetch(address);
    *value = nametable_byte(address);
    return true;
}

bool nt_write(uint16_t address, uint8_t value) {
    unsigned source = nt_source(address);
    if (source < 2) cyc_ppu.ciram[source << 10 | (address & 0x3FF)] = value;
    else if (source == 2 && c.mmc5.exram_mode <= 1) c.exram[address & 0x3FF] = value;
    return true;
}

uint8_t chr_read(uint16_t address) {
    if (!c.mmc5.fetch_seen) watch_fetch(address);
    return c.chr[pattern_offset(address)];
}

void ppu_fetch_done(uint8_t rd) {
    if (!rd) c.mmc5.fetch_seen = 0;
}

// ---- Sound: two pulses without sweep, and the PCM level ----

constexpr uint8_t duty_patterns[4] = {0x02, 0x06, 0x1E, 0xF9};
constexpr uint16_t FRAME_PERIOD = 7457;  // CPU cycles per length and envelope clock

void pulse_write(unsigned channel, unsigned reg, uint8_t value) {
    cyc_mmc5_pulse& p = c.mmc5.pulse[channel];
    if (reg == 1) return;  // no sweep unit
    p.reg[reg] = value;
    if (reg != 3) return;
    if ((c.mmc5.audio_enable >> channel) & 1) p.length = cyc_apu_length_table[value >> 3];
    p.step = 0;
    p.env_start = 1;
}

void pcm_write(uint8_t value) {
    if (c.mmc5.pcm_ctrl & 1) return;  // read mode: the level comes from PRG reads
    if (value) c.mmc5.pcm_value = value;
    c.mmc5.pcm_irq = value == 0;
}

void audio_enable_write(uint8_t value) {
    c.mmc5.audio_enable = value & 3;
    for (unsigned ch = 0; ch < 2; ch++)
        if (!((value >> ch) & 1)) c.mmc5.pulse[ch].length = 0;
}

void pulse_timer(cyc_mmc5_pulse& p) {
    if (p.timer) {
        p.timer--;
        return;
    }
    p.step = (p.step + 1) & 7;
    p.timer = uint16_t((p.reg[3] & 7) << 9 | p.reg[2] << 1 | 1);
}

// Length counter and envelope; reg0 bit 5 is both the halt and the loop flag.
void pulse_frame(cyc_mmc5_pulse& p) {
    bool halt = p.reg[0] & 0x20;
    if (p.length && !halt) p.length--;
    if (p.env_start) {
        p.env_start = 0;
        p.env_volume = 15;
        p.env_divider = p.reg[0] & 15;
    } else if (p.env_divider) {
        p.env_divider--;
    } else {
        p.env_divider = p.reg[0] & 15;
        if (p.env_volume) p.env_volume--;
        else if (halt) p.env_volume = 15;
    }
}

void audio_tick() {
    bool frame = ++c.mmc5.frame_counter >= FRAME_PERIOD;
    if (frame) c.mmc5.frame_counter = 0;
    for (cyc_mmc5_pulse& p : c.mmc5.pulse) {
        pulse_timer(p);
        if (frame) pulse_frame(p);
    }
}

unsigned pulse_output(const cyc_mmc5_pulse& p) {
    if (!p.length || !((duty_patterns[p.reg[0] >> 6] >> (p.step & 7)) & 1)) return 0;
    return p.reg[0] & 0x10 ? p.reg[0] & 15u : p.env_volume;
}

// The board's sound leaves the cartridge inverted against the APU's.
double audio_level() {
    unsigned pulses = pulse_output(c.mmc5.pulse[0]) + pulse_output(c.mmc5.pulse[1]);
    return -(0.00992 * pulses + 0.004420049150665695 * c.mmc5.pcm_value);
}

// ---- Every CPU cycle ----

void watch_idle() {
    if (cyc_ppu.rd) {
        c.mmc5.idle_cycles = 0;
        return;
    }
    if (c.mmc5.idle_cycles >= 3 || ++c.mmc5.idle_cycles < 3) return;
    c.mmc5.split_active = 0;
    c.mmc5.bg_fetch = 0;
    end_frame();
}

// The timer does not count in the cycle right after the write that set it.
void run_timer() {
    if (!c.mmc5.timer_active || cyc_hw.cycles == c.mmc5.timer_write_cycle) return;
    if (--c.mmc5.timer) return;
    c.mmc5.timer_active = 0;
    c.mmc5.timer_irq = 1;
}

void m2_tick() {
    watch_idle();
    run_timer();
    audio_tick();
}

// ---- CPU side ----

void ppu_mask_write(uint8_t value) {
    bool on = value & 0x18;
    if (on && !rendering()) restart_detection();
    if (!on) c.mmc5.bg_fetch = c.mmc5.split_active = 0;
    c.mmc5.ppu_mask = value;
}

// Registers that just keep the written bits.
struct plain_register {
    uint16_t address;
    size_t offset;  // in cyc_mmc5_block
    uint8_t mask;
};

#define MMC5_PLAIN(address, field, mask) {address, offsetof(cyc_mmc5_block, field), mask}
constexpr plain_register plain_registers[] = {
    MMC5_PLAIN(0x5010, pcm_ctrl, 0xFF),      MMC5_PLAIN(0x5101, chr_mode, 3),
    MMC5_PLAIN(0x5102, ram_protect[0], 3),   MMC5_PLAIN(0x5103, ram_protect[1], 3),
    MMC5_PLAIN(0x5104, exram_mode, 3),       MMC5_PLAIN(0x5105, nt_map, 0xFF),
    MMC5_PLAIN(0x5106, fill_tile, 0xFF),     MMC5_PLAIN(0x5107, fill_attr, 3),
    MMC5_PLAIN(0x5130, chr_upper, 3),        MMC5_PLAIN(0x5200, split_ctrl, 0xFF),
    MMC5_PLAIN(0x5202, split_bank, 0xFF),    MMC5_PLAIN(0x5203, irq_compare, 0xFF),
    MMC5_PLAIN(0x5205, mul[0], 0xFF),        MMC5_PLAIN(0x5206, mul[1], 0xFF),
    MMC5_PLAIN(0x5207, pin_dir, 0xFF),       MMC5_PLAIN(0x5208, pin_data, 0xFF),
};
#undef MMC5_PLAIN

bool plain_write(uint16_t address, uint8_t value) {
    for (const plain_register& r : plain_registers) {
        if (r.address != address) continue;
        reinterpret_cast<uint8_t*>(&c.mmc5)[r.offset] = value & r.mask;
        return true;
    }
    return false;
}

void timer_write(uint16_t address, uint8_t value) {
    if (address == 0x5209) {
        c.mmc5.timer = uint16_t((c.mmc5.timer & 0xFF00) | value);
        c.mmc5.timer_active = c.mmc5.timer != 0;
    } else {
        c.mmc5.timer = uint16_t((c.mmc5.timer & 0x00FF) | value << 8);
    }
    c.mmc5.timer_write_cycle = cyc_hw.cycles + 1;
}

void register_write(uint16_t address, uint8_t value) {
    if (plain_write(address, value)) return;
    if (address <= 0x5007) {
        pulse_write((address >> 2) & 1, address & 3, value);
    } else if (address >= 0x5113 && address <= 0x5117) {
        c.mmc5.prg_regs[address - 0x5113] = value;
        sync_prg();
    } else if (address >= 0x5120 && address <= 0x512B) {
        write_chr_reg(address - 0x5120u, value);
    }
    switch (address) {
    case 0x5011: pcm_write(value); break;
    case 0x5015: audio_enable_write(value); break;
    case 0x5100:
        c.mmc5.prg_mode = value & 3;
        sync_prg();
        break;
    case 0x5201:
        c.mmc5.split_scroll = value;
        if (!c.mmc5.in_frame) c.mmc5.split_y = value;
        break;
    case 0x5204: c.mmc5.irq_enabled = value >> 7; break;
    case 0x5209:
    case 0x520A: timer_write(address, value); break;
    default: break;
    }
}

// ExRAM through the CPU: plain RAM in mode 2, read-only in mode 3, and in
// modes 0 and 1 writable only while the PPU renders (0 lands otherwise).
void exram_write(uint16_t address, uint8_t value) {
    if (c.mmc5.exram_mode == 3) return;
    bool usable = c.mmc5.exram_mode == 2 || c.mmc5.in_frame;
    c.exram[address & 0x3FF] = usable ? value : 0;
}

// Every CPU write reaches the board, $0000-$401F included.
void cpu_write(uint16_t address, uint8_t value) {
    if (address >= 0x6000) ram_write(address, value);
    else if (address >= 0x5C00) exram_write(address, value);
    else if (address >= 0x5000) register_write(address, value);
    else if (address == 0x2000) c.mmc5.ppu_ctrl = value;
    else if (address == 0x2001) ppu_mask_write(value);
}

bool cpu_read(uint16_t address, uint8_t* value) {
    if (address >= 0x6000) {
        int32_t index = ram_index(address);
        if (index != NO_RAM) *value = c.prg_ram[index];
        return index != NO_RAM;
    }
    if (address >= 0x5C00) {
        if (c.mmc5.exram_mode < 2) return false;
        *value = c.exram[address & 0x3FF];
        return true;
    }
    unsigned product = unsigned(c.mmc5.mul[0]) * c.mmc5.mul[1];
    switch (address) {
    case 0x5010:
        *value = (c.mmc5.pcm_ctrl & 0x80) && c.mmc5.pcm_irq ? 0x81 : 0x01;
        c.mmc5.pcm_irq = 0;
        return true;
    case 0x5015:
        *value = uint8_t((c.mmc5.pulse[0].length ? 1 : 0) | (c.mmc5.pulse[1].length ? 2 : 0));
        return true;
    case 0x5204:
        *value = uint8_t(c.mmc5.irq_pending << 7 | c.mmc5.in_frame << 6);
        c.mmc5.irq_pending = 0;
        return true;
    case 0x5205: *value = uint8_t(product); return true;
    case 0x5206: *value = uint8_t(product >> 8); return true;
    case 0x5208: *value = uint8_t((*value & 0x3F) | (~c.mmc5.pin_dir & c.mmc5.pin_data & 0xC0)); return true;
    case 0x5209:
        *value = c.mmc5.timer_irq ? 0x80 : 0;
        c.mmc5.timer_irq = 0;
        return true;
    default: return false;
    }
}

// The NMI vector fetch ends the frame; in PCM read mode the bytes the CPU
// reads from $8000-$BFFF become the level.
void read_snoop(uint16_t address, uint8_t value) {
    if (address >= 0xFFFA && address <= 0xFFFB) {
        restart_detection();
    } else if (address >= 0x8000 && address < 0xC000 && (c.mmc5.pcm_ctrl & 1)) {
        if (value) c.mmc5.pcm_value = value;
        c.mmc5.pcm_irq = value == 0;
    }
}

bool irq_out() {
    if ((c.mmc5.irq_enabled && c.mmc5.irq_pending) || c.mmc5.timer_irq) return true;
    return c.mmc5.pcm_irq && (c.mmc5.pcm_ctrl & 0x80);
}

void power_on() {
    c.mmc5.prg_mode = 3;
    c.mmc5.exram_mode = 3;
    c.mmc5.ram_protect[0] = 1;
    c.mmc5.ram_protect[1] = 2;
    const uint8_t banks[4] = {0x80, 0x81, 0x82, 0xFF};
    for (unsigned i = 0; i < 4; i++) c.mmc5.prg_regs[1 + i] = banks[i];
    c.mmc5.pin_dir = 0xC0;
    c.mmc5.pcm_value = 0xFF;
    c.mmc5.last_addr = 0xFFFF;
    sync_prg();
    cyc_cart_map_chr_8k(0);
    trace_fetches = std::getenv("CYC_MMC5_TRACE") != nullptr;
}

// ---- State hash and dump ----

uint64_t hash(uint64_t board) {
    return cyc_hash_bytes(board, reinterpret_cast<const uint8_t*>(&c.mmc5) + BLOCK_START, BLOCK_SIZE);
}

// The byte-wide fields and byte arrays; the wider ones print as numbers.
#define MMC5_ROW(f) {#f, offsetof(cyc_mmc5_block, f), sizeof(cyc_mmc5_block::f)}
constexpr cyc_field byte_fields[] = {
    MMC5_ROW(prg_regs),     MMC5_ROW(prg_mode),     MMC5_ROW(chr_mode),     MMC5_ROW(ram_protect),
    MMC5_ROW(exram_mode),   MMC5_ROW(nt_map),       MMC5_ROW(fill_tile),    MMC5_ROW(fill_attr),
    MMC5_ROW(chr_upper),    MMC5_ROW(chr_last_b),   MMC5_ROW(ppu_ctrl),     MMC5_ROW(ppu_mask),
    MMC5_ROW(split_ctrl),   MMC5_ROW(split_scroll), MMC5_ROW(split_bank),   MMC5_ROW(split_y),
    MMC5_ROW(split_tile),   MMC5_ROW(split_active), MMC5_ROW(mul),          MMC5_ROW(irq_compare),
    MMC5_ROW(irq_enabled),  MMC5_ROW(irq_pending),  MMC5_ROW(in_frame),     MMC5_ROW(scanline),
    MMC5_ROW(fetch_seen),   MMC5_ROW(idle_cycles),  MMC5_ROW(repeats),      MMC5_ROW(line_fetches),
    MMC5_ROW(ex_attr),      MMC5_ROW(bg_fetch),     MMC5_ROW(pin_dir),      MMC5_ROW(pin_data),
    MMC5_ROW(timer_active), MMC5_ROW(timer_irq),    MMC5_ROW(audio_enable), MMC5_ROW(pcm_ctrl),
    MMC5_ROW(pcm_irq),      MMC5_ROW(pcm_value),
};
#undef MMC5_ROW

void dump(FILE* file) {
    cyc_fields_dump(file, "cart.mmc5.", &c.mmc5, byte_fields, int(sizeof byte_fields / sizeof byte_fields[0]));
    for (unsigned i = 0; i < 12; i++) std::fprintf(file, "cart.mmc5.chr_regs[%u] %03X\n", i, c.mmc5.chr_regs[i]);
    std::fprintf(file, "cart.mmc5.last_addr %04X\ncart.mmc5.split_nt %03X\n", c.mmc5.last_addr, c.mmc5.split_nt);
    std::fprintf(file, "cart.mmc5.timer %04X\ncart.mmc5.timer_write_cycle %llu\n", c.mmc5.timer,
                 static_cast<unsigned long long>(c.mmc5.timer_write_cycle));
    std::fprintf(file, "cart.mmc5.frame_counter %u\n", c.mmc5.frame_counter);
    for (unsigned ch = 0; ch < 2; ch++) {
        const cyc_mmc5_pulse& p = c.mmc5.pulse[ch];
        std::fprintf(file, "cart.mmc5.pulse%u %02X %02X %02X %02X length=%u step=%u env=%u/%u/%u timer=%u\n",
                     ch + 1, p.reg[0], p.reg[1], p.reg[2], p.reg[3], p.length, p.step, p.env_volume,
                     p.env_divider, p.env_start, p.timer);
    }
}

// ExRAM is kept with a battery or NVRAM, after the NVRAM.
void save_parts(int region, cyc_save_parts& parts) {
    cyc_cart_nvram_parts(region, parts);
    if (region == 0 && (c.battery || c.sizes[3])) parts.add(c.exram, sizeof c.exram);
}

}  // namespace

// The chip sees every CPU write, $2000 and $2001 among them.
const cyc_board_ops cyc_mmc5_ops = {
    .power_on = power_on,
    .cpu_write = cpu_write,
    .low_write = cpu_write,
    .cpu_read = cpu_read,
    .read_snoop = read_snoop,
    .ppu_fetch_done = ppu_fetch_done,
    .chr_read = chr_read,
    .pattern_offset = pattern_offset,
    .nt_read = nt_read,
    .nt_write = nt_write,
    .m2_tick = m2_tick,
    .irq_out = irq_out,
    .audio_level = audio_level,
    .hash = hash,
    .dump = dump,
    .exram_size = sizeof cyc_cart.exram,
    .save_parts = save_parts,
};
