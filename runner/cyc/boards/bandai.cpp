// The Bandai FCG / LZ93D50 ASIC and the boards built on it:
// - 16 (FCG-1/2 registers at $6000-$7FFF with submapper 4, LZ93D50 at
//   $8000-$FFFF with submapper 5, both with 0) and 159: 1 KB CHR banks, a
//   16 KB PRG bank, a 16-bit CPU-cycle IRQ counter and a serial EEPROM on
//   the $800D lines;
// - 157, Datach: CHR RAM, the Datach unit's EEPROM on the $800D lines, the
//   cartridge's EEPROM clocked by bit 3 of the CHR register that the PPU
//   address selects (both share one open-drain SDA line), and the barcode
//   reader's bar level at $6000 bit 3;
// - 153, BA-JUMP2: 512 KB PRG whose outer 256 KB half is bit 0 of the CHR
//   register that the PPU address selects, and 8 KB of work RAM.
// The CHR register "the PPU address selects" follows PPU A10-A11, so 153
// and 157 watch the PPU bus and act only when that selection changes.
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../state/hash.h"
#include "boards.h"
#include "datach.h"
#include "eeprom.h"

namespace {

auto& c = cyc_cart;

// `ctrl` ($800D): SCL, SDA and read enable of the EEPROM port; on 153 the
// SCL bit enables the work RAM.
constexpr uint8_t CTRL_READ = 0x80;
constexpr uint8_t CTRL_WRAM = 0x20;
constexpr int NOT_A_REGISTER = -1;

// mirror_reg & 3: vertical, horizontal, one-screen low, one-screen high.
constexpr uint8_t mirroring_of[4] = {1, 0, 2, 3};

// Stores the register a write selects and runs the IRQ side of it; returns
// the register number D (A & 15), or NOT_A_REGISTER for a write the ASIC
// does not take. Boards resync after the registers their windows use.
int asic_store(uint16_t address, uint8_t v) {
    bool high = address >= 0x8000;
    bool taken = high ? !(c.mapper == 16 && c.submapper == 4)
                      : address >= 0x6000 && c.mapper == 16 && c.submapper != 5;
    if (!taken) return NOT_A_REGISTER;
    int d = address & 15;
    if (d < 8) {
        c.reg[d] = v;
    } else if (d == 8) {
        c.prg = v;
    } else if (d == 9) {
        c.mirror_reg = v;
    } else if (d == 10) {
        c.irq_enable = v & 1;
        c.irq_out = 0;
        if (high) c.irq_counter16 = c.irq_latch16;
        c.guard_cycle = cyc_hw.cycles + 1;
    } else if (d == 11 || d == 12) {
        // The LZ93D50 loads a latch; the FCG writes the counter itself.
        uint16_t& target = high ? c.irq_latch16 : c.irq_counter16;
        unsigned shift = d == 11 ? 0 : 8;
        target = uint16_t((target & ~(0xFF << shift)) | (v << shift));
    } else if (d == 13 && high) {
        c.ctrl = v;
    } else {
        return NOT_A_REGISTER;
    }
    return d;
}

bool windows_register(int d) { return d >= 0 && d <= 9; }
bool fcg_only() { return c.mapper == 16 && c.submapper == 4; }
uint8_t selected_reg() { return c.reg[c.bank_select & 3]; }

// 16, 157, 159: the 16 KB bank at $8000, the last 16 KB at $C000, CHR in
// order (the CHR RAM of 157).
void sync_lz93d50() {
    c.mirroring = mirroring_of[c.mirror_reg & 3];
    cyc_cart_map_uxrom();
    cyc_cart_map_prg_16k(0, c.prg & 15);
}

void sync_fcg() {
    sync_lz93d50();
    for (unsigned k = 0; k < 8; k++) c.chr_off[k] = cyc_cart_chr_page_offset(c.reg[k]);
}

void map_ba_jump2_prg() {
    unsigned outer = (selected_reg() & 1) * 16;
    cyc_cart_map_prg_16k(0, outer + (c.prg & 15));
    cyc_cart_map_prg_16k(1, outer + 15);
}

void sync_ba_jump2() {
    c.mirroring = mirroring_of[c.mirror_reg & 3];
    map_ba_jump2_prg();
    cyc_cart_map_chr_8k(0);
    c.wram_readable = c.wram_writable = (c.ctrl & CTRL_WRAM) ? 1 : 0;
}

// The Datach's two chips share one open-drain SDA line: high while the
// master drives it high (bit 6) or lets go of it to read (bit 7), unless a
// chip pulls it low. A chip that answers changes the line, so the line is
// settled in three passes.
void datach_lines() {
    cyc_eeprom& unit = c.eeprom[0];
    cyc_eeprom& cart = c.eeprom[1];
    uint8_t unit_scl = (c.ctrl >> 5) & 1;
    uint8_t cart_scl = (selected_reg() >> 3) & 1;
    for (int pass = 0; pass < 3; pass++) {
        uint8_t sda = c.ctrl >= 0x40 && !unit.sda_low && !cart.sda_low;
        cyc_eeprom_clock(unit, unit_scl, sda, cyc_hw.cycles);
        cyc_eeprom_clock(cart, cart_scl, sda, cyc_hw.cycles);
    }
}

void fcg_write(uint16_t address, uint8_t v) {
    int d = asic_store(address, v);
    if (windows_register(d))
        sync_fcg();
    else if (d == 13)
        cyc_eeprom_clock(c.eeprom[0], (v >> 5) & 1, (v >> 6) & 1, cyc_hw.cycles);
}

void datach_write(uint16_t address, uint8_t v) {
    int d = asic_store(address, v);
    if (windows_register(d)) sync_lz93d50();
    if ((d >= 0 && d < 8) || d == 13) datach_lines();
}

void ba_jump2_write(uint16_t address, uint8_t v) {
    if (address < 0x8000) {
        cyc_cart_wram_write(address, v);
        return;
    }
    int d = asic_store(address, v);
    if (windows_register(d) || d == 13) sync_ba_jump2();
}

// $6000-$7FFF is the EEPROM port, driven only while the read enable is set:
// bit 4 is the SDA line, the other bits stay open bus.
bool port_open(uint16_t address) { return address >= 0x6000 && !fcg_only() && (c.ctrl & CTRL_READ); }

bool fcg_read(uint16_t address, uint8_t* value) {
    if (!port_open(address)) return false;
    *value = uint8_t((*value & ~0x10) | (c.eeprom[0].sda_low ? 0 : 0x10));
    return true;
}

// The Datach adds the barcode reader's bar level in bit 3.
bool datach_read(uint16_t address, uint8_t* value) {
    if (!port_open(address)) return false;
    bool sda = !c.eeprom[0].sda_low && !c.eeprom[1].sda_low;
    *value = uint8_t((*value & ~0x18) | (sda ? 0x10 : 0) | (cyc_datach_bar_level(cyc_hw.cycles) << 3));
    return true;
}

// BA-JUMP2: work RAM, with bit 4 held low while the read enable is set.
bool ba_jump2_read(uint16_t address, uint8_t* value) {
    if (address < 0x6000) return false;
    bool driven = cyc_cart_wram_read(address, value);
    if (c.ctrl & CTRL_READ) {
        *value &= uint8_t(~0x10);
        driven = true;
    }
    return driven;
}

// PPU A10-A11 select the register; true when the selection changed.
bool select_by_ppu(uint16_t vbus) {
    uint8_t s = (vbus >> 10) & 3;
    if (s == c.bank_select) return false;
    c.bank_select = s;
    return true;
}

// Every new selection is a look at the lines: a chip that was busy when
// they last moved sees them now.
void datach_ppu_addr(uint16_t vbus) {
    if (select_by_ppu(vbus)) datach_lines();
}

// The windows depend only on PRG A18, so the snoop, which runs on every PPU
// address, remaps only when that bit changes with the selection.
void ba_jump2_ppu_addr(uint16_t vbus) {
    uint8_t outer = selected_reg() & 1;
    if (select_by_ppu(vbus) && (selected_reg() & 1) != outer) map_ba_jump2_prg();
}

// Every CPU cycle: EEPROM pages whose time has come, then the IRQ counter,
// which a $xxxA write keeps still for the cycle after it.
void m2_tick() {
    uint64_t now = cyc_hw.cycles;
    cyc_eeprom_tick(c.eeprom[0], now);
    cyc_eeprom_tick(c.eeprom[1], now);
    if (c.irq_enable && now != c.guard_cycle && c.irq_counter16-- == 0) c.irq_out = 1;
}

// Native code is compiled per 4 KB page; it cannot follow an outer half
// that flips with the pattern table the PPU reads.
bool ba_jump2_native_allowed() {
    if (c.prg_pages < 65) return true;
    uint8_t outer = c.reg[0] & 1;
    return (c.reg[1] & 1) == outer && (c.reg[2] & 1) == outer && (c.reg[3] & 1) == outer;
}

uint64_t hash_eeproms(uint64_t h) { return cyc_eeprom_hash(cyc_eeprom_hash(h, c.eeprom[0]), c.eeprom[1]); }

uint64_t datach_hash(uint64_t h) {
    return cyc_hash_bytes(hash_eeproms(h), reinterpret_cast<const uint8_t*>(&c.datach), sizeof c.datach);
}

size_t eeprom_bytes(const cyc_eeprom& e) { return e.size < sizeof e.mem ? e.size : sizeof e.mem; }

// The EEPROM is the cartridge's battery-backed memory.
void fcg_save_parts(int region, cyc_save_parts& parts) {
    if (region == 0) parts.add(c.eeprom[0].mem, eeprom_bytes(c.eeprom[0]));
}

// Region 0 is the cartridge's EEPROM, region 1 the Datach unit's.
void datach_save_parts(int region, cyc_save_parts& parts) {
    if (region != 0 && region != 1) return;
    cyc_eeprom& e = c.eeprom[region == 0 ? 1 : 0];
    parts.add(e.mem, eeprom_bytes(e));
}

}  // namespace

const cyc_board_ops cyc_bandai_fcg_ops = {
    .power_on = sync_fcg,
    .cpu_write = fcg_write,
    .cpu_read = fcg_read,
    .m2_tick = m2_tick,
    .hash = hash_eeproms,
    .save_parts = fcg_save_parts,
};

const cyc_board_ops cyc_bandai_datach_ops = {
    .power_on = sync_lz93d50,
    .cpu_write = datach_write,
    .cpu_read = datach_read,
    .ppu_addr = datach_ppu_addr,
    .m2_tick = m2_tick,
    .hash = datach_hash,
    .save_parts = datach_save_parts,
};

const cyc_board_ops cyc_ba_jump2_ops = {
    .power_on = sync_ba_jump2,
    .cpu_write = ba_jump2_write,
    .cpu_read = ba_jump2_read,
    .ppu_addr = ba_jump2_ppu_addr,
    .m2_tick = m2_tick,
    .native_allowed = ba_jump2_native_allowed,
    .hash = hash_eeproms,
};
