/*
 * Starts native mode at 1 and gives the dump hook an empty body.
 */
#include "interim.h"

uint8_t cyc_native_mode = 1;
void cyc_ring_dump_env() {}
