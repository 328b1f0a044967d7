// Any file as a Mesen IPS save for a two-sided disk: the patch reader;
// when it applies, the tracks rebuilt from the patched image and put into
// the drive, the image form read back from them, and its patch made and
// applied again, which must give that form exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cyc/disk/ips.h"
#include "cyc/disk/sides.h"
#include "disk_fixture.h"

namespace {

const std::vector<uint8_t> image = fuzz_two_sides();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> patched;
    if (!cyc_disk_ips_apply(data, size, image.data(), image.size(), &patched)) return 0;
    cyc_fds_image_layout layout;
    if (!cyc_fds_image_parse(patched.data(), patched.size(), 0, &layout) || layout.side_count != 2) return 0;
    cyc_fds_options options;
    cyc_fds_options_init(&options);
    if (!cyc_fds_load_image(image.data(), image.size(), &options)) __builtin_trap();
    std::vector<uint8_t> rebuilt = image, track;
    for (uint32_t s = 0; s < 2; s++) {
        bool strict = size & 1;
        uint64_t length = cyc_fds_build_side_track(layout, s, strict, false, nullptr, 0);
        track.assign(length, 0);
        if (cyc_fds_build_side_track(layout, s, strict, false, track.data(), length) != length ||
            !cyc_fds_replace_side(s, track.data(), uint32_t(length)))
            __builtin_trap();
        uint32_t working_length = 0;
        const uint8_t* working = cyc_fds_side_data(s, &working_length);
        cyc_disk_ips_side_image(working, working_length, rebuilt.data() + 16 + s * CYC_FDS_RAW_SIDE);
    }
    std::vector<uint8_t> ips, again;
    std::string reason;
    if (!cyc_disk_ips_encode(image.data(), rebuilt.data(), rebuilt.size(), &ips, &reason) ||
        !cyc_disk_ips_apply(ips.data(), ips.size(), image.data(), image.size(), &again) || again != rebuilt)
        __builtin_trap();
    return 0;
}
