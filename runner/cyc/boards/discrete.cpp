// Discrete-logic boards whose one latch sits at $8000-$FFFF: each write is a
// decode of the value (after the bus conflict the board's ops name) into
// the mapping routines. Writes keep the effective value in `latch`.
#include "../cart/cart.h"
#include "boards.h"

namespace {

// The handlers share this one cartridge record. Most bank changes go through the cyc_cart_map_*
// routines, while some boards set mirroring, ctrl or the CHR page arrays directly.
auto& c = cyc_cart;

// Leaves the last 16 KB at $C000, so boards using this setup need only move the $8000 window on a
// write.
void power_uxrom() { cyc_cart_map_uxrom(); }

void power_uxrom_one_screen() {
    cyc_cart_map_uxrom();
    cyc_cart_one_screen(0);
}

void power_nrom_one_screen() {
    cyc_cart_map_nrom();
    cyc_cart_one_screen(0);
}

// The whole byte is passed on as the bank number; no bits are masked off here.
void uxrom_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, w);
}

void cnrom_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_chr_8k(w);
}

// 0x13 selects PRG bank 3 and nametable screen 1.
void axrom_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_32k(w & 7);
    cyc_cart_one_screen((w >> 4) & 1);
}

void color_dreams_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_32k(w & 3);
    cyc_cart_map_chr_8k(w >> 4);
}

// Death Race drives bit 0 high itself, so only the ROM decides that bit.
void death_race_write(uint16_t address, uint8_t v) {
    // The conflict is applied here, after bit 0 is forced, so the ops entry must not name one.
    // Writing 0x20 over a ROM byte of 0x31 gives 0x21: PRG bank 1, CHR bank 2.
    color_dreams_write(address, uint8_t((v | 1) & cyc_cart_driven_byte(address)));
}

void cprom_power() {
    cyc_cart_map_nrom();
    // Only the upper 4 KB CHR window is switched; writes never touch the lower one.
    cyc_cart_map_chr_4k(1, 0);
    c.mirroring = 1;
}

void cprom_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_chr_4k(1, w & 3);
}

// Mapper 34 is two boards: NINA-001 (registers at $7FFD-$7FFF, which are
// also work RAM) and BNROM (a 32 KB latch with a bus conflict).
bool nina001() { return c.submapper == 1 || (c.submapper == 0 && c.sizes[1] > 8192); }

void bnrom_nina001_write(uint16_t address, uint8_t v) {
    if (!nina001()) {
        if (address >= 0x8000) {
            // The conflict is worked out by hand because only one of the two boards sharing this
            // handler has it.
            c.latch = uint8_t(v & cyc_cart_driven_byte(address));
            cyc_cart_map_prg_32k(c.latch);
        } else {
            cyc_cart_write_generic(address, v);
        }
        return;
    }
    if (address >= 0x8000) return;
    // The store comes before the register decode, so a register write also reaches work RAM and
    // can be read back there.
    cyc_cart_write_generic(address, v);
    if (address < 0x7FFD) return;
    c.latch = v;
    if (address == 0x7FFD) cyc_cart_map_prg_32k(v & 1);
    else cyc_cart_map_chr_4k(address - 0x7FFE, v & 15);
}

void gxrom_write(uint16_t, uint8_t v) {
    c.latch = v;
    cyc_cart_map_prg_32k((v >> 4) & 3);
    cyc_cart_map_chr_8k(v & 3);
}

void bandai_74161_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, (w >> 4) & 15);
    cyc_cart_map_chr_8k(w & 15);
}

// Bit 7 picks the screen here, where the 74161 board above uses it as the top PRG bit. 0x95 gives
// PRG bank 9 there, but PRG bank 1 and screen 1 here; CHR is bank 5 on both.
void bandai_74161_1s_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, (w >> 4) & 7);
    cyc_cart_map_chr_8k(w & 15);
    cyc_cart_one_screen(w >> 7);
}

// Camerica: the bank at $C000-$FFFF; one-screen control only on the boards
// that have it ($9000-$9FFF on iNES 1 images, $8000-$9FFF on NES 2.0 submapper 1).
void camerica_write(uint16_t address, uint8_t v) {
    c.latch = v;
    if (address >= 0xC000) {
        // The register answers at $C000-$FFFF, but the bank it picks appears in the $8000 window.
        cyc_cart_map_prg_16k(0, v & 15);
        return;
    }
    bool mirror_control = c.nes2 ? c.submapper == 1 && address < 0xA000
                                 : (address & 0xF000) == 0x9000;
    if (mirror_control) cyc_cart_one_screen((v >> 4) & 1);
}

