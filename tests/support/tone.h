// Measuring the tones a test program plays: the program marks which part is
// playing in a RAM byte, the recording keeps the audio samples of each part
// apart, and the measures read pitch and level from them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace cyc_test {

using samples = std::vector<int16_t>;

// Runs the booted machine with audio on at 48000 Hz, through the board's
// default output chain, until the RAM byte at marker_address holds $FF or
// max_cycles have run, and returns the samples made while each marker value
// stood (to within 1000 CPU cycles).
std::map<int, samples> record_by_marker(uint16_t marker_address, uint64_t max_cycles);

// The part of s from fraction `from` to fraction `to` of its length.
samples middle(const samples& s, double from, double to);

// The fundamental frequency of a steady periodic tone, from its
// autocorrelation: 0 when no period between 1 and 20 ms stands out.
double fundamental_hz(const samples& s, double rate = 48000);

// The largest change across two samples (an edge, spread over the two
// samples that average it), the largest magnitude, and the RMS level.
int largest_step(const samples& s);
int peak(const samples& s);
double rms(const samples& s);

}  // namespace cyc_test
