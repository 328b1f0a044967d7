// Pattern bytes made to hash to a wanted fingerprint. FNV-1a-32 can be run
// backwards (its prime is odd, so invertible modulo 2^32): the last four
// bytes of a block are found by meeting in the middle, two bytes from each
// end, with an earlier byte changed until the two halves meet.
#pragma once
#include <array>
#include <cstdint>

namespace ombrel_test {

using tile_bytes = std::array<uint8_t, 16>;

// The tile whose first twelve bytes are `pattern`'s (byte 11 may change)
// and whose FNV-1a-32 is `hash`.
tile_bytes tile_with_hash(uint32_t hash, const tile_bytes& pattern = {});
// Four bytes that take FNV-1a-32 from `state` to `target`; false when no
// two-and-two split meets (about one state in three).
bool fnv_suffix(uint32_t state, uint32_t target, uint8_t out[4]);

// Into the double's pattern memory: tile t (0-511) given the fingerprint.
void set_tile_hash(int tile, uint32_t hash);
void set_tile_hashes(int first, const uint32_t* hashes, int count);

}  // namespace ombrel_test
