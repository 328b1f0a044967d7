/*
 * Models two serial shift registers: a read samples the top bit and arms a delayed shift, which
 * cyc_pad_step later carries out.
 */
#include "pad.h"

#include "apu.h"

void cyc_pad_set_buttons(int port, uint8_t buttons) { cyc_apu.buttons[port & 1] = buttons; }

uint8_t cyc_pad_read_bit(int port) {
    auto& a = cyc_apu;
    port &= 1;
    a.shift_delay[port] = 2;
    a.strobed = 0;
    cyc_apu_wake();
    return uint8_t(a.shift[port] >> 7);
}

void cyc_pad_write_strobe(uint8_t value) {
    cyc_apu.strobe = value & 1;
    if (!cyc_apu.strobe) cyc_apu.strobed = 0;
}

void cyc_pad_step(bool get_step) {
    auto& a = cyc_apu;
    if (!(a.shift_delay[0] | a.shift_delay[1] | a.strobe | a.strobed)) return;  // nothing moves
    if (a.shift_delay[0] | a.shift_delay[1] | a.strobe) {
        for (int port = 0; port < 2; port++) {
            if (a.strobe) {
                a.shift_delay[port] = 0;  // a pending shift is dropped
            } else if (a.shift_delay[port] && --a.shift_delay[port] == 0) {
                // After eight shifts without a reload the register is 0xFF, so further reads
                // return 1.
                a.shift[port] = uint8_t(a.shift[port] << 1 | 1);
            }
        }
    }
    if (!get_step) return;
    if (!a.strobe) {
        a.strobed = 0;
    } else if (!a.strobed) {
        // Buttons are copied once; strobed then blocks further reloads until a read clears it or
        // the strobe goes low.
        a.strobed = 1;
        a.shift[0] = a.buttons[0];
        a.shift[1] = a.buttons[1];
    }
}
