// The flight stages' replacement backgrounds: sandstone scaled by the
// console's brightness, water (still, or moving with the CPU cycle
// counter), islets and turret bases from their atlases, and the gateway
// found in the nametables from its marker or its column of tiles.
//
// The fingerprint tables are passed in; the program's own hold the
// entries known from the game's graphics and zero for the rest.
#pragma once
#include <cstdint>

constexpr int OMBREL_FLIGHT_PRINTS = 252;   // tiles 4-255
constexpr int OMBREL_GATEWAY_PRINTS = 64;   // tiles 64-127

extern const uint32_t* const ombrel_flight_prints;
extern const uint32_t* const ombrel_gateway_prints;

// Water phases across and down (0-511): both 0 without water motion.
struct ombrel_water_phase {
    int across, down;
};
ombrel_water_phase ombrel_water_phase_at(uint64_t cycles, bool moving);

void ombrel_draw_flight_stage(const uint32_t* prints, ombrel_water_phase water);

// Where the gateway stands: nametable, top row and left column of its
// tile column (r0, c0); found false when neither the marker nor a column
// proposal placed it.
struct ombrel_gateway_spot {
    bool found;
    int nametable, row, column;
};
ombrel_gateway_spot ombrel_find_gateway();
void ombrel_draw_gateway(const uint32_t* prints);
