// Latch boards whose register sits below $8000: in the expansion area
// ($4100-$5FFF) or where work RAM would be ($6000-$7FFF, which these boards
// then do not have). Writes keep the value in `latch`.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

// A write the board's register decodes; anything else takes the generic path.
template <bool (*Selects)(uint16_t), void (*Decode)(uint16_t, uint8_t)>
void latch_write(uint16_t address, uint8_t value) {
    if (!Selects(address)) {
        cyc_cart_write_generic(address, value);
        return;
    }
    c.latch = value;
    Decode(address, value);
}

bool at_4100(uint16_t address) { return (address & 0xE100) == 0x4100; }
bool at_5000(uint16_t address) { return (address & 0xF000) == 0x5000; }
// Registers over the work-RAM range: the whole of $6000-$7FFF is theirs.
bool at_6000(uint16_t address) { return (address & 0xE000) == 0x6000; }

// NSF-style board: eight 4 KB windows, each its own register.
void nsf_power() {
    for (unsigned w = 0; w < 7; w++) c.prg_off[w] = cyc_cart_prg_page_offset(0);
    c.prg_off[7] = cyc_cart_prg_page_offset(c.prg_pages - 1);
    cyc_cart_map_chr_8k(0);
}

void nsf_decode(uint16_t address, uint8_t v) {
    c.reg[address & 7] = v;
    c.prg_off[address & 7] = cyc_cart_prg_page_offset(v);
}

void nina003_decode(uint16_t, uint8_t v) {
    cyc_cart_map_prg_32k((v >> 3) & 1);
    cyc_cart_map_chr_8k(v & 7);
}

void hes_decode(uint16_t, uint8_t v) {
    cyc_cart_map_prg_32k((v >> 3) & 7);
    cyc_cart_map_chr_8k((((v >> 6) & 1) << 3) | (v & 7));
    c.mirroring = v >> 7;
}

// JF-13 decodes $6000-$6FFF; its $7000-$7FFF (speech) is ignored here.
void jf13_decode(uint16_t address, uint8_t v) {
    if (address >= 0x7000) return;
    cyc_cart_map_prg_32k((v >> 4) & 3);
    cyc_cart_map_chr_8k((((v >> 6) & 1) << 2) | (v & 3));
}

// J87 wires the two CHR bank bits crossed.
void j87_decode(uint16_t, uint8_t v) { cyc_cart_map_chr_8k(((v & 1) << 1) | ((v >> 1) & 1)); }

void jf10_decode(uint16_t, uint8_t v) { cyc_cart_map_chr_8k(v); }

void jf11_decode(uint16_t, uint8_t v) {
    cyc_cart_map_prg_32k((v >> 4) & 3);
    cyc_cart_map_chr_8k(v & 15);
}

void sunsoft1_power() {
    cyc_cart_map_nrom();
    cyc_cart_map_chr_4k(1, 4);
}

void sunsoft1_decode(uint16_t, uint8_t v) {
    cyc_cart_map_chr_4k(0, v & 7);
    cyc_cart_map_chr_4k(1, ((v >> 4) & 3) + 4);
}

}  // namespace

const cyc_board_ops cyc_nsf_ops = {.power_on = nsf_power,
                                   .cpu_write = latch_write<at_5000, nsf_decode>};
const cyc_board_ops cyc_nina003_ops = {.cpu_write = latch_write<at_4100, nina003_decode>};
const cyc_board_ops cyc_hes_ops = {.cpu_write = latch_write<at_4100, hes_decode>};
const cyc_board_ops cyc_jf13_ops = {.cpu_write = latch_write<at_6000, jf13_decode>};
const cyc_board_ops cyc_j87_ops = {.cpu_write = latch_write<at_6000, j87_decode>};
const cyc_board_ops cyc_jf10_ops = {.cpu_write = latch_write<at_6000, jf10_decode>};
const cyc_board_ops cyc_jf11_ops = {.cpu_write = latch_write<at_6000, jf11_decode>};
const cyc_board_ops cyc_sunsoft1_ops = {.power_on = sunsoft1_power,
                                        .cpu_write = latch_write<at_6000, sunsoft1_decode>};
