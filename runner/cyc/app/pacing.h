// Wall clock and real-time pacing of the headless loop: a monotonic clock
// in seconds, and a wait that sleeps in whole milliseconds while more than
// 2 ms remain, then spins, so the deadline is met closely without burning
// a core for the whole frame.
#pragma once

constexpr double CYC_FRAME_PERIOD = 0.016639267339780495;  // one NTSC frame, 1 / 60.0988 s

double cyc_clock_seconds();
// Returns once the clock has reached the deadline (at once when it has).
void cyc_sleep_until(double deadline);
