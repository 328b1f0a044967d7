/*
 * Runs the CPU in short chunks, files the audio each chunk produced under the marker value read at
 * its start, and measures the resulting sample lists. The recorder works on the global machine,
 * which must be booted first, and turns audio off when it ends. The measures are pure functions of
 * their samples; the pitch measure removes the mean, finds a rough period, then sharpens it over
 * many periods.
 */
#include "support/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cyc/apu/audio.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"

namespace cyc_test {

std::map<int, samples> record_by_marker(uint16_t marker_address, uint64_t max_cycles) {
    std::map<int, samples> parts;
    cyc_audio_set_console(0);
    cyc_audio_configure(true, 48000);
    int16_t buffer[4096];
    // Samples left from before this recording would otherwise land in the first part.
    while (cyc_audio_ring_read(buffer, 4096) > 0) {
    }
    const uint64_t end = cyc_hw.cycles + max_cycles;
    while (cyc_hw.cycles < end) {
        // The mask folds mirrored addresses onto the 2 KB of RAM.
        const int marker = cyc_hw.ram[marker_address & 0x7FF];
        const uint64_t chunk_end = cyc_hw.cycles + 1000;
        while (cyc_hw.cycles < chunk_end) cyc_cpu_interp_step();
        samples& part = parts[marker];
        while (int n = cyc_audio_ring_read(buffer, 4096)) part.insert(part.end(), buffer, buffer + n);
        // Tested after the chunk is stored, so the $FF part gets an entry too.
        if (marker == 0xFF) break;
    }
    cyc_audio_configure(false, 48000);
    return parts;
}

samples middle(const samples& s, double from, double to) {
    // Fractions must satisfy 0 <= from <= to <= 1; 0.25 and 0.75 of 1000 samples give samples 250
    // to 749.
    const auto first = s.begin() + std::ptrdiff_t(s.size() * from);
    const auto last = s.begin() + std::ptrdiff_t(s.size() * to);
    return samples(first, last);
}

namespace {

struct correlation {
    std::vector<double> x;
    size_t window;
    double at(size_t lag) const {
        double sum = 0;
        // The number of terms is the same for each lag, so the sums compare directly; x must hold
        // at least window + lag values.
        for (size_t i = 0; i < window; i++) sum += x[i] * x[i + lag];
        return sum;
    }
};

// The lag of the largest value in [low, high], with the vertex of the
// parabola through it and its neighbours.
double refined_peak(const correlation& r, size_t low, size_t high) {
    size_t best = low;
    double best_value = r.at(low);
    for (size_t lag = low + 1; lag <= high; lag++) {
        const double v = r.at(lag);
        if (v > best_value) best = lag, best_value = v;
    }
    const double before = r.at(best - 1), after = r.at(best + 1);
    const double curve = before - 2 * best_value + after;
    // With neighbours 8 and 9 around a peak of 10, curve is -3 and the vertex lies 1/6 of a lag to
    // the right. A flat or rising curve has no maximum to refine.
    return curve < 0 ? best + 0.5 * (before - after) / curve : double(best);
}

}  // namespace

// The first lag whose correlation reaches 90% of the zero-lag value is a
// rough period; the peak near the largest whole number of periods that fits
// in half the samples makes it exact to a small fraction of a sample.
double fundamental_hz(const samples& s, double rate) {
    const size_t min_lag = size_t(rate / 1000), max_lag = s.size() / 2;
    // At 48000 Hz the longest period tried is 960 samples, so fewer than 1924 samples return 0.
    if (max_lag < size_t(rate / 50) + 2) return 0;
    double mean = 0;
    for (int16_t v : s) mean += v;
    mean /= double(s.size());
    // This window keeps x[i + lag] inside the samples even at max_lag, which refined_peak can read
    // as a neighbour.
    correlation r{{}, s.size() - max_lag - 1};
    for (int16_t v : s) r.x.push_back(v - mean);
    const double zero = r.at(0);
    // Silence or a constant level has no energy once the mean is gone.
    if (zero <= 0) return 0;
    size_t rough = 0;
    for (size_t lag = min_lag; lag <= size_t(rate / 50) && !rough; lag++)
        if (r.at(lag) >= 0.9 * zero) rough = lag;
    if (!rough) return 0;
    while (rough + 1 < max_lag && r.at(rough + 1) > r.at(rough)) rough++;
    // Take 4800 samples with a period of 100: max_lag is 2400, periods is 2398 / 101 = 23 and the
    // search centres on 2300. An error in that lag is divided by 23 in the result. The spread
    // allows for rough being half a sample off per period.
    const size_t periods = (max_lag - 2) / (rough + 1);
    const size_t centre = periods * rough, spread = periods / 2 + 2;
    const double lag = refined_peak(r, centre - spread, std::min(centre + spread, max_lag - 1));
    return rate * double(periods) / lag;
}

int largest_step(const samples& s) {
    int largest = 0;
    // An edge recorded as 0, 500, 1000 measures 1000, where adjacent samples would show only 500.
    for (size_t k = 2; k < s.size(); k++) largest = std::max(largest, std::abs(s[k] - s[k - 2]));
    return largest;
}

int peak(const samples& s) {
    int largest = 0;
    // Widening to int lets -32768 count as 32768.
    for (int16_t v : s) largest = std::max(largest, std::abs(int(v)));
    return largest;
}

double rms(const samples& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

}  // namespace cyc_test
