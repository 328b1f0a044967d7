/*
 * Builds an iNES image in memory from bytes and vectors placed at CPU addresses, then loads it and
 * takes the machine through power-on and reset. The cartridge goes in first, and a refused image
 * stops there with the machine not powered on.
 */
#include "support/machine_fixture.h"

#include <gtest/gtest.h>

#include "cyc/cart/cart.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/machine.h"

namespace cyc_test {

void nrom_image::put(uint16_t address, std::initializer_list<uint8_t> bytes) {
    // The mask turns a CPU address into a PRG offset, so $C000 writes at 0x4000 and a run past
    // $FFFF continues at $8000.
    for (uint8_t b : bytes) prg[(address++ - 0x8000) & 0x7FFF] = b;
}

void nrom_image::vector(uint16_t vector_address, uint16_t target) {
    put(vector_address, {uint8_t(target), uint8_t(target >> 8)});
}

std::vector<uint8_t> nrom_image::bytes() const {
    std::vector<uint8_t> out = {'N', 'E', 'S', 0x1A, uint8_t(prg.size() / 16384),
                                uint8_t(chr.size() / 8192), 0, 0, byte8, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), prg.begin(), prg.end());
    out.insert(out.end(), chr.begin(), chr.end());
    return out;
}

bool boot_bytes(const std::vector<uint8_t>& bytes, int align) {
    if (!cyc_cart_load_ines(bytes.data(), bytes.size())) return false;
    cyc_power_on(align);
    cyc_cpu_power_on();
    cyc_cpu_start_reset();
    return true;
}

void boot(const nrom_image& image, int align) {
    nrom_image copy = image;
    // Two filler bytes at $FFFC mean the test set no reset vector; all three vectors are then
    // replaced, in a copy that leaves the caller's image alone.
    if (copy.prg[0x7FFC] == 0xEA && copy.prg[0x7FFD] == 0xEA) {
        copy.vector(0xFFFA, 0x8000);
        copy.vector(0xFFFC, 0x8000);
        copy.vector(0xFFFE, 0x8000);
    }
    ASSERT_TRUE(boot_bytes(copy.bytes(), align));
}

}  // namespace cyc_test
