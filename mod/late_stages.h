// The late stages' backgrounds: the arena's walls (bricks, pilasters,
// sandstone) with the late guardian animated over them, the mechanical
// boss's screen with the boss drawn from artwork, and the background's
// letters and digits redrawn with the ui-font.
//
// The arena and boss-screen fingerprint tables are passed in; the
// program's own are zero where the game's pattern data would fill them.
#pragma once
#include <cstdint>

constexpr int OMBREL_LATE_GUARDIAN_PRINTS = 48;  // tiles 192-239
constexpr int OMBREL_BRICK_PRINTS = 68;          // tiles 132-199
constexpr int OMBREL_BOSS_SCREEN_PRINTS = 256;   // tiles 0-255, only 128-255 consulted

struct ombrel_arena_tables {
    const uint32_t* late_guardian;
    const uint32_t* bricks;
};
extern const ombrel_arena_tables ombrel_arena_prints;
extern const uint32_t* const ombrel_boss_screen_prints;

// The late guardian's frame is chosen from the OAM and the CPU cycle count.
void ombrel_draw_arena(const ombrel_arena_tables& prints, const uint8_t* oam, uint64_t cycles);

// Where the boss stands (picture pixels), when it was located.
struct ombrel_boss_spot {
    bool found;
    int x, y;
};
ombrel_boss_spot ombrel_locate_boss(const uint8_t* known);
void ombrel_draw_boss_backdrop(const uint32_t* boss_screen);

// over_backdrop: the title backdrop was drawn in this call, so glyphs
// blend over it instead of over the universal background colour.
void ombrel_draw_background_text(bool over_backdrop);
