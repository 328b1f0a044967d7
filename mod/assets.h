// The artwork set: 59 PNG files in the folder "assets" beside the program,
// decoded to RGBA once per process, checked against their size rules, and
// the data derived from them that the compositor samples: opaque boxes,
// per-cell extents, resampled frames, three cavern tiles and a mask.
//
// A missing, unreadable or undecodable file leaves its record null (rgba
// null, size 0 x 0); a refused file is freed (rgba null) but keeps its
// decoded size. Only the hero sheets' absence and the size rules of the
// registered canvases are reported, on standard error. Artwork is outside
// input: every pixel read is checked against the image's own size, so any
// size decodes and derives without a read outside the pixels.
//
// Pixels are 4 bytes R, G, B, A, row-major. Frames are RGBA too, width x
// height each, a frame array holding its frames one after another; every
// derived array starts zeroed (transparent) and is written once.
#pragma once
#include <cstddef>
#include <cstdint>

struct ombrel_image {
    uint8_t* rgba;  // null: missing, undecodable or refused
    int32_t width;
    int32_t height;
};

// An opaque box: leftmost column, width, top row, height. Of an empty image
// that stays loaded: x = width, width = -width, y = height, height = -height.
struct ombrel_art_box {
    int32_t x, width, y, height;
};

// An inclusive extent, in sheet coordinates; empty when left > right.
struct ombrel_art_extent {
    int32_t left, top, right, bottom;
};

constexpr int OMBREL_ASSET_COUNT = 59;

// The files' records, named after the file without version and extension.
extern ombrel_image ombrel_art_bonus_bricks, ombrel_art_bonus_pharaoh, ombrel_art_bonus_frieze,
    ombrel_art_bonus_treasures, ombrel_art_phoenix, ombrel_art_flying_mask;
extern ombrel_image ombrel_art_hero_sheets[3];  // hero, hero-down, hero-level
extern ombrel_image &ombrel_art_hero, &ombrel_art_hero_down, &ombrel_art_hero_level;
extern ombrel_image ombrel_art_orb, ombrel_art_bolt, ombrel_art_ground, ombrel_art_wyvern, ombrel_art_pod,
    ombrel_art_spindle, ombrel_art_pellet, ombrel_art_shot, ombrel_art_impact, ombrel_art_guardian,
    ombrel_art_blue_orb, ombrel_art_green_orb, ombrel_art_serpent, ombrel_art_burst, ombrel_art_grounded_cutout,
    ombrel_art_turret, ombrel_art_mechanical_boss_body, ombrel_art_mechanical_boss_closed,
    ombrel_art_mechanical_boss, ombrel_art_spring_jumper, ombrel_art_chamber_eyes, ombrel_art_powerup,
    ombrel_art_jump, ombrel_art_death_halo, ombrel_art_swirl, ombrel_art_flash, ombrel_art_walk,
    ombrel_art_cavern_tissue, ombrel_art_cavern_details, ombrel_art_cavern_sandstone,
    ombrel_art_cavern_ribs_public, ombrel_art_cavern_brain, ombrel_art_guardian_reliefs, ombrel_art_temple_jade,
    ombrel_art_temple_panel, ombrel_art_temple_statue, ombrel_art_flight_sandstone, ombrel_art_flight_heads,
    ombrel_art_arena_pilaster, ombrel_art_arena_bricks, ombrel_art_dragon_boss, ombrel_art_boss_cannon,
    ombrel_art_late_guardian, ombrel_art_flight_gateway, ombrel_art_flight_water, ombrel_art_flight_turret,
    ombrel_art_flight_islet, ombrel_art_title, ombrel_art_ui_font, ombrel_art_guardian_dart;

// Frame sizes, width x height.
constexpr int OMBREL_HERO_FRAME_W = 80, OMBREL_HERO_FRAME_H = 72;
constexpr int OMBREL_CAVERN_TILE = 128;
constexpr int OMBREL_DRAGON_FRAME_W = 160, OMBREL_DRAGON_FRAME_H = 144;
constexpr int OMBREL_LATE_GUARDIAN_FRAME = 96;
constexpr int OMBREL_GATEWAY_FRAME_W = 448, OMBREL_GATEWAY_FRAME_H = 320;
constexpr int OMBREL_SMALL_FRAME = 32;  // boss cannon (small), flight turret, islet
constexpr int OMBREL_CANNON_FRAME = 64;
constexpr int OMBREL_DART_FRAME_W = 16, OMBREL_DART_FRAME_H = 32;

