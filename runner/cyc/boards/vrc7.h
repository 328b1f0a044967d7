// The VRC7's block of the cartridge record (cyc_cart.vrc7) and its FM sound
// core (see vrc7.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

// The last value written to each sound register (what a save-state load
// writes back to the core), the register address, the sample-rate
// accumulator and the last sample drawn.
struct cyc_vrc7_block {
    uint8_t regs[64];
    uint8_t address;
    uint64_t phase;
    int16_t output;
};

// The FM sound core: created at power-on for mapper 85 only (null
// otherwise). A create that fails ends the program with exit code 1. Without
// the create flag the core is reset (its vibrato phase kept) and the sound
// registers with it.
struct cyc_opll;
extern cyc_opll* cyc_vrc7_opll;
void cyc_vrc7_init(bool create);
// The core's state for snapshots and save states: opaque bytes, none
// without a core. A block the core would refuse fails the check; its load
// returns false and changes nothing.
size_t cyc_vrc7_state_size();
void cyc_vrc7_state_save(uint8_t* block);
bool cyc_vrc7_state_check(const uint8_t* block);
bool cyc_vrc7_state_load(const uint8_t* block);
