// Interim: the frame loop's native switch and the event ring's dump hook,
// until their owners land. Each name here is the one its owner defines.
#pragma once
#include <cstdint>

extern uint8_t cyc_native_mode;
void cyc_ring_dump_env();
