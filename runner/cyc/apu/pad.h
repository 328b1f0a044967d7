// The two serial controller ports ($4016 port 0, $4017 port 1). Their state
// lives in the APU record and advances with the APU step, so reloads and
// shifts keep the APU's put/get parity.
//
// A read returns bit 7 of the port's shift register at once; the register
// shifts (ones enter from the bottom) two steps later, and a read within
// those two steps restarts the wait. While the strobe is high, get steps
// reload both registers from the button bytes after every read.
#pragma once
#include <cstdint>

// Button bits: A 0x80, B 0x40, Select 0x20, Start 0x10, Up 0x08, Down 0x04,
// Left 0x02, Right 0x01. The byte reaches the register at the next reload.
void cyc_pad_set_buttons(int port, uint8_t buttons);
uint8_t cyc_pad_read_bit(int port);
void cyc_pad_write_strobe(uint8_t value);  // $4016 write
// The port's share of an APU step: pending shifts, then (get steps only)
// the strobe reload.
void cyc_pad_step(bool get_step);
