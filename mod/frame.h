// The game mod's frame callbacks. Before each frame: the two opt-in cheats
// (no damage, life refill), which write game RAM only while a stage is on
// screen, and the hot keys F6 (enhanced graphics), F7 (background artwork)
// and F5 (moving water), read only where the window started SDL's video.
// After each frame: the frame count, the presentation benchmark at the
// first frame, and the enhanced shot with its per-line file at the chosen
// frame.
#pragma once
#include <cstdint>

constexpr int OMBREL_HOT_KEYS = 3;

extern int32_t ombrel_frame_count;                  // frame_end calls so far
extern uint8_t ombrel_key_latch[OMBREL_HOT_KEYS];   // F6, F7, F5 down at the last look

void ombrel_frame_begin(void* user);
void ombrel_frame_end(void* user);
// One look at the keyboard, indexed by SDL scancode: each hot key flips its
// setting at the first look that finds it down, once per press.
void ombrel_hot_keys(const uint8_t* keys);
// The 240 lines "line,scroll x,scroll y,background table,mask" of the frame
// just run; false when the file could not be written.
bool ombrel_write_lines(const char* path);
