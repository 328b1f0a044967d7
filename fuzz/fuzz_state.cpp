// Any save state, loaded into a machine running one of the board images
// (tests/support/board_images.h; the input's first byte picks it), through
// every check of the loader; a state that loads runs two frames, so that a
// record that passed the checks and still indexes outside its buffers
// shows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/save_state.h"
#include "support/board_images.h"

namespace {

constexpr int FRAMES = 2;

std::vector<cyc_test::board_image> boards;
int running = -1;  // the board image powered on, untouched since; -1 none

void power_on(int index) {
    const std::vector<uint8_t>& image = boards[size_t(index)].bytes;
    cyc_cart_load_ines(image.data(), image.size());
    cyc_set_console(0);
    cyc_power_on(0);
    cyc_runner_reset();
    running = index;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    boards = cyc_test::board_images();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || boards.empty()) return 0;
    int index = data[0] % int(boards.size());
    if (index != running) power_on(index);
    char message[256];
    if (!cyc_state_load_buffer(data + 1, size - 1, message, sizeof message)) return 0;
    running = -1;  // the machine is the state's now
    for (int frame = 0; frame < FRAMES; frame++) cyc_run_frame();
    return 0;
}
