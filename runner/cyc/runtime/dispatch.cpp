#include "dispatch.h"

#include <algorithm>
#include <iterator>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../cpu/cpu.h"
#include "hooks.h"
#include "program_info.h"

namespace {

constexpr unsigned NATIVE_MAX_PAGE = 31;

// A program made without a game has an empty table.
bool table_has_code() {
    static const bool any = std::any_of(std::begin(native_page_table), std::end(native_page_table),
                                        [](const native_page& row) { return row.native_entry_bitmap; });
    return any;
}

// The page-table row that starts an instruction at the PC, or null. The
// board's say comes last: most PCs the interpreter runs fail a table test.
const native_page* covering_row(uint16_t pc) {
    if (!table_has_code() || !cyc_cart_prg_is_rom(pc)) return nullptr;
    unsigned page = cyc_cart_prg_page(pc);
    if (page > NATIVE_MAX_PAGE) return nullptr;
    const native_page& row = native_page_table[page * 8 + ((pc >> 12) & 7)];
    const uint8_t* bitmap = row.native_entry_bitmap;
    if (!bitmap || !((bitmap[(pc >> 3) & 0x1FF] >> (pc & 7)) & 1)) return nullptr;
    return cyc_cart_native_allowed() ? &row : nullptr;
}

}  // namespace

bool cyc_native_covers(uint16_t pc) { return covering_row(pc) != nullptr; }

void cyc_native_run() {
    if (cyc_frame_done) return;
    for (;;) {
        if (cyc_hook_stop || cyc_cpu.jammed) return;
        uint16_t pc = cyc_cpu.pc;
        const native_page* row = covering_row(pc);
        if (!row) return;
        native_handler handler = row->native_quarter_table[(pc & 0xFFF) >> 10];
        if (!handler) return;
        handler();
        if (cyc_frame_done == 1) return;
    }
}
