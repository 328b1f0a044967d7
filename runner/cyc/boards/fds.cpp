// The disk system's RAM adapter (mapper 20): 32 KB of RAM at $6000-$DFFF,
// the BIOS at $E000-$FFFF, 8 KB of CHR RAM, and the disk drive and sound
// unit behind $4020-$4092 (disk/). Its register block is the disk system's
// block of the cartridge record.
#include "../cart/cart.h"
#include "../disk/audio.h"
#include "../disk/disk_state.h"
#include "../disk/drive.h"
#include "boards.h"

namespace {

// $8000-$DFFF is RAM past the $6000 window ($6000-$7FFF itself goes
// through the drive's hooks); the BIOS is PRG pages 0 and 1.
void power_on() {
    auto& c = cyc_cart;
    for (unsigned w = 0; w < 6; w++) c.prg_off[w] = CYC_PRG_RAM | (0x2000 + 0x1000 * w);
    c.prg_off[6] = cyc_cart_prg_page_offset(0);
    c.prg_off[7] = cyc_cart_prg_page_offset(c.prg_pages & 1 ? 0 : 1);
    cyc_cart_map_chr_8k(0);
    cyc_fds_reset();
}

// $6000-$7FFF is the start of the adapter's RAM, not a banked window.
uint8_t wram_peek(uint16_t address) { return cyc_cart.prg_ram[address - 0x6000]; }

void dump(FILE* file) {
    cyc_fds_print_state(file);
    cyc_fds_audio_print_state(file);
}

}  // namespace

const cyc_board_ops cyc_fds_ops = {
    .power_on = power_on,
    .cpu_write = cyc_fds_cpu_write,
    .cpu_read = cyc_fds_cpu_read,
    .wram_peek = wram_peek,
    .wram_end = 0xE000,
    .disk_clock = cyc_fds_clock,
    .irq_out = cyc_fds_irq_line,
    .audio_level = cyc_fds_audio_output,
    .hash = cyc_fds_hash_regs,
    .dump = dump,
    .hash_memory = cyc_fds_hash_disk,
};
