// Presentation: the picture the runtime shows, which may be wider than the
// console's 256 columns. A view mode picks the presented width (stock 256,
// 16:9 426, 21:9 560, 32:9 854, or fit: the output's aspect, 256-864); a
// compositor, when one is installed, fills the wide picture, else the
// console picture is pillarboxed in black.
//
// Invariants: the presented width is even and 256-864; the picture is
// always 240 lines; the composed picture is made again only when the
// generation or the width changed since it was made, and every change that
// makes it stale bumps the generation (a mod's start, each frame, a state
// load, a compositor or reach change). While changes are deferred a new
// width waits for cyc_view_apply_deferred.
#pragma once
#include <cstdint>

constexpr int CYC_VIEW_MAX_WIDTH = 864;

enum cyc_view_mode_id : int32_t {
    CYC_VIEW_STOCK = 0,
    CYC_VIEW_16_9 = 1,
    CYC_VIEW_21_9 = 2,
    CYC_VIEW_32_9 = 3,
    CYC_VIEW_FIT = 4,
};

// Fills the wide picture (width x 240, black already); native_x0 is where the
// console picture's left edge lies. Nonzero when it composed the picture.
using cyc_compositor = int (*)(uint32_t* pixels, int width, int height, int native_x0, const uint32_t* native,
                               void* user);

struct cyc_present_counters {
    uint64_t composed, pillarboxed, native;
};

void cyc_view_set_mode(int mode);  // ignored outside 0-4
int cyc_view_mode();
const char* cyc_view_mode_name(int mode);  // "stock" ... "fit", "?" for others
int cyc_view_width();
int cyc_view_native_x0();
void cyc_view_set_width(int width);  // stock mode, the width given (clamped, even)
void cyc_view_set_drawable(int width, int height);
void cyc_view_defer_changes();
bool cyc_view_apply_deferred();  // true when the width changed

void cyc_present_set_compositor(cyc_compositor compositor, void* user);
bool cyc_present_has_compositor();
// Columns left and right of the console picture the compositor may fill; -1: any.
void cyc_present_set_reach(int left, int right);
void cyc_present_bump();
// The presented picture, row by row; *height is always 240.
const uint32_t* cyc_present_picture(int* width, int* height);
void cyc_present_stats(cyc_present_counters* out);
