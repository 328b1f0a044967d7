/*
 * Runs the mod's work around each console frame. The start of a frame applies the damage and lives
 * settings, in stages only, and then reads the hot keys; the end counts the frame and may run the
 * benchmark or save a capture. Both of these take their picture from the present function, and the
 * hot keys flip the same settings that it reads.
 */
#include "frame.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "compose.h"
#include "cyc/app/png.h"
#include "cyc/io/atomic.h"
#include "cyc/runtime/mod_api.h"
#include "cyc/runtime/picture.h"
#include "game_mod.h"

int32_t ombrel_frame_count;
uint8_t ombrel_key_latch[OMBREL_HOT_KEYS];

namespace {

// Game RAM, per player P (0, 1): its state at $78 + P (5 and 6, bit 7
// ignored, are left alone by no damage), the byte no damage keeps at 2
// ($5A + P, the one the terrain grace tests) and the one it keeps at 0
// ($56 + P); the lives at $58.
constexpr uint16_t PLAYER_STATE = 0x78;
constexpr uint16_t PLAYER_KEPT_AT_2 = 0x5A;
constexpr uint16_t PLAYER_KEPT_AT_0 = 0x56;
constexpr uint16_t LIVES = 0x58;

struct hot_key {
    int scancode;
    uint8_t* setting;
};

// In the order they are handled.
constexpr hot_key hot_keys[OMBREL_HOT_KEYS] = {
    {SDL_SCANCODE_F6, &ombrel_enhanced_graphics},
    {SDL_SCANCODE_F7, &ombrel_background_artwork},
    {SDL_SCANCODE_F5, &ombrel_water_motion},
};

bool in_stage() { return ombrel_scene_is_flight() || ombrel_scene_is_ground(); }

void no_damage() {
    for (uint16_t p = 0; p < 2; p++) {
        uint8_t state = cyc_mod_read(uint16_t(PLAYER_STATE + p)) & 0x7F;
        if (state == 5 || state == 6) continue;
        cyc_mod_write(uint16_t(PLAYER_KEPT_AT_2 + p), 2);
        cyc_mod_write(uint16_t(PLAYER_KEPT_AT_0 + p), 0);
    }
}

void refill_lives() {
    uint8_t lives = cyc_mod_read(LIVES);
    // Only 1 and 2 are raised. A count of 0 is left alone, and so is anything from 3 up.
    if (lives == 1 || lives == 2) cyc_mod_write(LIVES, 3);
}

// The count is the divisor of the average, so it must not be 0; the caller tests for that.
void benchmark(int32_t renders) {
    int width = 0, height = 0;
    ombrel_present(nullptr, &width, &height);  // the artwork loads outside the timed span
    uint64_t t0 = SDL_GetPerformanceCounter();
    for (int32_t i = 0; i < renders; i++) ombrel_present(nullptr, &width, &height);
    uint64_t t1 = SDL_GetPerformanceCounter();
    double ms = double(t1 - t0) * 1000.0 / double(SDL_GetPerformanceFrequency()) / renders;
    std::fprintf(stderr, "presentation benchmark: %.3f ms/frame (%d warm renders, enhanced=%d background=%d)\n", ms,
                 renders, ombrel_enhanced_graphics, ombrel_background_artwork);
}

void enhanced_shot() {
    int width = 0, height = 0;
    const uint32_t* picture = ombrel_present(nullptr, &width, &height);
    if (!cyc_png_write(ombrel_shot_path, picture, width, height)) std::fputs("Cannot save enhanced capture\n", stderr);
    if (ombrel_lines_path[0] && !ombrel_write_lines(ombrel_lines_path))
        std::fputs("Cannot save background line diagnostics\n", stderr);
}

}  // namespace

// A setting flips only on the frame where its key goes down. The latch is updated on every call,
// so holding a key flips once and releasing it arms the key again.
void ombrel_hot_keys(const uint8_t* keys) {
    for (int k = 0; k < OMBREL_HOT_KEYS; k++) {
        uint8_t down = keys[hot_keys[k].scancode] != 0;
        if (down && !ombrel_key_latch[k]) *hot_keys[k].setting ^= 1;
        ombrel_key_latch[k] = down;
    }
}

bool ombrel_write_lines(const char* path) {
    std::string text;
    char line[64];
    for (int y = 0; y < 240; y++) {
        // Even with every number at its longest, a line has 58 characters, so it fits the buffer
        // and n is the length really written.
        int n = std::snprintf(line, sizeof line, "%d,%d,%d,%u,%u\n", y, cyc_line_scroll_x(y), cyc_line_scroll_y(y),
                              unsigned(cyc_line_bg_table(y)), unsigned(cyc_line_mask(y)));
        text.append(line, size_t(n));
    }
    return cyc_write_atomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ombrel_frame_begin(void*) {
    if (ombrel_no_damage == 1 && in_stage()) no_damage();
    if (ombrel_infinite_lives == 1 && in_stage()) refill_lives();
    // SDL's key states are read only once its video part is running, so a run without video has no
    // hot keys.
    if (SDL_WasInit(SDL_INIT_VIDEO)) ombrel_hot_keys(SDL_GetKeyboardState(nullptr));
}

void ombrel_frame_end(void*) {
    int32_t n = ombrel_frame_count;
    ombrel_frame_count = int32_t(uint32_t(n) + 1);  // wraps after 2^31 frames instead of overflowing
    // Uses the count from before the increment, so the benchmark runs after the first frame only.
    if (ombrel_benchmark_renders != 0 && n == 0) benchmark(ombrel_benchmark_renders);
    // Uses the count after the increment: a shot frame of 1 captures the first frame.
    if (ombrel_shot_path[0] && ombrel_frame_count == ombrel_shot_frame) enhanced_shot();
}
