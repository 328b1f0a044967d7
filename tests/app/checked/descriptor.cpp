// The descriptor of the checked runner variant: it names a program, so every
// image is checked against the metadata and PRG hashes of checked_program.h.
#include "cyc/runtime/program_info.h"
#include "program.h"

const cyc_program_descriptor cyc_program_info = {
    .meta_hash = cyc_test::CHECKED_META_HASH,
    .disk_bios_crc = 0,
    .title = "cli check",
    .default_console = 0,
    .short_id = cyc_test::CHECKED_SHORT_ID,
    .prg_hash = cyc_test::CHECKED_PRG_HASH,
    .default_image = nullptr,
    .disk_bios_path = nullptr,
    .disk_hle_words = nullptr,
};

const native_page native_page_table[NATIVE_PAGE_ROWS] = {};
const cyc_hook_site cyc_hook_sites[1] = {};
const uint32_t cyc_hook_site_count = 0;
const ram_view* const ram_view_table[1] = {nullptr};
const uint32_t ram_view_count = 0;