// Jaleco JF-17 and JF-19 load a bank on the rising edge of its strobe bit.
void jaleco_strobe_write(unsigned prg_half, uint8_t w) {
    // The previous latch must still be in place here, so it is updated last. From latch 0, 0x85
    // loads PRG bank 5; a following 0x86 changes nothing, because bit 7 has to fall before it can
    // rise again. If both strobes rise together, PRG and CHR take the same number.
    uint8_t rising = uint8_t(w & ~c.latch);
    if (rising & 0x80) cyc_cart_map_prg_16k(prg_half, w & 15);
    if (rising & 0x40) cyc_cart_map_chr_8k(w & 15);
    c.latch = w;
}

void jf17_write(uint16_t, uint8_t w) { jaleco_strobe_write(0, w); }
// JF-19 differs from JF-17 only in switching the $C000 window instead of the $8000 one.
void jf19_write(uint16_t, uint8_t w) { jaleco_strobe_write(1, w); }

// Irem LROG017: a 2 KB CHR ROM bank at $0000 and 6 KB of CHR RAM after it.
void lrog017_map(uint8_t w) {
    cyc_cart_map_prg_32k(w & 15);
    for (unsigned k = 0; k < 2; k++) {
        // Banks are 2 KB but pages are 1 KB, hence the doubling: 0x35 gives PRG bank 5 and CHR
        // pages 6 and 7.
        c.chr_off[k] = cyc_cart_chr_page_offset(2 * (w >> 4) + k);
        c.chr_writable[k] = 0;
    }
    // Pages 2-7 cover $0800-$1FFF and take the first 6 KB of CHR RAM, whatever the latch holds.
    for (unsigned k = 2; k < 8; k++) {
        c.chr_off[k] = c.chr_ram_offset + (k - 2) * 1024;
        c.chr_writable[k] = 1;
    }
}

// Running the full mapping with value 0 sets the ROM/RAM split and its write flags before the
// program's first write.
void lrog017_power() { lrog017_map(0); }

void lrog017_write(uint16_t, uint8_t w) {
    c.latch = w;
    lrog017_map(w);
}

void irem_74161_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, w & 7);
    cyc_cart_map_chr_8k((w >> 4) & 15);
    // On submapper 3 the bit chooses between horizontal (0) and vertical (1) mirroring; otherwise
    // it picks a single screen.
    if (c.submapper == 3) c.mirroring = (w >> 3) & 1;
    else cyc_cart_one_screen((w >> 3) & 1);
}

void sunsoft2_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, (w >> 4) & 7);
    // Bit 7 becomes bit 3 of the CHR bank: 0xA5 gives PRG bank 2, CHR bank 13 and screen 0.
    cyc_cart_map_chr_8k(((w >> 7) << 3) | (w & 7));
    cyc_cart_one_screen((w >> 3) & 1);
}

// Sunsoft-2 on the Sunsoft-3R board: bit 0 enables CHR; disabled, a pattern
// read returns the low byte of the PPU address.
void sunsoft2r_power() {
    cyc_cart_map_uxrom();
    // CHR starts enabled, so pattern reads return real data until a write clears bit 0.
    c.ctrl = 1;
}

void sunsoft2r_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(0, (w >> 4) & 7);
    c.ctrl = w & 1;
    // Disabling CHR also blocks writes to it. CHR ROM stays read-only in either state.
    for (auto& writable : c.chr_writable) writable = c.ctrl && c.chr_is_ram;
}

uint8_t sunsoft2r_chr_read(uint16_t address) {
    return c.ctrl ? c.chr[cyc_cart_chr_offset(address)] : uint8_t(address);
}

void un1rom_write(uint16_t, uint8_t w) {
    c.latch = w;
    // The bank sits in bits 2-4, so 0x14 selects bank 5.
    cyc_cart_map_prg_16k(0, (w >> 2) & 7);
}

void tam_s1_power() {
    // The layout is the reverse of UxROM: the last bank is fixed at $8000 and $C000 switches.
    // prg_pages counts 4 KB pages, so 64 pages make the last 16 KB bank number 15.
    cyc_cart_map_prg_16k(0, c.prg_pages / 4 - 1);
    cyc_cart_map_prg_16k(1, 0);
    cyc_cart_map_chr_8k(0);
}

void tam_s1_write(uint16_t address, uint8_t v) {
    // Writes at $C000 and above change neither the latch nor the mapping.
    if (address >= 0xC000) return;
    c.latch = v;
    cyc_cart_map_prg_16k(1, v & 31);
    // Bit 7 set means vertical mirroring, clear means horizontal.
    c.mirroring = v >> 7;
}

void sachen_sa008_write(uint16_t, uint8_t w) {
    c.latch = w;
    // 0x0D selects PRG bank 1 and CHR bank 5.
    cyc_cart_map_prg_32k((w >> 3) & 1);
    cyc_cart_map_chr_8k(w & 7);
}

