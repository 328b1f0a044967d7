// cyc_runner's descriptor: it names no game, so every supported image loads
// and everything runs on the interpreter.
#include "cyc/runtime/program_info.h"

const cyc_program_descriptor cyc_program_info = {
    .meta_hash = 0,
    .disk_bios_crc = 0,
    .title = "cyc_runner",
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
const ram_view* const ram_view_table[1] = {nullptr};
const uint32_t ram_view_count = 0;
