#include "main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "../cart/cart.h"
#include "../machine/machine.h"
#include "../io/atomic.h"
#include "battery.h"
#include "disk_start.h"
#include "../disk/save.h"
#include "../runtime/frame.h"
#include "headless.h"
#include "../diag/ring.h"
#include "image.h"
#include "options.h"
#include "../runtime/mods.h"
#include "../runtime/present.h"
#include "run_files.h"
#include "../runtime/program_info.h"

namespace {

const cyc_runner_host* window_host = nullptr;

// The image stays in memory for the whole run: the test drivers read the
// test ROM's tables from it.
std::vector<uint8_t> image_bytes;
cyc_cart_header image_header;

void cannot_load(const char* path) {
    std::fprintf(stderr, "cannot load %s (invalid or unsupported cartridge; see runner/cyc/MAPPERS)\n", path);
}

// What the window host's settings hand the start-up.
struct window_settings {
    uint16_t fds_pair = 0xFFFF;
    const char* bios_path = nullptr;  // config.ini [FDS] Bios
};

bool load_image(const cyc_runner_options& o, const window_settings& settings) {
    std::string reason;
    cyc_read_status status = cyc_read_image_file(o.image, &image_bytes, &reason);
    // A path that names no file is the plain "cannot load"; what the read
    // rule refuses says why.
    if (status == cyc_read_status::refused) {
        std::fprintf(stderr, "cannot load %s: %s\n", o.image, reason.c_str());
        return false;
    }
    if (status != cyc_read_status::ok) {
        cannot_load(o.image);
        return false;
    }
    const uint8_t* data = image_bytes.data();
    size_t size = image_bytes.size();
    bool cartridge = cyc_cart_header_parse(data, size, &image_header);
    cyc_fds_image_layout layout;
    if (!cartridge && cyc_fds_image_parse(data, size, cyc_path_is_qd(o.image) ? 3 : 0, &layout))
        return cyc_disk_program_load(o, data, size, settings.bios_path, window_host, &image_header);
    if (!cartridge || !cyc_cart_load_ines(data, size)) {
        cannot_load(o.image);
        return false;
    }
    return true;
}

// The files the run writes are checked before the saves are read, so that
// a save path that is the image or a pipe is never read as a save.
bool load_battery_saves(const cyc_runner_options& o) {
    if (!cyc_paths_differ(o.save_file, o.datach_save_file)) {
        std::fputs("cartridge and Datach saves must use different files\n", stderr);
        return false;
    }
    return cyc_run_files_check(o) && cyc_battery_load(cyc_battery_cart_path(o.save_file), 0) &&
           cyc_battery_load(o.datach_save_file, 1);
}

bool queue_barcode(const cyc_runner_options& o) {
    if (!o.barcode) return true;
    if (o.barcode_frame >= 0 && cyc_datach_set_barcode(o.barcode, o.barcode_module_cycles)) return true;
    std::fputs("barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n",
               stderr);
    return false;
}

bool load_mods(const cyc_runner_options& o) {
    char message[512] = "";
    if (cyc_mods_load_root(o.mods_root, message, sizeof message) &&
        cyc_mods_load_for_rom(o.image, message, sizeof message))
        return true;
    std::fprintf(stderr, "%s\n", message);
    return false;
}

// Hands the window options to the host and lets it read its settings; a
// nonzero result means the host refused to go on and said why.
int prepare_window(const cyc_runner_options& o, window_settings* settings) {
    if (!window_host) return 0;
    for (const auto& [name, value] : o.window_options) window_host->option(name, value);
    return window_host->prepare(o.image, o.fds_bios, &settings->fds_pair, &settings->bios_path);
}

const char* window_title(const char* image) {
    const cyc_program_descriptor& p = cyc_program_info;
    return p.title ? p.title : p.short_id ? p.short_id : image;
}

int run_windowed(const cyc_runner_options& o) {
    int code = 1;
    if (window_host) {
        window_host->set_present_out(o.present_out, o.present_every);
        window_host->set_rom_path(o.image);
        code = window_host->run(window_title(o.image), o.scale);
    } else {
        std::fputs("this program has no window; run it with --headless\n", stderr);
    }
    bool disk_ok = cyc_disk_save_write(CYC_DISK_SAVE_EXIT);
    bool saved = cyc_battery_save_all(cyc_battery_cart_path(o.save_file), o.datach_save_file);
    return saved && disk_ok ? code : 2;
}

}  // namespace

void cyc_runner_set_host(const cyc_runner_host* host) { window_host = host; }

int cyc_runner_main(int argc, char** argv) {
    cyc_runner_options o;
    cyc_ring_dump_env();
    if (!cyc_runner_parse_options(argc, argv, &o)) return 2;
    cyc_ram_init_mode = o.ram_init;
    cyc_native_mode = o.interp_only ? 0 : 1;
    if (!o.image) o.image = cyc_program_info.default_image;
    // A host that stops the run has shown its reason; the run did not
    // succeed, so the code says so.
    window_settings settings;
    if (!o.headless && prepare_window(o, &settings) != 0) return 2;
    if (!o.image) {
        cyc_runner_usage(stderr, argc > 0 && argv[0] ? argv[0] : "cyc_runner");
        return 2;
    }
    if (!load_image(o, settings) || !cyc_program_check(image_header)) return 2;
    if (!load_battery_saves(o) || !queue_barcode(o)) return 2;
    if (o.headless && !load_mods(o)) return 2;
    cyc_set_console(o.console >= 0 ? o.console : cyc_program_info.default_console);
    cyc_power_on(o.align);
    cyc_runner_reset();
    cyc_disk_load_event_post();
    if (o.present_width > 0) cyc_view_set_drawable(o.present_width, o.present_height);
    if (!cyc_mods_start()) return 2;
    return o.headless ? cyc_headless_run(o) : run_windowed(o);
}
