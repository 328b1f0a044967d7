// The frame loop: runs the console one video frame at a time and chooses,
// at every instruction start, who executes the next piece of 6502 work.
#pragma once

void cyc_runner_reset();
void cyc_run_frame();
void cyc_step();
