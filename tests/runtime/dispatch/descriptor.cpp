// The descriptor of the dispatch test programs: the dispatch program's PRG
// ROM, the hand-written unit for its page 0 at $8000, and three hook sites.
#include <array>

#include "cyc/runtime/program_info.h"

extern const std::array<uint8_t, 512> native_p0_entry_bitmap;
extern const native_handler native_p0_quarter_table[4];

const cyc_program_descriptor cyc_program_info = {
    .meta_hash = 0,
    .disk_bios_crc = 0,
    .title = "dispatch test",
    .default_console = 0,
    .short_id = nullptr,
    .prg_hash = 0xDF385A85,
    .default_image = nullptr,
    .disk_bios_path = nullptr,
    .disk_hle_words = nullptr,
};

const native_page native_page_table[NATIVE_PAGE_ROWS] = {
    {native_p0_entry_bitmap.data(), native_p0_quarter_table},
};

// "test.check": the NOP that starts check, with the bytes EA E6 01.
// The unnamed site at the INC binds any plugin registered at $8038 and
// verifies nothing; "test.long" asks for more bytes than a site may verify;
// "test.moved" is the reset's first instruction, visited once.
const cyc_hook_site cyc_hook_sites[] = {
    {"test.check", 0x8037, 3, 0x2417E898},
    {nullptr, 0x8038, 0, 0},
    {"test.long", 0x803A, 17, 0},
    {"test.moved", 0x8000, 0, 0},
};
const uint32_t cyc_hook_site_count = 4;
const ram_view* const ram_view_table[1] = {nullptr};
const uint32_t ram_view_count = 0;
