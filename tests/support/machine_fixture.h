// Small machines built in the test: an NROM image whose PRG the test fills,
// powered on and ready to run from a chosen PC.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace cyc_test {

// A 32 KB NROM image with 8 KB CHR. Vectors point at $8000 unless set.
struct nrom_image {
    std::vector<uint8_t> prg = std::vector<uint8_t>(32768, 0xEA);
    std::vector<uint8_t> chr = std::vector<uint8_t>(8192, 0);
    uint8_t byte8 = 0;  // iNES byte 8: PRG RAM in 8 KB units

    void put(uint16_t address, std::initializer_list<uint8_t> bytes);
    void vector(uint16_t vector_address, uint16_t target);
    std::vector<uint8_t> bytes() const;
};

// Loads the image, powers the machine on at the alignment and runs the
// reset sequence, leaving the CPU at the reset vector.
void boot(const nrom_image& image, int align = 0);
// Same for an image file's bytes.
bool boot_bytes(const std::vector<uint8_t>& bytes, int align = 0);

}  // namespace cyc_test
