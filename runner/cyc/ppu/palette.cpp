/*
 * Computes each entry of cyc_palette independently: colour sums twelve signal samples into y, u
 * and v, and to_byte clamps the decoded channels. The table is all zero until cyc_palette_build
 * has run.
 */
#include "palette.h"

#include <cmath>

uint32_t cyc_palette[512];

namespace {

constexpr double signal_low[4] = {0.35, 0.518, 0.962, 1.55};
constexpr double signal_high[4] = {1.094, 1.506, 1.962, 1.962};
constexpr double black = 0.518;
constexpr double black_to_white = 1.444;  // white is 1.962
constexpr double emphasis_attenuation = 0.746;

// Each emphasis bit darkens the half of the colour cycle its phase covers.
bool emphasised(unsigned index, int phase) {
    return ((index & 0x040) && phase < 6) || ((index & 0x080) && (phase + 4) % 12 < 6) ||
           ((index & 0x100) && (phase + 8) % 12 < 6);
}

uint32_t to_byte(double c) {
    if (c <= 0) return 0;
    if (c >= 1) return 255;
    return uint32_t(c * 255 + 0.5);
}

uint32_t colour(unsigned index) {
    unsigned hue = index & 0x0F;
    // Hues 14 and 15 take level 1, whose low voltage equals black, so without emphasis they give
    // 0xFF000000.
    unsigned level = hue >= 14 ? 1 : (index >> 4) & 3;
    double lo = signal_low[level], hi = signal_high[level];
    // Hue 0 stays high and hues 13 to 15 stay low, a flat wave with no chroma; hues 1 to 12
    // alternate.
    double in_phase = hue <= 12 ? hi : lo;
    double out_of_phase = hue == 0 ? hi : lo;
    double y = 0, u = 0, v = 0;
    for (int j = 0; j < 12; j++) {
        double s = (hue + j) % 12 < 6 ? in_phase : out_of_phase;
        // Scaled before black is subtracted, so 0.518 becomes 0.386 and m about -0.09; to_byte
        // clamps negative channels.
        if (emphasised(index, j)) s *= emphasis_attenuation;
        double m = (s - black) / black_to_white;
        double angle = ((j - 0.5) * M_PI) / 6;
        y += m;
        u += m * std::cos(angle);
        v -= m * std::sin(angle);
    }
    y /= 12;
    // Averaging against a carrier halves the amplitude, hence 2/12.
    u *= 1.0 / 6;
    v *= 1.0 / 6;
    uint32_t r = to_byte(y + 1.14 * v);
    uint32_t g = to_byte(y - 0.395 * u - 0.581 * v);
    uint32_t b = to_byte(y + 2.032 * u);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

void cyc_palette_build() {
    for (unsigned i = 0; i < 512; i++) cyc_palette[i] = colour(i);
}
