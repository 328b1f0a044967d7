// The hash step every machine component folds its state with.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint64_t cyc_hash_mix(uint64_t a, uint64_t b) {
    return a ^ ((a << 6) + (a >> 2) + b + 0x9E3779B97F4A7C15ull);
}

// h = h * 131 + byte over the bytes, four at a time with the powers of 131.
inline uint64_t cyc_hash_bytes(uint64_t h, const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        h = h * 294499921ull + p[i] * 2248091ull + p[i + 1] * 17161ull + p[i + 2] * 131ull + p[i + 3];
    for (; i < n; i++) h = h * 131 + p[i];
    return h;
}

// FNV-1a-32, for the PRG ROM and metadata identities.
inline uint32_t cyc_fnv1a32(const uint8_t* p, size_t n, uint32_t h = 0x811C9DC5u) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

uint32_t cyc_crc32(const uint8_t* p, size_t n, uint32_t crc = 0);
