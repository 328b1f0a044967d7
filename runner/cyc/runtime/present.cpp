/*
 * Keeps the width of the presented picture and makes that picture when it is asked for. Mode,
 * width and drawable settings pass through offer_width, which applies a width at once or holds it
 * for cyc_view_apply_deferred. At 256 columns cyc_present_picture hands out the console frame
 * itself; above that it composes into one static buffer, through the compositor or by
 * pillarboxing. Generation and width together decide whether the last result still serves, so
 * whoever changes what the picture depends on has to bump the generation.
 */
#include "present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../diag/ring.h"
#include "../machine/machine.h"
#include "../ppu/ppu.h"

namespace {

constexpr int NATIVE_W = CYC_PIC_W;
constexpr int H = CYC_PIC_H;
constexpr uint32_t BLACK = 0xFF000000u;

struct view_t {
    int32_t mode;
    int32_t width = NATIVE_W;
    int32_t pending_width = NATIVE_W;
    int32_t drawable_w, drawable_h;
    uint8_t defer;
    uint8_t pending;
};

struct composition_t {
    // The generation starts at 1 and made_generation at 0, so the first request finds nothing made
    // yet and makes it.
    uint64_t generation = 1;
    cyc_compositor compositor;
    void* user;
    int32_t reach_left = -1, reach_right = -1;
    uint64_t made_generation;  // 0: never made
    int32_t made_width;
    cyc_present_counters counters;
};

view_t view;
composition_t comp;
uint32_t composed[CYC_VIEW_MAX_WIDTH * H];

constexpr const char* MODE_NAMES[] = {"stock", "16:9", "21:9", "32:9", "fit"};
// Indexed by mode. Stock's 0 is a placeholder and fit has no entry, so width_for_mode must settle
// both before it reads this table.
constexpr double MODE_ASPECTS[] = {0, 16.0 / 9.0, 7.0 / 3.0, 32.0 / 9.0};
constexpr double FIT_MIN = 16.0 / 15.0, FIT_MAX = 32.0 / 9.0;

double fit_aspect() {
    if (view.drawable_w <= 0 || view.drawable_h <= 0) return FIT_MIN;
    return std::clamp(double(view.drawable_w) / double(view.drawable_h), FIT_MIN, FIT_MAX);
}

int width_for_mode(int mode) {
    if (mode == CYC_VIEW_STOCK) return NATIVE_W;
    double aspect = mode == CYC_VIEW_FIT ? fit_aspect() : MODE_ASPECTS[mode];
    // Rounding half the width and then doubling keeps it even: 16:9 gives 213.33 + 0.5, floored to
    // 213, so 426 columns.
    int width = int(std::floor(aspect * H * 0.5 + 0.5)) * 2;
    return width < NATIVE_W + 1 ? NATIVE_W : std::min(width, CYC_VIEW_MAX_WIDTH);
}

void record_width() {
    uint32_t drawable = view.mode == CYC_VIEW_FIT ? uint32_t(std::max(view.drawable_w, 0)) : 0;
    cyc_ring_record_ex(CYC_EV_VIDEO, uint16_t(view.width), uint32_t(view.mode), drawable);
}

// A new width: it waits while changes are deferred, else takes effect.
void offer_width(int width) {
    if (view.defer) {
        // A later offer replaces the one waiting, and an offer of the width already in use cancels
        // it.
        view.pending = width != view.width;
        view.pending_width = width;
        return;
    }
    if (width != view.width) {
        view.width = width;
        record_width();
    }
    view.pending = 0;
}

// The console picture in its columns of the black picture.
void pillarbox(const uint32_t* native, int width, int x0) {
    for (int y = 0; y < H; y++) std::memcpy(composed + y * width + x0, native + y * NATIVE_W, NATIVE_W * 4);
}

// Black again the columns the compositor may not fill.
void clip_to_reach(int width, int x0) {
    // A reach of -1 leaves its side whole. At width 426 x0 is 85, so reaches of 40 and 40 keep
    // columns 45 to 380: left_end is 45 and right_start is 85 + 256 + 40 = 381.
    int left_end = comp.reach_left >= 0 && comp.reach_left < x0 ? x0 - comp.reach_left : 0;
    int right_start = comp.reach_right >= 0 && x0 + NATIVE_W + comp.reach_right < width
                          ? x0 + NATIVE_W + comp.reach_right
                          : width;
    for (int y = 0; y < H; y++) {
        uint32_t* row = composed + y * width;
        std::fill(row, row + left_end, BLACK);
        std::fill(row + right_start, row + width, BLACK);
    }
}

void compose(int width) {
    const uint32_t* native = cyc_frame_argb();
    // The buffer still holds the last picture, perhaps laid out with another row length, so it is
    // cleared whole.
    std::fill(composed, composed + width * H, BLACK);
    int x0 = (width - NATIVE_W) / 2;
    if (comp.compositor && comp.compositor(composed, width, H, x0, native, comp.user)) {
        comp.counters.composed++;
        if (comp.reach_left >= 0 || comp.reach_right >= 0) clip_to_reach(width, x0);
    } else {
        pillarbox(native, width, x0);
        comp.counters.pillarboxed++;
    }
}

bool made_for(int width) { return comp.made_generation == comp.generation && comp.made_width == width; }

}  // namespace

