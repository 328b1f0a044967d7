// The disk system's RAM adapter (mapper 20): 32 KB of RAM at $6000-$DFFF
// and the BIOS at $E000-$FFFF. Until the disk drive is built the board
// loads with the NROM layout; what it has already is where its RAM lies.
#include "../cart/cart.h"
#include "boards.h"

namespace {

// $6000-$7FFF is the start of the adapter's RAM, not a banked window.
uint8_t wram_peek(uint16_t address) { return cyc_cart.prg_ram[address - 0x6000]; }

}  // namespace

const cyc_board_ops cyc_fds_ops = {
    .wram_peek = wram_peek,
    .wram_end = 0xE000,
};
