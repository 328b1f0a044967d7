// Any file as a disk save for a two-sided disk: the reader's checks, then
// the sides put back into the drive and the save written again from them,
// which must pass the same checks. The first byte picks whether the CRCs
// are made right before the check (odd), so that the checks behind the
// CRCs see mutated files too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cyc/disk/save.h"
#include "cyc/disk/sides.h"
#include "cyc/state/hash.h"
#include "disk_fixture.h"

namespace {

const std::vector<uint8_t> image = fuzz_two_sides();

cyc_disk_identity identity() {
    cyc_fds_image_layout layout;
    cyc_fds_image_parse(image.data(), image.size(), 0, &layout);
    return cyc_disk_identity_of(layout);
}

const cyc_disk_identity id = identity();

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Every record's CRC that lies within the file, then the file's.
void seal(std::vector<uint8_t>& f) {
    if (f.size() < CYC_DISK_SAVE_MIN) return;
    size_t end = f.size() - 4, at = CYC_DISK_SAVE_HEADER;
    for (uint32_t i = 0; i < f[35] && end - at >= CYC_DISK_SAVE_RECORD_HEAD; i++) {
        uint32_t length = get32(&f[at + 4]);
        if (end - at - CYC_DISK_SAVE_RECORD_HEAD < length) break;
        put32(&f[at + 8], cyc_crc32(&f[at + CYC_DISK_SAVE_RECORD_HEAD], length));
        at += CYC_DISK_SAVE_RECORD_HEAD + length;
    }
    put32(&f[end], cyc_crc32(f.data(), end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) seal(file);
    cyc_fds_options options;
    cyc_fds_options_init(&options);
    std::vector<cyc_disk_save_record> records;
    if (cyc_disk_save_check(file.data(), file.size(), id, &records)) return 0;
    if (!cyc_fds_load_image(image.data(), image.size(), &options)) __builtin_trap();
    for (const cyc_disk_save_record& r : records)
        if (!cyc_fds_replace_side(r.side, r.track, r.length)) __builtin_trap();
    std::vector<cyc_disk_save_record> changed;
    std::vector<uint8_t> again;
    if (!cyc_disk_changed_sides(&changed) || changed.size() > records.size() || !cyc_disk_save_build(id, options, changed, &again) ||
        cyc_disk_save_check(again.data(), again.size(), id, &records))
        __builtin_trap();
    return 0;
}