void cyc_view_set_mode(int mode) {
    if (mode < CYC_VIEW_STOCK || mode > CYC_VIEW_FIT) return;
    view.mode = mode;
    offer_width(width_for_mode(mode));
}

int cyc_view_mode() { return view.mode; }

const char* cyc_view_mode_name(int mode) {
    return mode >= CYC_VIEW_STOCK && mode <= CYC_VIEW_FIT ? MODE_NAMES[mode] : "?";
}

int cyc_view_width() { return view.width; }
int cyc_view_native_x0() { return (view.width - NATIVE_W) / 2; }

void cyc_view_set_width(int width) {
    view.mode = CYC_VIEW_STOCK;
    // Clearing bit 0 turns an odd width even, 427 into 426; the mask's ten bits have room for 864.
    offer_width(std::clamp(width, NATIVE_W, CYC_VIEW_MAX_WIDTH) & 0x3FE);
}

void cyc_view_set_drawable(int width, int height) {
    view.drawable_w = width;
    view.drawable_h = height;
    if (view.mode == CYC_VIEW_FIT) offer_width(width_for_mode(CYC_VIEW_FIT));
}

void cyc_view_defer_changes() { view.defer = 1; }

bool cyc_view_apply_deferred() {
    if (!view.pending) return false;
    view.pending = 0;
    if (view.pending_width == view.width) return false;
    view.width = view.pending_width;
    record_width();
    return true;
}

void cyc_present_set_compositor(cyc_compositor compositor, void* user) {
    comp.compositor = compositor;
    comp.user = user;
    cyc_present_bump();
}

bool cyc_present_has_compositor() { return comp.compositor != nullptr; }

void cyc_present_set_reach(int left, int right) {
    // The comparison has to come before the assignments, or a changed reach would go unnoticed and
    // the old picture would stay.
    if (left != comp.reach_left || right != comp.reach_right) cyc_present_bump();
    comp.reach_left = left;
    comp.reach_right = right;
}

void cyc_present_bump() { comp.generation++; }

const uint32_t* cyc_present_picture(int* width, int* height) {
    int w = view.width;
    *height = H;
    if (w <= NATIVE_W) {
        *width = NATIVE_W;
        // The compositor is not called at this width. Repeated requests in one generation count
        // once.
        if (!made_for(w)) comp.counters.native++;
        comp.made_generation = comp.generation;
        comp.made_width = w;
        return cyc_frame_argb();
    }
    *width = w;
    if (!made_for(w)) {
        compose(w);
        comp.made_generation = comp.generation;
        comp.made_width = w;
    }
    return composed;
}

void cyc_present_stats(cyc_present_counters* out) { *out = comp.counters; }
