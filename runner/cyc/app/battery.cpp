#include "battery.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../io/atomic.h"
#include "../machine/machine.h"

bool cyc_battery_load(const char* path, unsigned region) {
    if (!path) return true;
    size_t size = cyc_save_region_size(region);
    if (size == 0) {
        std::fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        if (errno == ENOENT) return true;
        std::fprintf(stderr, "cannot read save %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> buffer(size);
    bool ok = std::fread(buffer.data(), 1, size, f) == size && std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (!ok || !cyc_save_region_import(region, buffer.data(), size)) {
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
