/*
 * Checks a board's bank windows after a list of CPU writes, and steps the board alone to time its
 * IRQ. Everything works on the global cyc_cart and cyc_hw, so each helper acts on whichever
 * cartridge was loaded last. The hash helpers give tests a cleared board and a computed value to
 * compare its state hash with.
 */
#include "support/board_case.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cyc/cart/cart.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/state/hash.h"

namespace cyc_test {

void expect_windows(const window_case& c) {
    std::vector<uint8_t> image = numbered_image(c.layout);
    // PRG data follows the 16-byte header, and also the 512-byte trainer when bit 2 of flags6 is
    // set: 16 + 512 = 528.
    size_t prg_start = c.layout.flags6 & 4 ? 528 : 16;
    for (auto [offset, value] : c.rom) image[prg_start + offset] = value;
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size())) << "image refused";
    for (uint32_t i = 0; i < cyc_cart.chr_ram_size; i++) {
        uint32_t offset = cyc_cart.chr_ram_offset + i;
        // The page number counts from the start of the whole CHR buffer, not of the RAM part:
        // offset 5120 holds 5.
        cyc_cart.chr[offset] = uint8_t(offset / KB);
    }
    write_cpu(c.cpu);
    EXPECT_EQ(c.prg, prg_seen());
    EXPECT_EQ(c.chr, chr_seen());
    if (c.mirroring >= 0) {
        EXPECT_EQ(c.mirroring, cyc_cart.mirroring);
    }
}

void board_cycles(int n) {
    for (int i = 0; i < n; i++) {
        // The count moves first, so the tick already sees the new cycle number.
        cyc_hw.cycles++;
        cyc_cart_m2_tick();
    }
}

void board_write_cycle(uint16_t address, uint8_t value) {
    cyc_bus_write(address, value);
    board_cycles(1);
}

int cycles_to_irq(int limit) {
    for (int n = 1; n <= limit; n++) {
        board_cycles(1);
        // The line is sampled after each tick, so an IRQ that is already raised and stays raised
        // gives 1, not 0.
        if (cyc_cart_irq_out()) return n;
    }
    return limit + 1;
}

void clear_board_fields() {
    auto& c = cyc_cart;
    std::memset(c.prg_off, 0, sizeof c.prg_off);
    std::memset(c.chr_off, 0, sizeof c.chr_off);
    c.mirroring = c.wram_readable = c.wram_writable = 0;
    c.ciram_windows = 0;
    // Clears from `shift` to the end of the struct, so this depends on the field order of
    // cyc_cart_t: a field placed before `shift` needs its own line above.
    std::memset(&c.shift, 0, sizeof c - offsetof(cyc_cart_t, shift));
}

uint64_t hash_of_one_followed_by(int folds) {
    uint64_t board = 1;
    // Two folds give 131 * 131 = 17161. Large counts wrap modulo 2^64, as unsigned arithmetic
    // does.
    for (int i = 0; i < folds; i++) board *= 131;
    return cyc_hash_mix(0, board);
}

}  // namespace cyc_test
