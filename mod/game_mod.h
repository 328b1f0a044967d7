// Ombrelant's game mod as the runtime sees it: the one descriptor,
// ombrel_game_mod, with its thirteen game options and its three config.ini
// keys, and the settings those change (the hot keys of frame.h change the
// first three too; the compositor reads them).
//
// Precedence: the initial values, then config.ini's [Game] keys (windowed
// runs only, read before the image loads), then the options in command-line
// order (the last of two contradicting ones wins), then the hot keys. The
// state lives for the process and never goes into save states.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cyc/runtime/mods.h"

// The shot and line-file paths with their terminating NUL; a longer path is
// refused, never cut.
constexpr size_t OMBREL_PATH_BUFFER = 1024;
constexpr size_t OMBREL_OPTION_COUNT = 13;

extern uint8_t ombrel_enhanced_graphics;   // 1: the enhanced 512x480 picture
extern uint8_t ombrel_background_artwork;  // 1: replacement backgrounds
extern uint8_t ombrel_water_motion;        // 1: the ocean artwork moves
extern uint8_t ombrel_no_damage;           // 1: both players invulnerable in a stage
extern uint8_t ombrel_infinite_lives;      // 1: lives refilled in a stage
extern int32_t ombrel_benchmark_renders;   // 0: no presentation benchmark
extern char ombrel_shot_path[OMBREL_PATH_BUFFER];   // empty: no enhanced shot
extern int32_t ombrel_shot_frame;                   // one-based
extern char ombrel_lines_path[OMBREL_PATH_BUFFER];  // empty: no line file

extern const cyc_game_option_desc ombrel_option_table[OMBREL_OPTION_COUNT];
extern cyc_game_mod ombrel_game_mod;

// True for each of the thirteen names, whatever the value (numbers read as
// atoi does), except a path that does not fit its buffer; false for any
// other name.
bool ombrel_option_apply(void* user, const char* name, const char* value);
// "EnhancedGraphics", "WaterMotion", "BackgroundArtwork" (exact case): any
// value but "0" is on. Other keys are ignored.
void ombrel_settings_read(void* user, const char* key, const char* value);
void ombrel_settings_write(void* user, FILE* file);
