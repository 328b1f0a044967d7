/*
 * Starts a disk program in a fixed order: refuse options that do not apply, choose the BIOS, load
 * the image, check the save and patch paths, then bring in the saved data. A failure at one step
 * returns false and the later steps do not run. The path checks come after the image load but
 * before the disk save is read. The caller's header is filled only once all of this has succeeded.
 */
#include "disk_start.h"

#include <cstdio>
#include <string>

#include "../cart/cart.h"
#include "../disk/bios.h"
#include "../disk/save.h"
#include "../io/atomic.h"
#include "../disk/sides.h"
#include "../runtime/program_info.h"
#include "run_files.h"

namespace {

// The returned text completes a sentence begun in bios_refusal, so it starts in lower case and has
// no full stop; the advice depends on which sources this kind of run reads.
const char* bios_hint(const cyc_runner_options& o) {
    if (o.fds_bios) return "give --fds-bios the RAM Adapter BIOS";
    if (o.headless)
        return "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
               "config.ini; headless runs do not)";
    return "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini beside the "
           "program";
}

// Three cases: status 2 is a file that was read but has the wrong size or CRC32, otherwise a set
// source means a file that could not be read, and no source means none was selected. snprintf cuts
// a message longer than the buffer, so a very long path shortens the text instead of overrunning
// it.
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
    // A windowed run may use the settings file and a headless run the path built into the program;
    // each leaves the other's source null, so a headless run does not depend on the settings file.
    sources.config_path = o.headless ? nullptr : config_bios;
    sources.game_toml_path = o.headless ? p.disk_bios_path : nullptr;
    sources.expected_crc = p.disk_bios_crc;
    if (cyc_fds_bios_select(sources, true, bios) == 0) return true;
    std::string text = bios_refusal(o, *bios);
    std::fprintf(stderr, "%s\n", text.c_str());
    // The host may be null or have no error box; stderr has the message in either case.
    if (host && host->error_box) host->error_box("FDS BIOS required", text.c_str());
    return false;
}

// The disk HLE is not built yet: refused, so that a run never looks as if
// it had done what it asks.
bool refuse_unbuilt(const cyc_runner_options& o) {
    if (!o.fds_hle) return false;
    std::fputs("--fds-hle: this build has no disk HLE yet\n", stderr);
    return true;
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
    // The pointer borrows from path, which has to live until the load returns; an empty path
    // becomes null, meaning no disk save.
    const char* save_path = path.empty() ? nullptr : path.c_str();
    return check_save_files(o, save_path) &&
           cyc_disk_save_load(save_path, o.fds_import_ips, o.fds_export_ips, image, size, options);
}

cyc_fds_options disk_options(const cyc_runner_options& o) {
    cyc_fds_options d;
    // Defaults go in first; run after the assignments below, this call could overwrite them.
    cyc_fds_options_init(&d);
    d.profile = o.fds_profile;
    d.crc = o.fds_crc;
    d.write_at = o.fds_write_at;
    d.crc_check = o.fds_crc_check;
    d.write_protect = o.fds_write_protect;
    // Comes from the image's path, not from an option.
    d.qd = cyc_path_is_qd(o.image);
    d.boot_side = o.fds_boot_side;
    return d;
}

}  // namespace

bool cyc_disk_program_load(const cyc_runner_options& o, const uint8_t* image, size_t size,
                           const char* config_bios, const cyc_runner_host* host, cyc_cart_header* header) {
    // A negative spam_page means the option is off, so page 0 counts as a request.
    if (o.acccoin || o.spam_page >= 0) {
        std::fputs("--acccoin/--spam need a cartridge\n", stderr);
        return false;
    }
    if (refuse_unbuilt(o)) return false;
    cyc_fds_bios_status bios;
    if (!select_bios(o, config_bios, host, &bios)) return false;
    cyc_fds_options options = disk_options(o);
    if (!cyc_cart_load_fds(bios.bios.data(), bios.bios.size(), image, size, &options)) {
        std::fprintf(stderr, "cannot load disk image %s\n", o.image);
        return false;
    }
    // Follows the cartridge load and gets the same image bytes and disk options that the load
    // used.
    if (!load_disk_save(o, image, size, options)) return false;
    *header = cyc_fds_program_header();
    uint32_t sides = cyc_fds_side_count();
    std::printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o.image, unsigned(sides),
                sides == 1 ? "" : "s", bios.path.c_str(), unsigned(bios.crc32),
                cyc_fds_inserted_side() >= 0 ? "loaded" : "empty");
    return true;
}
