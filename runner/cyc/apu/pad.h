// The two serial controller ports.
#pragma once
#include <cstdint>

void cyc_pad_set_buttons(int port, uint8_t buttons);
uint8_t cyc_pad_read_bit(int port);
