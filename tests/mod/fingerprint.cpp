/*
 * Builds 16-byte tiles with a chosen hash and puts them into the picture double. set_tile_hash
 * asks tile_with_hash for the bytes, which hashes the first twelve and lets fnv_suffix search for
 * the last four. Finished tiles are kept for the life of the process, so a repeated request skips
 * the search.
 */
#include "fingerprint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "cyc/state/hash.h"
#include "picture_double.h"

namespace ombrel_test {

namespace {

constexpr uint32_t PRIME = 0x01000193u;

constexpr uint32_t inverse(uint32_t p) {
    uint32_t x = p;  // Newton's iteration doubles the correct low bits each step
    // An odd p is its own inverse modulo 8, so three bits are right at the start, then 6, 12, 24
    // and 48: the fourth step already covers all 32.
    for (int i = 0; i < 5; i++) x *= 2 - p * x;
    return x;
}

constexpr uint32_t INVERSE = inverse(PRIME);
static_assert(PRIME * INVERSE == 1);

}  // namespace

bool fnv_suffix(uint32_t state, uint32_t target, uint8_t out[4]) {
    std::vector<uint64_t> forward(65536);  // state after two bytes << 16 | the two bytes
    for (uint32_t b = 0; b < 65536; b++) {
        uint32_t s = ((state ^ (b >> 8)) * PRIME ^ (b & 0xFF)) * PRIME;
        forward[b] = uint64_t(s) << 16 | b;
    }
    // Sorted by state first, since the state sits above the two bytes.
    std::sort(forward.begin(), forward.end());
    for (uint32_t b3 = 0; b3 < 256; b3++) {
        // Undoes one hash step: the multiplication is reversed first, then the byte is XORed out.
        uint32_t s3 = target * INVERSE ^ b3;
        for (uint32_t b2 = 0; b2 < 256; b2++) {
            uint32_t s2 = s3 * INVERSE ^ b2;
            // The key has zero for the byte pair, so the search lands on the first entry with this
            // state, or on a larger state, which the next line rejects.
            auto it = std::lower_bound(forward.begin(), forward.end(), uint64_t(s2) << 16);
            if (it == forward.end() || (*it >> 16) != s2) continue;
            out[0] = uint8_t(*it >> 8);
            out[1] = uint8_t(*it);
            out[2] = uint8_t(b2);
            out[3] = uint8_t(b3);
            return true;
        }
    }
    return false;
}

tile_bytes tile_with_hash(uint32_t hash, const tile_bytes& pattern) {
    static std::map<std::pair<uint32_t, tile_bytes>, tile_bytes> made;  // the search takes milliseconds
    auto known = made.find({hash, pattern});
    if (known != made.end()) return known->second;
    tile_bytes t = pattern;
    for (int tries = 0; tries < 256; tries++) {
        if (fnv_suffix(cyc_fnv1a32(t.data(), 12), hash, t.data() + 12)) return made[{hash, pattern}] = t;
        // A new byte 11 changes the state after twelve bytes, which gives the search a fresh
        // start.
        t[11] = uint8_t(t[11] + 1);
    }
    return t;  // never reached in practice: each try meets with odds of about two in three
}

void set_tile_hash(int tile, uint32_t hash) {
    tile_bytes t = tile_with_hash(hash);
    std::memcpy(picture.chr.data() + 16 * tile, t.data(), 16);
}

void set_tile_hashes(int first, const uint32_t* hashes, int count) {
    for (int i = 0; i < count; i++) set_tile_hash(first + i, hashes[i]);
}

}  // namespace ombrel_test
