// Datach barcodes: EAN-13 (UPC-A as EAN-13 with a leading 0) and EAN-8,
// queued as module levels (1 space, 0 bar) for the reader.
#include "datach.h"

#include <cstring>
#include <initializer_list>

#include "../cart/cart.h"
#include "../machine/clock.h"

namespace {

constexpr uint8_t ean_l[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
// The L/G choice of EAN-13 digits 2-7 (bit 5 first, 1 = G), by the first digit.
constexpr uint8_t ean_parity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// The G pattern: the L pattern complemented and read backwards.
uint8_t ean_g(uint8_t l) {
    // Bit b of the complement lands at bit 6 - b: 0x0D complements to 0x72, which reversed gives
    // 0x27.
    uint8_t g = 0;
    for (int b = 0; b < 7; b++) g |= uint8_t((((~l) >> b) & 1) << (6 - b));
    return g;
}

bool check_digit_ok(const char* digits, size_t n) {
    // Weights run 1, 3, 1, 3 from the right, so one loop serves all three lengths. 96385074 sums
    // to 90 and passes.
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++) sum += unsigned(digits[n - 1 - i] - '0') * (i % 2 ? 3 : 1);
    return sum % 10 == 0;
}

struct module_writer {
    cyc_datach_reader& reader;
    void level(uint8_t v) {
        // Levels past the end are dropped. A full EAN-13 takes 160 entries and an EAN-8 takes 132,
        // so both fit in 192.
        if (reader.bit_count < sizeof reader.bits) reader.bits[reader.bit_count++] = v;
    }
    void repeat(uint8_t v, int n) {
        while (n--) level(v);
    }
    void pattern(uint8_t bits, bool complement) {
        for (int b = 6; b >= 0; b--) level(uint8_t(((bits >> b) & 1) ^ complement));
    }
    void guard(std::initializer_list<uint8_t> levels) {
        for (uint8_t v : levels) level(v);
    }
};

}  // namespace

bool cyc_datach_set_barcode(const char* text, int cycles_per_module) {
    if (cyc_cart.mapper != 157 || !text || cycles_per_module < 1 || cycles_per_module > 1000000)
        return false;
    size_t n = std::strlen(text);
    if (n != 8 && n != 12 && n != 13) return false;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    if (!check_digit_ok(text, n)) return false;
    char digits[14] = "0";
    std::memcpy(digits + (n == 12 ? 1 : 0), text, n);
    if (n == 12) n = 13;
    auto digit = [&](size_t i) { return unsigned(digits[i] - '0'); };

    cyc_datach_reader& reader = cyc_cart.datach;
    // Cleared only after every check has passed, so a rejected code leaves the previous one
    // playing.
    reader = {};
    reader.cycles_per_bit = uint32_t(cycles_per_module);
    reader.start_cycle = cyc_hw.cycles;
    module_writer out{reader};
    size_t half = n == 13 ? 6 : 4;
    size_t first = n == 13 ? 1 : 0;  // the EAN-13 first digit is carried by the parity
    out.repeat(1, 33);
    out.guard({0, 1, 0});
    for (size_t i = 0; i < half; i++) {
        uint8_t l = ean_l[digit(first + i)];
        // First digit 1 has parity 0x0B, 001011, so digits 2-7 use L L G L G G.
        bool g = n == 13 && ((ean_parity[digit(0)] >> (5 - i)) & 1);
        out.pattern(g ? ean_g(l) : l, true);
    }
    out.guard({1, 0, 1, 0, 1});
    // Right-hand patterns are the complement of L, and turning them into levels (bar = 0)
    // complements again, so L goes out unchanged.
    for (size_t i = 0; i < half; i++) out.pattern(ean_l[digit(first + half + i)], false);
    out.guard({0, 1, 0});
    out.repeat(1, 32);
    return true;
}

uint8_t cyc_datach_bar_level(uint64_t now) {
    const cyc_datach_reader& r = cyc_cart.datach;
    // The first test keeps the unsigned subtraction from wrapping; the second avoids dividing by
    // zero on a cleared reader.
    if (now < r.start_cycle || r.cycles_per_bit == 0) return 0;
    uint64_t i = (now - r.start_cycle) / r.cycles_per_bit;
    return i < r.bit_count && i < sizeof r.bits ? r.bits[i] & 1 : 0;
}
