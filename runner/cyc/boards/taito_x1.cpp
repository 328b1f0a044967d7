// Taito X1-005 (mappers 80, 207) and X1-017 (mappers 82, 552): registers at
// $7EF0-$7EFF only, three 8 KB PRG banks, two 2 KB and four 1 KB CHR banks,
// and on-chip RAM that answers only while a register holds its unlock code.
//
// X1-005: 128 bytes at $7F00-$7FFF, unlocked by $A3. Mapper 207 drives
// CIRAM A10 from bit 7 of the 2 KB CHR registers instead of the mirroring
// bit. X1-017: 5 KB at $6000-$73FF in three parts ($CA, $69, $84 unlock
// them), and a bit that swaps the CHR halves. Mapper 82 reads its PRG bank
// from bits 2-5; mapper 552 has the six bank bits wired in reverse order.
#include "../cart/cart.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

bool is_x1_017() { return c.mapper == 82 || c.mapper == 552; }

uint8_t reversed_six_bits(uint8_t value) {
    uint8_t out = 0;
    for (int bit = 0; bit < 6; bit++) out = uint8_t(out | ((value >> bit) & 1) << (5 - bit));
    return out;
}

unsigned prg_bank(uint8_t value) {
    if (c.mapper == 552) return reversed_six_bits(value & 0x3F);
    if (c.mapper == 82) return (value >> 2) & 15;
    return value & 0x3F;
}

void sync() {
    cyc_cart_map_prg_8k(0, prg_bank(c.reg[6]));
    cyc_cart_map_prg_8k(1, prg_bank(c.reg[7]));
    cyc_cart_map_prg_8k(2, prg_bank(c.chr0));
    cyc_cart_map_prg_8k(3, c.prg_pages / 2 - 1);
    // The 2 KB banks fill one 4 KB half, the 1 KB banks the other.
    bool swap = is_x1_017() && (c.ctrl & 2);
    unsigned wide_pair = swap ? 2 : 0, narrow_window = swap ? 0 : 4;
    for (unsigned k = 0; k < 2; k++) cyc_cart_map_chr_2k(wide_pair + k, c.reg[k] >> 1);
    for (unsigned k = 0; k < 4; k++) c.chr_off[narrow_window + k] = cyc_cart_chr_page_offset(c.reg[2 + k]);
    c.mirroring = c.ctrl & 1;
}

// What each of $7EF0-$7EFF sets: reg entries 0-7, or one of these.
enum : uint8_t { CTRL = 8, PRG_C000, RAM_CODE_0, RAM_CODE_1, RAM_CODE_2, NONE };

constexpr uint8_t x1_005_registers[16] = {0, 1, 2, 3, 4, 5, CTRL, NONE,
                                          RAM_CODE_0, RAM_CODE_0, 6, 6, 7, 7, PRG_C000, PRG_C000};
constexpr uint8_t x1_017_registers[16] = {0, 1, 2, 3, 4, 5, CTRL, RAM_CODE_0,
                                          RAM_CODE_1, RAM_CODE_2, 6, 7, PRG_C000, NONE, NONE, NONE};

void register_write(const uint8_t* registers, uint16_t address, uint8_t value) {
    uint8_t target = registers[address & 15];
    if (target < CTRL) c.reg[target] = value;
    else if (target == CTRL) c.ctrl = value;
    else if (target == PRG_C000) c.chr0 = value;
    else if (target != NONE) c.vrc_chr[target - RAM_CODE_0] = value;
    sync();
}

// The RAM byte behind an address, or null where no RAM answers.
uint8_t* x1_005_ram(uint16_t address) {
    if (!c.has_wram || address < 0x7F00 || address >= 0x8000 || c.vrc_chr[0] != 0xA3) return nullptr;
    return &c.prg_ram[(address & 0x7Fu) % c.wram_size];
}

struct ram_part {
    uint16_t end;
    uint8_t code;
};
constexpr ram_part x1_017_parts[3] = {{0x6800, 0xCA}, {0x7000, 0x69}, {0x7400, 0x84}};

uint8_t* x1_017_ram(uint16_t address) {
    if (!c.has_wram || address < 0x6000) return nullptr;
    for (unsigned i = 0; i < 3; i++) {
        if (address >= x1_017_parts[i].end) continue;
        if (c.vrc_chr[i] != x1_017_parts[i].code) return nullptr;
        return &c.prg_ram[(address - 0x6000u) % c.wram_size];
    }
    return nullptr;
}

template <const uint8_t* Registers, uint8_t* (*Ram)(uint16_t)>
void cpu_write(uint16_t address, uint8_t value) {
    if ((address & 0xFFF0) == 0x7EF0) register_write(Registers, address, value);
    else if (uint8_t* byte = Ram(address)) *byte = value;
}

template <uint8_t* (*Ram)(uint16_t)>
bool cpu_read(uint16_t address, uint8_t* value) {
    const uint8_t* byte = Ram(address);
    if (byte) *value = *byte;
    return byte != nullptr;
}

// Mapper 207: nametables 0 and 1 follow bit 7 of the first 2 KB CHR
// register, 2 and 3 that of the second.
uint16_t chr_mirroring_a10(uint16_t address) { return uint16_t((c.reg[(address >> 11) & 1] >> 7) << 10); }

}  // namespace

const cyc_board_ops cyc_x1_005_ops = {
    .power_on = sync,
    .cpu_write = cpu_write<x1_005_registers, x1_005_ram>,
    .cpu_read = cpu_read<x1_005_ram>,
};

const cyc_board_ops cyc_x1_005_mirroring_ops = {
    .power_on = sync,
    .cpu_write = cpu_write<x1_005_registers, x1_005_ram>,
    .cpu_read = cpu_read<x1_005_ram>,
    .ciram_a10 = chr_mirroring_a10,
};

const cyc_board_ops cyc_x1_017_ops = {
    .power_on = sync,
    .cpu_write = cpu_write<x1_017_registers, x1_017_ram>,
    .cpu_read = cpu_read<x1_017_ram>,
};
