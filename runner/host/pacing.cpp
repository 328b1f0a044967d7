/*
 * Computes each pass's target from the previous target, so that small errors in the waits do not
 * add up.
 */
#include "pacing.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "cyc/app/pacing.h"

void host_pacing_start(host_pacing_t* pacing, uint64_t now, uint64_t frequency) {
    pacing->frequency = frequency;
    pacing->period = uint64_t(CYC_FRAME_PERIOD * double(frequency));
    pacing->quarter = frequency >> 2;
    pacing->target = now;
}

uint64_t host_pacing_next(host_pacing_t* pacing, uint64_t now, bool fast) {
    if (fast) return pacing->target = now;
    pacing->target += pacing->period;
    if (pacing->target > now) return pacing->target;
    // At 1000000 ticks per second, a lag of up to 250000 ticks is kept to be caught up; a longer
    // one restarts from now.
    if (now - pacing->target > pacing->quarter) pacing->target = now;
    return now;
}

void host_pacing_wait(host_pacing_t* pacing, bool fast) {
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t until = host_pacing_next(pacing, now, fast);
    if (until <= now) return;
    // At 10000000 ticks per second the margin is 2500 ticks.
    uint64_t margin = pacing->frequency / HOST_PACING_SPIN_PER_SECOND;
    if (until - now > margin) {
        uint64_t ticks = until - now - margin;
        std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 1000000000 / pacing->frequency));
    }
    while (SDL_GetPerformanceCounter() < until) {
    }
}
