#include "headless.h"

#include "battery.h"
#include "frame.h"

namespace {

// The saves are written last; a failed cartridge save skips the Datach one.
int finish(const cyc_runner_options& o) {
    if (!cyc_battery_save(o.save_file, 0)) return 2;
    return cyc_battery_save(o.datach_save_file, 1) ? 0 : 2;
}

}  // namespace

int cyc_headless_run(const cyc_runner_options& o) {
    for (long m = 0; m < o.frames; m++) cyc_run_frame();
    return finish(o);
}
