// The board's part of the hardware hash and dump: the common window map and
// registers, the extra group the board table names, then the family's own
// fields (hash) or lines (dump, printed first).
#include "../state/field.h"
#include "../state/hash.h"
#include "cart.h"

namespace {

// Hash and dump both walk this table in order, and the reg array comes between it and after_reg.
// Moving, adding or removing a row therefore changes the hash as well as the dump.
constexpr cyc_field before_reg[] = {
    {"mirroring", offsetof(cyc_cart_t, mirroring), 1},
    {"wram_readable", offsetof(cyc_cart_t, wram_readable), 1},
    {"wram_writable", offsetof(cyc_cart_t, wram_writable), 1},
    {"shift", offsetof(cyc_cart_t, shift), 1},
    {"shift_count", offsetof(cyc_cart_t, shift_count), 1},
    {"ctrl", offsetof(cyc_cart_t, ctrl), 1},
    {"chr0", offsetof(cyc_cart_t, chr0), 1},
    {"chr1", offsetof(cyc_cart_t, chr1), 1},
    {"prg", offsetof(cyc_cart_t, prg), 1},
    {"bank_select", offsetof(cyc_cart_t, bank_select), 1},
};
constexpr cyc_field after_reg[] = {
    {"mirror_reg", offsetof(cyc_cart_t, mirror_reg), 1},
    {"ram_protect", offsetof(cyc_cart_t, ram_protect), 1},
    {"irq_latch", offsetof(cyc_cart_t, irq_latch), 1},
    {"irq_counter", offsetof(cyc_cart_t, irq_counter), 1},
    {"irq_reload", offsetof(cyc_cart_t, irq_reload), 1},
    {"irq_enable", offsetof(cyc_cart_t, irq_enable), 1},
    {"irq_out", offsetof(cyc_cart_t, irq_out), 1},
    {"a12", offsetof(cyc_cart_t, a12), 1},
    {"latch", offsetof(cyc_cart_t, latch), 1},
};
constexpr int before_count = int(sizeof before_reg / sizeof before_reg[0]);
constexpr int after_count = int(sizeof after_reg / sizeof after_reg[0]);

// The multiply makes the result depend on order: from 0, folding 1 then 2 gives 133, while 2 then
// 1 gives 263. Overflow simply wraps modulo 2^64.
uint64_t fold(uint64_t h, uint64_t v) { return h * 131 + v; }

uint64_t fold_fields(uint64_t h, const cyc_field* fields, int count) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&cyc_cart);
    // One byte is read per entry, whatever the entry's third value says, so a wider field in these
    // tables would be hashed only in part.
    for (int i = 0; i < count; i++) h = fold(h, base[fields[i].offset]);
    return h;
}

uint64_t fold_common(uint64_t h) {
    const auto& c = cyc_cart;
    for (uint32_t off : c.prg_off) h = fold(h, off);
    for (uint32_t off : c.chr_off) h = fold(h, off);
    h = fold_fields(h, before_reg, before_count);
    for (uint8_t r : c.reg) h = fold(h, r);
    return fold_fields(h, after_reg, after_count);
}

// Both variants of a group fold the same values. The _HASH ones differ only in dump_group, which
// has no branch for them and prints nothing.
uint64_t fold_group(uint64_t h, cyc_board_group group) {
    const auto& c = cyc_cart;
    switch (group) {
    case CYC_GROUP_PATTERN:
    case CYC_GROUP_PATTERN_HASH:
        return fold(fold(h, c.pattern_pending), c.pattern_addr);
    case CYC_GROUP_WIDE:
    case CYC_GROUP_WIDE_HASH:
        for (uint16_t bank : c.vrc_chr) h = fold(h, bank);
        h = fold(fold(h, c.irq_latch16), c.irq_counter16);
        // Widening through int64_t keeps the sign, so a prescaler of -1 folds as 2^64 - 1 and a
        // negative count stays distinct from small positive ones.
        h = fold(h, uint64_t(int64_t(c.irq_prescaler)));
        return fold(fold(h, c.irq_mode), c.guard_cycle);
    default:
        return h;
    }
}

// guard_cycle is folded by fold_group but not printed here, so two states can differ in hash while
// these lines match.
void dump_group(FILE* file, cyc_board_group group) {
    const auto& c = cyc_cart;
    if (group == CYC_GROUP_WIDE) {
        for (unsigned i = 0; i < 8; i++) std::fprintf(file, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
        std::fprintf(file, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\n", c.irq_latch16,
                     c.irq_counter16);
        std::fprintf(file, "cart.irq_prescaler %d\ncart.irq_mode %u\n", c.irq_prescaler, c.irq_mode);
    } else if (group == CYC_GROUP_PATTERN) {
        std::fprintf(file, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending,
                     c.pattern_addr);
    }
}

void dump_common(FILE* file) {
    const auto& c = cyc_cart;
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.prg_off[%d] %06X\n", i, c.prg_off[i]);
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
    cyc_fields_dump(file, "cart.", &cyc_cart, before_reg, before_count);
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.reg[%d] %02X\n", i, c.reg[i]);
    cyc_fields_dump(file, "cart.", &cyc_cart, after_reg, after_count);
}

cyc_board_group active_group() {
    const cyc_board* row = cyc_cart_board_row(cyc_cart.mapper);
    // A mapper without a row gets CYC_GROUP_NONE, for which fold_group returns its input unchanged
    // and dump_group prints nothing.
    return row ? row->group : CYC_GROUP_NONE;
}

}  // namespace

uint64_t cyc_cart_hash(uint64_t h) {
    // The board value is built from 0 rather than from h, so it depends on the cartridge state
    // alone; h comes in only at the final mix.
    uint64_t board = fold_group(fold_common(0), active_group());
    // The family hook receives the value so far and its result replaces it, so a hook has to fold
    // into its argument or the common fields are lost.
    if (cyc_board_active.hash) board = cyc_board_active.hash(board);
    return cyc_hash_mix(h, board);
}

void cyc_cart_dump(FILE* file) {
    if (cyc_board_active.dump) cyc_board_active.dump(file);
    dump_group(file, active_group());
    dump_common(file);
}
