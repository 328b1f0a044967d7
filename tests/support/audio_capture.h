// Recording what the audio output makes of a program, and the few
// measurements the sound tests take from the samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cyc_test {

// Boots the image, runs it for `seconds` with the output on at 48000 Hz
// through the console's chain (1 nes, 2 famicom) and returns the samples
// after the first `settle` seconds. Leaves the output off.
std::vector<int16_t> record_audio(const std::vector<uint8_t>& image, int console, double seconds,
                                  double settle);

// Sample indices where the signal rises by more than `threshold` over
// `span` samples, at least `gap` samples after the previous one.
std::vector<size_t> rising_edges(const std::vector<int16_t>& s, int threshold, size_t span, size_t gap);
// The frequency in Hz of evenly spaced edges at 48000 samples a second.
double edge_rate_hz(const std::vector<size_t>& edges);
// The largest rise and the largest fall over `span` samples.
int largest_rise(const std::vector<int16_t>& s, size_t span);
int largest_fall(const std::vector<int16_t>& s, size_t span);

}  // namespace cyc_test
