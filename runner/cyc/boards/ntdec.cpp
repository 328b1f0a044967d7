// NTDEC 2722 (mapper 40), a cartridge conversion of a disk game: one 8 KB
// bank at $C000, the rest fixed, PRG ROM at $6000-$7FFF, and an IRQ 4096
// CPU cycles after it is enabled. Registers by A & $E000 from $8000.
#include "../cart/cart.h"
#include "../machine/clock.h"
#include "boards.h"

namespace {

auto& c = cyc_cart;

constexpr uint16_t irq_delay = 4096;

void power_on() {
    cyc_cart_map_prg_8k(0, 4);
    cyc_cart_map_prg_8k(1, 5);
    cyc_cart_map_prg_8k(2, 0);
    cyc_cart_map_prg_8k(3, 7);
    cyc_cart_map_chr_8k(0);
}

void cpu_write(uint16_t address, uint8_t value) {
    switch (address & 0xE000) {
    case 0x8000:
        c.irq_enable = c.irq_out = 0;
        c.irq_counter16 = 0;
        break;
    case 0xA000:
        // Enabling again while enabled does not restart the count.
        if (!c.irq_enable) c.guard_cycle = cyc_hw.cycles + 1;
        c.irq_enable = 1;
        break;
    case 0xE000:
        c.prg = value & 7;
        cyc_cart_map_prg_8k(2, c.prg);
        break;
    default: break;
    }
}

// $6000-$7FFF: 8 KB bank 6 of the 64 KB image the board takes.
bool cpu_read(uint16_t address, uint8_t* value) {
    if (address < 0x6000) return false;
    *value = c.prg_rom[(address & 0x1FFFu) | ((c.prg_pages * 4096 - 4096) & 0xC000)];
    return true;
}

void m2_tick() {
    if (!c.irq_enable || cyc_hw.cycles == c.guard_cycle || c.irq_counter16 >= irq_delay) return;
    if (++c.irq_counter16 == irq_delay) c.irq_out = 1;
}

}  // namespace

const cyc_board_ops cyc_ntdec2722_ops = {
    .power_on = power_on,
    .cpu_write = cpu_write,
    .cpu_read = cpu_read,
    .m2_tick = m2_tick,
};
