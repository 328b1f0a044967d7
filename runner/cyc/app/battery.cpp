/*
 * Copies a save region to and from its file through a buffer of exactly the region's size. Loading
 * reaches the import only after the file was read and its size matched, and saving reaches the
 * atomic write only after the export succeeded.
 */
#include "battery.h"

#include <cstdio>
#include <string>
#include <vector>

#include "../disk/sides.h"
#include "../io/atomic.h"
#include "../io/read.h"
#include "../machine/machine.h"

// Null for a disk program turns both the load and the save given this path into a successful
// no-op.
const char* cyc_battery_cart_path(const char* save_file) { return cyc_fds_is_disk_program() ? nullptr : save_file; }

bool cyc_battery_load(const char* path, unsigned region) {
    if (!path) return true;
    size_t size = cyc_save_region_size(region);
    if (size == 0) {
        std::fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
        return false;
    }
    std::vector<uint8_t> buffer;
    std::string reason;
    cyc_read_status status = cyc_read_file(path, CYC_SAVE_READ_LIMIT, &buffer, &reason);
    if (status == cyc_read_status::missing) return true;
    if (status == cyc_read_status::refused) {
        std::fprintf(stderr, "cannot read save %s: %s\n", path, reason.c_str());
        return false;
    }
    // The size is compared first, so the import is only offered a full region.
    if (buffer.size() != size || !cyc_save_region_import(region, buffer.data(), size)) {
        std::fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
        return false;
    }
    return true;
}

bool cyc_battery_save(const char* path, unsigned region) {
    if (!path) return true;
    size_t size = cyc_save_region_size(region);
    if (size == 0) return false;
    std::vector<uint8_t> buffer(size);
    if (!cyc_save_region_export(region, buffer.data(), size) ||
        !cyc_write_atomic(path, buffer.data(), size)) {
        std::fprintf(stderr, "cannot write save %s; previous file retained\n", path);
        return false;
    }
    return true;
}

bool cyc_battery_save_all(const char* cartridge_path, const char* datach_path) {
    // Two locals rather than one && expression, which would skip the Datach save after a failed
    // cartridge save.
    bool cartridge = cyc_battery_save(cartridge_path, 0);
    bool datach = cyc_battery_save(datach_path, 1);
    return cartridge && datach;
}
