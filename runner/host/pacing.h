// The window loop's pacing on SDL's performance counter: one frame period
// per pass. A pass that ends early waits for its target: it sleeps all but
// the last quarter millisecond, then watches the counter, so that it ends
// within the counter's resolution of the target without burning a core
// while it waits. A pass that ends late lets the next passes run without
// waiting until they have caught up, unless it is more than a quarter
// second behind, which is dropped. A fast pass (fast forward) never waits
// and leaves no lag behind it.
#pragma once
#include <cstdint>

// The part of a second the wait watches the counter for, after its sleep:
// a thread's wake-up is late by tens of microseconds.
constexpr uint64_t HOST_PACING_SPIN_PER_SECOND = 4000;

struct host_pacing_t {
    uint64_t frequency;  // counter ticks per second
    uint64_t period;     // ticks per frame period
    uint64_t quarter;    // a quarter second in ticks
    uint64_t target;     // the counter value the current pass should end at
};

void host_pacing_start(host_pacing_t* pacing, uint64_t now, uint64_t frequency);
// Moves the target on for a pass that ended at now; returns the counter
// value to wait for (now or earlier: no wait).
uint64_t host_pacing_next(host_pacing_t* pacing, uint64_t now, bool fast);
// host_pacing_next on the counter, then the wait.
void host_pacing_wait(host_pacing_t* pacing, bool fast);
