// Any file as a disk image: the layout probe both ways, the track builder
// under both walks (measured, then built into exactly the room it asked
// for), the drive's loader with the options the input's last byte picks,
// and the disk's save-state section written and read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cyc/disk/disk_state.h"
#include "cyc/disk/image.h"
#include "cyc/disk/sides.h"

namespace {

// The builder is run directly on the last side under both walks (the
// loader builds the others under one). The loader builds every side the
// same way, so it gets the images of a few sides only: a header that
// promises 255 sides would otherwise spend an input's time on copies of
// one side's walk.
constexpr uint32_t LOADED_SIDES = 8;

void build_tracks(const cyc_fds_image_layout& layout, bool mesen_crc) {
    std::vector<uint8_t> track;
    uint8_t header[56];
    uint32_t side = layout.side_count - 1;
    for (bool strict : {false, true}) {
        uint64_t length = cyc_fds_build_side_track(layout, side, strict, mesen_crc, nullptr, 0);
        track.assign(length, 0);
        cyc_fds_build_side_track(layout, side, strict, mesen_crc, track.data(), length);
        cyc_fds_side_header(track.data(), uint32_t(length), header);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t pick = size ? data[size - 1] : 0;
    cyc_fds_options options;
    cyc_fds_options_init(&options);
    options.profile = pick % 3;
    options.crc = (pick >> 2) & 1;
    options.qd = (pick >> 3) & 1;
    options.boot_side = (pick >> 4) - 1;
    uint32_t sides = 0;
    for (uint32_t hint : {0u, 3u}) {
        cyc_fds_image_layout layout;
        if (!cyc_fds_image_parse(data, size, hint, &layout)) continue;
        build_tracks(layout, options.crc == 1);
        if (hint == (options.qd ? 3u : 0u)) sides = layout.side_count;
    }
    if (sides > LOADED_SIDES || !cyc_fds_load_image(data, size, &options)) return 0;
    std::vector<uint8_t> section(cyc_fds_disk_state_save(nullptr, 0));
    cyc_fds_disk_state_save(section.data(), section.size());
    cyc_fds_disk_state_load(section.data(), section.size(), true);
    return 0;
}
