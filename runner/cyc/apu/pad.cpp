// Placeholder until the controller port lands.
#include "pad.h"

void cyc_pad_set_buttons(int, uint8_t) {}
uint8_t cyc_pad_read_bit(int) { return 0; }
