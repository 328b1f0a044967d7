// The descriptor of the RAM-view tests: the dispatch program
// (tests/asm/dispatch.s), which copies "INC $02; RTS" to $0200 and calls it
// once a frame, with no native code and hand-written views: two with an
// entry at $0200 (the first expects INC $03, the second the real INC $02),
// four that break a rule of the indexes, and one without entries.
#include "cyc/runtime/program_info.h"
#include "cyc/runtime/view_unit.h"

namespace {

using namespace native_mode;

// INC zp at $0200, then RTS at $0202, as the translator writes a view.
template <uint8_t zp>
void inc_then_rts() {
    switch (cyc_cpu.pc) {
    default:
        return;
    case 0x0200:
        if (native_view_enter(0x0200)) return;
        {
            native_read<NONE>(0x0201);
            uint8_t old = native_read<NONE>(zp);
            native_write<NONE>(zp, old);
            uint8_t m = uint8_t(old + 1);
            cyc_cpu_set_zn(m);
            native_write<FINAL>(zp, m);
            if (native_view_store_hit()) {
                native_exit_view_store(0x0202);
                return;
            }
        }
        [[fallthrough]];
    case 0x0202:
        if (native_view_enter(0x0202)) return;
        {
            native_read<NONE>(0x0203);
            native_read<NONE>(uint16_t(0x100 | cyc_cpu.s));
            uint8_t lo = native_read<NONE>(uint16_t(0x100 | uint8_t(cyc_cpu.s + 1)));
            uint8_t hi = native_read<NONE>(uint16_t(0x100 | uint8_t(cyc_cpu.s + 2)));
            uint16_t ret = uint16_t(hi << 8 | lo);
            native_read<FINAL>(ret);
            cyc_cpu.s = uint8_t(cyc_cpu.s + 2);
            native_exit_indirect(uint16_t(ret + 1));
            return;
        }
    }
}

void never_runs() {}

const uint16_t at_0200[] = {0x0200, 0x0202};
const ram_view_chunk routine[] = {{0x0200, 3}};
const uint8_t inc_03[] = {0xE6, 0x03, 0x60};
const uint8_t inc_02[] = {0xE6, 0x02, 0x60};

const uint16_t at_01ff[] = {0x01FF};
const ram_view_chunk stack_byte[] = {{0x01FF, 1}};
const uint16_t at_07ff[] = {0x07FF};
const ram_view_chunk past_ram[] = {{0x07FF, 2}};
const uint16_t at_mirror[] = {0x0900};
const uint16_t at_0300[] = {0x0300};
const ram_view_chunk one_byte[] = {{0x0300, 1}};
const ram_view_chunk empty[] = {{0x0300, 0}};
const ram_view_chunk at_0400[] = {{0x0400, 1}};
const uint8_t bytes[] = {0x00, 0x00};

const ram_view views[] = {
    {inc_then_rts<0x03>, at_0200, routine, inc_03, 2, 1, 0x11111111, 0xA0000000},
    {inc_then_rts<0x02>, at_0200, routine, inc_02, 2, 1, 0x22222222, 0xA0000001},
    {never_runs, at_01ff, stack_byte, bytes, 1, 1, 0x33333333, 0},
    {never_runs, at_07ff, past_ram, bytes, 1, 1, 0x44444444, 0},
    {never_runs, at_mirror, one_byte, bytes, 1, 1, 0x55555555, 0},
    {never_runs, at_0300, empty, bytes, 1, 1, 0x66666666, 0},
    {never_runs, nullptr, at_0400, bytes, 0, 1, 0x77777777, 0},
};

}  // namespace

const cyc_program_descriptor cyc_program_info = {
    .meta_hash = 0,
    .disk_bios_crc = 0,
    .title = "views test",
    .default_console = 0,
    .short_id = nullptr,
    .prg_hash = 0,
    .default_image = nullptr,
    .disk_bios_path = nullptr,
    .disk_hle_words = nullptr,
};

const native_page native_page_table[NATIVE_PAGE_ROWS] = {};
const cyc_hook_site cyc_hook_sites[1] = {};
const uint32_t cyc_hook_site_count = 0;
const ram_view* const ram_view_table[] = {&views[0], &views[1], &views[2], &views[3],
                                          &views[4], &views[5], &views[6]};
const uint32_t ram_view_count = 7;
