/*
 * Boots a program image on the emulated machine, collects the 16-bit samples it makes and measures
 * the steps in them. record_audio drives the global machine and audio state, emptying the sample
 * ring before the boot and again after the run. The measuring functions touch only the vector they
 * are given and compare samples that lie `span` apart. The indices from rising_edges are the input
 * of edge_rate_hz.
 */
#include "support/audio_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cyc/apu/audio.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "support/machine_fixture.h"

namespace cyc_test {

namespace {

constexpr int rate = 48000;

std::vector<int16_t> drain() {
    std::vector<int16_t> out;
    int16_t buf[4096];
    while (int n = cyc_audio_ring_read(buf, 4096)) out.insert(out.end(), buf, buf + n);
    return out;
}

}  // namespace

std::vector<int16_t> record_audio(const std::vector<uint8_t>& image, int console, double seconds,
                                  double settle) {
    cyc_audio_out = {};
    // Discards samples left in the ring by earlier activity, so that they can't appear at the
    // start of this recording.
    drain();
    EXPECT_TRUE(boot_bytes(image));
    cyc_audio_set_console(console);
    cyc_audio_configure(true, rate);
    // The end is counted from the current cycle count, which need not be zero after the boot. The
    // last step may run past it.
    uint64_t end = cyc_hw.cycles + uint64_t(seconds * CYC_CPU_HZ);
    while (cyc_hw.cycles < end) cyc_cpu_interp_step();
    std::vector<int16_t> s = drain();
    cyc_audio_out = {};
    // A settle of 0.1 drops 4800 samples. The min keeps the erase in range when fewer were
    // recorded, and the result is then empty.
    s.erase(s.begin(), s.begin() + std::min(s.size(), size_t(settle * rate)));
    return s;
}

std::vector<size_t> rising_edges(const std::vector<int16_t>& s, int threshold, size_t span, size_t gap) {
    std::vector<size_t> edges;
    for (size_t k = span; k < s.size(); k++) {
        // The gap test is strict: with a gap of 100, an edge at 500 allows the next at 601 at the
        // earliest.
        if (s[k] - s[k - span] > threshold && (edges.empty() || k - edges.back() > gap)) edges.push_back(k);
    }
    return edges;
}

double edge_rate_hz(const std::vector<size_t>& edges) {
    if (edges.size() < 2) return 0.0;
    // N edges enclose N - 1 periods: edges at 0, 100 and 200 give 48000 * 2 / 200 = 480 Hz.
    return rate * double(edges.size() - 1) / double(edges.back() - edges.front());
}

int largest_rise(const std::vector<int16_t>& s, size_t span) {
    int rise = 0;
    // Starting k at `span` keeps k - span from wrapping below zero. A signal that never rises, or
    // one no longer than `span`, gives 0.
    for (size_t k = span; k < s.size(); k++) rise = std::max(rise, s[k] - s[k - span]);
    return rise;
}

int largest_fall(const std::vector<int16_t>& s, size_t span) {
    int fall = 0;
    for (size_t k = span; k < s.size(); k++) fall = std::max(fall, s[k - span] - s[k]);
    return fall;
}

}  // namespace cyc_test
