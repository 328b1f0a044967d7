// The game mod's picture: the present slot of its descriptor and the scene
// tests that tell a game stage from other screens by the pattern bytes of
// one tile.
//
// With EnhancedGraphics off the picture is the console's own 256x240
// frame. With it on, the present loads the artwork set (once per process)
// and hands back the enhanced picture; until the compositor's phases are
// built here, that picture is the console frame as well.
//
// The pointer stays valid until the next call; the present runs between
// frames, never while the console runs one.
#pragma once
#include <cstdint>

// Fingerprints (FNV-1a-32) of tile 4 of the pattern table at $0000, which
// the game loads with the stage's graphics.
constexpr uint32_t OMBREL_FLIGHT_TILE = 0x8BBF2928;
constexpr uint32_t OMBREL_GROUND_TILE = 0x79323A21;

const uint32_t* ombrel_present(void* user, int* width, int* height);
// FNV-1a-32 of the live pattern bytes at PPU $0040-$004F equals `expected`.
bool ombrel_chr_probe_matches(uint32_t expected);
bool ombrel_scene_is_flight();
bool ombrel_scene_is_ground();
