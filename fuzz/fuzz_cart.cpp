// Any image: the runner's header reading, the disk layout probe, the
// cartridge loader and, when it loads, power-on and a few frames with the
// pads held as the input's last byte says.
#include <cstddef>
#include <cstdint>

#include "cyc/app/image.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"

namespace {

constexpr int FRAMES = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cyc_fds_image_layout layout;
    cyc_fds_image_parse(data, size, 0, &layout);
    cyc_fds_image_parse(data, size, 3, &layout);
    cyc_cart_header header;
    if (!cyc_cart_header_parse(data, size, &header) || !cyc_cart_load_ines(data, size)) return 0;
    cyc_set_console(0);
    cyc_power_on(0);
    cyc_runner_reset();
    cyc_set_pad(0, size ? data[size - 1] : 0);
    for (int frame = 0; frame < FRAMES; frame++) cyc_run_frame();
    return 0;
}
