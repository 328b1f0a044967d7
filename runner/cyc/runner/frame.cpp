// Minimal frame loop until dispatch lands: every instruction on the interpreter.
#include "frame.h"

#include "../machine/clock.h"
#include "../machine/cpu.h"

void cyc_runner_reset() { cyc_cpu_power_on(); }

void cyc_step() {
    if (cyc_cpu.jammed)
        cyc_cpu_jam_cycle();
    else
        cyc_cpu_interp_step();
}

void cyc_run_frame() {
    cyc_vblank_reached = 0;
    cyc_frame_done = 0;
    if (cyc_cpu.reset_at_frame_start) cyc_cpu_start_reset();
    while (!cyc_frame_done) cyc_step();
}
