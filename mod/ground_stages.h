// The ground stages' replacement backgrounds: the cavern (tissue, detail
// atlas, sandstone, ribs blended into the tissue by their distance to the
// rib's edge, guardian reliefs), the temple (jade, statue and panel
// tiles) and the bonus bricks (graded console colours shaded by the brick
// texture).
//
// The cavern and temple steps recognise their stage by the fingerprints of
// the tiles it shows; the tables are passed in. The program's own tables
// hold the fingerprints known from the game's graphics and zero where the
// game's pattern data was not available; a zero entry never matches a
// real tile's fingerprint.
#pragma once
#include <cstdint>

constexpr int OMBREL_CAVERN_PRINTS = 156;  // tiles 4-159
constexpr int OMBREL_TEMPLE_PRINTS = 116;  // in the temple's tile order

extern const uint32_t* const ombrel_cavern_prints;  // OMBREL_CAVERN_PRINTS entries
extern const uint32_t* const ombrel_temple_prints;  // OMBREL_TEMPLE_PRINTS entries

void ombrel_draw_cavern(const uint32_t* prints);
void ombrel_draw_temple(const uint32_t* prints);
void ombrel_draw_bonus_bricks();

// The temple tile of index i (0-115), in table order.
int ombrel_temple_tile(int index);
