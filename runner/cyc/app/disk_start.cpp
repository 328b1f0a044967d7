#include "disk_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../cart/cart.h"
#include "../disk/bios.h"
#include "../disk/hle.h"
#include "../disk/hle_config.h"
#include "../disk/save.h"
#include "../io/atomic.h"
#include "../disk/sides.h"
#include "../runtime/program_info.h"
#include "run_files.h"

namespace {

const char* bios_hint(const cyc_runner_options& o) {
    if (o.fds_bios) return "give --fds-bios the RAM Adapter BIOS";
    if (o.headless)
        return "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
               "config.ini; headless runs do not)";
    return "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini beside the "
           "program";
}

std::string bios_refusal(const cyc_runner_options& o, const cyc_fds_bios_status& s) {
    char text[1600];
    if (s.status == 2)
        std::snprintf(text, sizeof text,
                      "%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\n"
                      "To use the right file, %s.",
                      s.path.c_str(), s.source, size_t(s.size), unsigned(s.crc32), unsigned(s.expected_size),
                      unsigned(s.expected_crc32), bios_hint(o));
    else if (s.source)
        std::snprintf(text, sizeof text, "Cannot read the FDS BIOS %s (--fds-bios).", s.path.c_str());
    else
        std::snprintf(text, sizeof text, "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.",
                      o.image, bios_hint(o));
    return text;
}

bool select_bios(const cyc_runner_options& o, const char* config_bios, const cyc_runner_host* host,
                 cyc_fds_bios_status* bios) {
    const cyc_program_descriptor& p = cyc_program_info;
    cyc_fds_bios_sources sources;
    sources.option_path = o.fds_bios;
    sources.config_path = o.headless ? nullptr : config_bios;
    sources.game_toml_path = o.headless ? p.disk_bios_path : nullptr;
    sources.expected_crc = p.disk_bios_crc;
    if (cyc_fds_bios_select(sources, true, bios) == 0) return true;
    std::string text = bios_refusal(o, *bios);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (host && host->error_box) host->error_box("FDS BIOS required", text.c_str());
    return false;
}

// None with --no-save; else --save-file; else the default beside the
// program in a windowed run, none in a headless one.
std::string disk_save_path(const cyc_runner_options& o) {
    if (o.no_save) return "";
    if (o.save_file) return o.save_file;
    return o.headless ? "" : cyc_disk_save_default_path(o.image);
}

// No save or IPS file may be the image itself (one that cannot be told
// apart from it counts as the image), and the disk save and the IPS export
// are two files; then the run's other files are checked before any is read.
bool check_save_files(const cyc_runner_options& o, const char* save_path) {
    for (const char* path : {save_path, o.fds_export_ips, o.fds_import_ips}) {
        if (!path || cyc_paths_differ(path, o.image)) continue;
        std::fprintf(stderr, "%s is the disk image; saves never write the image\n", path);
        return false;
    }
    if (save_path && o.fds_export_ips && !cyc_paths_differ(save_path, o.fds_export_ips)) {
        std::fputs("the disk save and --fds-export-ips must be different files\n", stderr);
        return false;
    }
    return cyc_run_files_check(o);
}

bool load_disk_save(const cyc_runner_options& o, const uint8_t* image, size_t size, const cyc_fds_options& options) {
    std::string path = disk_save_path(o);
    const char* save_path = path.empty() ? nullptr : path.c_str();
    return check_save_files(o, save_path) &&
           cyc_disk_save_load(save_path, o.fds_import_ips, o.fds_export_ips, image, size, options);
}

// The word lists of the HLE's sources, each into its pair; false after the
// message for an unknown word.
bool hle_sources(const cyc_runner_options& o, uint16_t settings_pair) {
    const struct {
        const char* text;
        unsigned source;
        const char* message;
    } lists[] = {
        {cyc_program_info.disk_hle_words, CYC_HLE_SOURCE_GAME_TOML, "game.toml [fds] hle: unknown word at '%s'\n"},
        {std::getenv("ZANDREL_FDS_HLE"), CYC_HLE_SOURCE_ENV,
         "ZANDREL_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off)\n"},
        {o.fds_hle, CYC_HLE_SOURCE_CLI, "--fds-hle: unknown word at '%s' (auto-swap, fast-load, all, off)\n"},
    };
    cyc_fds_hle_sources_t& s = cyc_fds_hle_sources;
    for (const auto& list : lists) {
        const char* bad = nullptr;
        if (cyc_fds_hle_parse_words(list.text, &s.pairs[list.source], &bad)) continue;
        std::fprintf(stderr, list.message, bad);
        return false;
    }
    s.pairs[CYC_HLE_SOURCE_SETTINGS] = {int8_t(settings_pair), int8_t(settings_pair >> 8)};
    s.pairs[CYC_HLE_SOURCE_TOGGLE] = {-1, -1};
    return true;
}

// The disk facts auto-swap needs, the BIOS's anchor into the HLE, then the
// features resolved (the "fds hle:" line).
void set_up_hle(const cyc_fds_bios_status& bios) {
    cyc_fds_anchor anchor = cyc_fds_hle_find_anchor(bios.path.c_str(), bios.crc32);
    cyc_fds_hle_configure({cyc_fds_hle.auto_swap, cyc_fds_hle.fast_load, anchor.address, anchor.id_pointer});
    cyc_fds_hle_sources_t& s = cyc_fds_hle_sources;
    s.disk_program = 1;
    s.anchor_known = anchor.address != 0;
    s.side_count = cyc_fds_side_count();
    s.readable_headers = 0;
    for (uint32_t side = 0; side < s.side_count; side++) {
        uint32_t size = 0;
        const uint8_t* track = cyc_fds_side_data(side, &size);
        uint8_t header[56];
        s.readable_headers += cyc_fds_side_header(track, size, header);
    }
    cyc_fds_hle_resolve();
}

cyc_fds_options disk_options(const cyc_runner_options& o) {
    cyc_fds_options d;
    cyc_fds_options_init(&d);
    d.profile = o.fds_profile;
    d.crc = o.fds_crc;
    d.write_at = o.fds_write_at;
    d.crc_check = o.fds_crc_check;
    d.write_protect = o.fds_write_protect;
    d.qd = cyc_path_is_qd(o.image);
    d.boot_side = o.fds_boot_side;
    return d;
}

}  // namespace

bool cyc_disk_program_load(const cyc_runner_options& o, const uint8_t* image, size_t size,
                           const char* config_bios, uint16_t settings_pair, const cyc_runner_host* host,
                           cyc_cart_header* header) {
    if (o.acccoin || o.spam_page >= 0) {
        std::fputs("--acccoin/--spam need a cartridge\n", stderr);
        return false;
    }
    cyc_fds_bios_status bios;
    if (!select_bios(o, config_bios, host, &bios)) return false;
    cyc_fds_options options = disk_options(o);
    if (!cyc_cart_load_fds(bios.bios.data(), bios.bios.size(), image, size, &options)) {
        std::fprintf(stderr, "cannot load disk image %s\n", o.image);
        return false;
    }
    if (!load_disk_save(o, image, size, options)) return false;
    *header = cyc_fds_program_header();
    if (!hle_sources(o, settings_pair)) return false;
    set_up_hle(bios);
    uint32_t sides = cyc_fds_side_count();
    std::printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o.image, unsigned(sides),
                sides == 1 ? "" : "s", bios.path.c_str(), unsigned(bios.crc32),
                cyc_fds_inserted_side() >= 0 ? "loaded" : "empty");
    return true;
}
