/*
 * Reads a monotonic clock and waits on it, checking the clock again after each sleep, so an early
 * wake only costs another pass.
 */
#include "pacing.h"

#include <time.h>

double cyc_clock_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void cyc_sleep_until(double deadline) {
    for (;;) {
        double remaining = deadline - cyc_clock_seconds();
        if (remaining <= 0) return;
        if (remaining > 0.002) {
            // Stops about 1 ms short to leave room for a late wake: 5.4 ms remaining gives a 4 ms
            // sleep.
            long ms = long((remaining - 0.001) * 1000.0);
            timespec pause{ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
}
