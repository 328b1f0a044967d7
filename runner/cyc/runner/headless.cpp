#include "headless.h"

#include "../machine/machine.h"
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
    for (long m = 0; m < o.frames; m++) {
        // Checked at start-up; power-on cleared the reader, so it starts here.
        if (o.barcode && m == o.barcode_frame) cyc_datach_set_barcode(o.barcode, int(o.barcode_module_cycles));
        cyc_run_frame();
    }
    return finish(o);
}
