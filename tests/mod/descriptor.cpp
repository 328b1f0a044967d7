// The descriptor of the mod's tests: it names no program (no compiled-
// program checks, so the project's own programs load) and declares the
// game's two terrain-grace sites at the game's addresses, verifying nothing.
#include "cyc/runtime/program_info.h"

const cyc_program_descriptor cyc_program_info = {
    .meta_hash = 0,
    .disk_bios_crc = 0,
    .title = "Ombrelant mod test",
    .default_console = 0,
    .short_id = nullptr,
    .prg_hash = 0,
    .default_image = nullptr,
    .disk_bios_path = nullptr,
    .disk_hle_words = nullptr,
};

const native_page native_page_table[NATIVE_PAGE_ROWS] = {};
const cyc_hook_site cyc_hook_sites[2] = {
    {"ombrel.terrain-grace-x", 0xB299, 0, 0},
    {"ombrel.terrain-grace-y", 0xB300, 0, 0},
};
const uint32_t cyc_hook_site_count = 2;
const ram_view* const ram_view_table[1] = {nullptr};
const uint32_t ram_view_count = 0;