constexpr size_t ombrel_frame_bytes(int width, int height, int frames = 1) {
    return size_t(width) * size_t(height) * 4 * size_t(frames);
}

extern ombrel_art_box ombrel_art_hero_box;  // over all kept hero sheets
extern uint8_t ombrel_art_hero_frames[ombrel_frame_bytes(OMBREL_HERO_FRAME_W, OMBREL_HERO_FRAME_H, 3)];
// Orb and pod: both half-width cells together, in cell coordinates.
extern ombrel_art_box ombrel_art_orb_box, ombrel_art_bolt_box, ombrel_art_pod_box, ombrel_art_spindle_box,
    ombrel_art_pellet_box, ombrel_art_shot_box, ombrel_art_impact_box, ombrel_art_blue_orb_box,
    ombrel_art_green_orb_box;
extern ombrel_art_extent ombrel_art_turret_cells[2];
extern ombrel_art_extent ombrel_art_spring_jumper_cells[3];  // opaque: alpha 192 or more
extern ombrel_art_extent ombrel_art_chamber_eyes_cells[5];
extern ombrel_art_extent ombrel_art_powerup_extent, ombrel_art_death_halo_extent, ombrel_art_flash_extent;
extern ombrel_art_extent ombrel_art_jump_cells[2];
extern ombrel_art_extent ombrel_art_flight_turret_cells[2];
extern ombrel_art_extent ombrel_art_swirl_cells[3];
// Tiles 0 and 2 from the ribs sheet's halves, tile 1 from the brain.
extern uint8_t ombrel_art_cavern_tiles[ombrel_frame_bytes(OMBREL_CAVERN_TILE, OMBREL_CAVERN_TILE, 3)];
extern uint8_t ombrel_art_cavern_ribs_mask[OMBREL_CAVERN_TILE * OMBREL_CAVERN_TILE];  // 1 = set
extern uint8_t ombrel_art_dragon_boss_frames[ombrel_frame_bytes(OMBREL_DRAGON_FRAME_W, OMBREL_DRAGON_FRAME_H, 3)];
extern uint8_t ombrel_art_boss_cannon_frames64[ombrel_frame_bytes(OMBREL_CANNON_FRAME, OMBREL_CANNON_FRAME, 2)];
extern uint8_t ombrel_art_boss_cannon_frames32[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, 2)];
extern uint8_t
    ombrel_art_late_guardian_frames[ombrel_frame_bytes(OMBREL_LATE_GUARDIAN_FRAME, OMBREL_LATE_GUARDIAN_FRAME, 2)];
extern uint8_t
    ombrel_art_flight_gateway_frames[ombrel_frame_bytes(OMBREL_GATEWAY_FRAME_W, OMBREL_GATEWAY_FRAME_H, 2)];
extern uint8_t ombrel_art_flight_turret_frames[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME, 2)];
extern uint8_t ombrel_art_flight_islet_grid[ombrel_frame_bytes(OMBREL_SMALL_FRAME, OMBREL_SMALL_FRAME)];
extern uint8_t ombrel_art_guardian_dart_grid[ombrel_frame_bytes(OMBREL_DART_FRAME_W, OMBREL_DART_FRAME_H)];

extern uint8_t ombrel_assets_loaded;  // set by the first ombrel_assets_load

// File `index` of the set in load order (0 to OMBREL_ASSET_COUNT - 1) and
// its record; false outside.
bool ombrel_asset_entry(int index, const char** name, ombrel_image** image);

// Loads the set from the program's folder (SDL's base path) at the first
// call; every later call returns at once, whatever changed on disk. Without
// a base path nothing is loaded.
void ombrel_assets_load();
// The load itself, from base + "assets/" (base with its trailing
// separator); a path that would not fit 1024 characters counts as missing.
void ombrel_assets_load_from(const char* base);
// Frees every image and zeroes every record and derived array, the loaded
// flag included: a fresh start for the load (for tests and fuzzing).
void ombrel_assets_release();
