// Table-driven board checks: an image, the CPU writes, and the windows and
// mirroring expected after them; plus a clock that steps only the board,
// so that IRQ counters can be timed to the cycle.
#pragma once
#include <ostream>
#include <utility>
#include <vector>

#include "cyc/cart/cart.h"
#include "support/cart_image.h"

namespace cyc_test {

// PRG bytes changed in the image before it loads: (PRG offset, value).
using rom_pokes = std::vector<std::pair<uint32_t, uint8_t>>;

struct window_case {
    const char* name;
    cart_spec spec;
    writes cpu;
    pages prg;
    pages chr;
    int mirroring = -1;  // -1: not checked
    rom_pokes rom = {};  // for bus conflicts with chosen ROM bytes
    friend void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }
};

// Mirroring codes.
constexpr int HORIZONTAL = 0, VERTICAL = 1, ONE_LOW = 2, ONE_HIGH = 3;

// Boots the image (CHR RAM numbered like CHR ROM pages), makes the writes
// and checks the windows and mirroring.
void expect_windows(const window_case& c);

// CPU cycles as the board sees them: each advances the cycle count and then
// runs the board's M2 tick, as the end of a bus cycle does.
void board_cycles(int n);
// A CPU write in a cycle of its own, then that cycle's M2 tick.
void board_write_cycle(uint16_t address, uint8_t value);
// Cycles until the board raises its IRQ, at most `limit` (limit + 1: never).
int cycles_to_irq(int limit);

// Zeroes every field the board's state hash folds (windows, mirroring,
// work-RAM flags and the whole board state), so that single fields can be
// set and their place in the fold order seen.
void clear_board_fields();
// The board value that the state hash mixes into a seed of 0, for a board
// value made of `folds` further zero folds after a 1 (131 ^ folds).
uint64_t hash_of_one_followed_by(int folds);
// The state hash (seed 0) while one field holds a value; the field is zero after.
template <typename T, typename V>
uint64_t hash_with(T& field, V value) {
    field = T(value);
    uint64_t h = cyc_cart_hash(0);
    field = 0;
    return h;
}

}  // namespace cyc_test