void crazy_climber_power() {
    // Bank 0 stays at $8000 for good; writes move only the $C000 window.
    cyc_cart_map_prg_16k(0, 0);
    cyc_cart_map_prg_16k(1, 0);
    cyc_cart_map_chr_8k(0);
}

void crazy_climber_write(uint16_t, uint8_t w) {
    c.latch = w;
    cyc_cart_map_prg_16k(1, w & 7);
}

// CNROM with copy protection: the latch only enables CHR. Submapper 0 opens
// it after the third $2007 read; 4-7 while the latch holds their key.
void cnrom_protect_write(uint16_t, uint8_t w) { c.latch = w; }

bool cnrom_protect_enabled() {
    if (c.submapper == 0) return c.ppudata_reads > 2;
    // Submapper 6 opens only while the low two latch bits are 2, since 2 + 4 = 6.
    return (c.latch & 3) + 4 == c.submapper;
}

uint8_t cnrom_protect_chr_read(uint16_t address) {
    // While closed, a read returns the low address byte with bit 0 set: $1234 reads as 0x35.
    return cnrom_protect_enabled() ? c.chr[cyc_cart_chr_offset(address)] : uint8_t(address | 1);
}

void cnrom_protect_ppudata_read() {
    // The count stops at 255; wrapping to 0 would close the CHR again on submapper 0.
    if (c.ppudata_reads != 255) c.ppudata_reads++;
}

}  // namespace

const cyc_board_ops cyc_uxrom_ops = {
    .power_on = power_uxrom, .reg_write = uxrom_write, .conflict = CYC_CONFLICT_SUBMAPPER_2};
const cyc_board_ops cyc_cnrom_ops = {
    .reg_write = cnrom_write, .conflict = CYC_CONFLICT_SUBMAPPER_2};
const cyc_board_ops cyc_axrom_ops = {.power_on = power_nrom_one_screen,
                                     .reg_write = axrom_write,
                                     .conflict = CYC_CONFLICT_SUBMAPPER_2};
const cyc_board_ops cyc_color_dreams_ops = {
    .reg_write = color_dreams_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_death_race_ops = {.reg_write = death_race_write};
const cyc_board_ops cyc_cprom_ops = {
    .power_on = cprom_power, .reg_write = cprom_write, .conflict = CYC_CONFLICT_ALWAYS};
// Uses cpu_write because the NINA-001 registers lie below $8000, and the handler has to pass other
// low writes on itself.
const cyc_board_ops cyc_bnrom_nina001_ops = {.cpu_write = bnrom_nina001_write};
const cyc_board_ops cyc_gxrom_ops = {.reg_write = gxrom_write};
const cyc_board_ops cyc_bandai_74161_ops = {
    .power_on = power_uxrom, .reg_write = bandai_74161_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_bandai_74161_1s_ops = {.power_on = power_uxrom_one_screen,
                                               .reg_write = bandai_74161_1s_write,
                                               .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_camerica_ops = {.power_on = power_uxrom, .reg_write = camerica_write};
const cyc_board_ops cyc_jf17_ops = {
    .power_on = power_uxrom, .reg_write = jf17_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_jf19_ops = {
    .power_on = power_uxrom, .reg_write = jf19_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_lrog017_ops = {
    .power_on = lrog017_power, .reg_write = lrog017_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_irem_74161_ops = {
    .power_on = power_uxrom, .reg_write = irem_74161_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_sunsoft2_ops = {
    .power_on = power_uxrom, .reg_write = sunsoft2_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_sunsoft2r_ops = {.power_on = sunsoft2r_power,
                                         .reg_write = sunsoft2r_write,
                                         .conflict = CYC_CONFLICT_ALWAYS,
                                         .chr_read = sunsoft2r_chr_read};
const cyc_board_ops cyc_un1rom_ops = {
    .power_on = power_uxrom, .reg_write = un1rom_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_tam_s1_ops = {.power_on = tam_s1_power, .reg_write = tam_s1_write};
const cyc_board_ops cyc_sachen_sa008_ops = {
    .reg_write = sachen_sa008_write, .conflict = CYC_CONFLICT_ALWAYS};
const cyc_board_ops cyc_crazy_climber_ops = {.power_on = crazy_climber_power,
                                             .reg_write = crazy_climber_write,
                                             .conflict = CYC_CONFLICT_ALWAYS};
// The ppudata_read hook feeds the counter that chr_read tests on submapper 0, so the two must stay
// together.
const cyc_board_ops cyc_cnrom_protect_ops = {.reg_write = cnrom_protect_write,
                                             .conflict = CYC_CONFLICT_ALWAYS,
                                             .chr_read = cnrom_protect_chr_read,
                                             .ppudata_read = cnrom_protect_ppudata_read};
