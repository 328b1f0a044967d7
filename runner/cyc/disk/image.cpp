#include "image.h"

#include <cstring>

void cyc_fds_options_init(cyc_fds_options* options) { std::memset(options, 0, sizeof *options); }

namespace {

constexpr size_t SIGNATURE_SIZE = 15;

bool has_signature(const uint8_t* d, size_t size) {
    return size >= SIGNATURE_SIZE && d[0] == 0x01 && std::memcmp(d + 1, "*NINTENDO-HVC*", 14) == 0;
}

// A CRC-bearing image keeps block 1's CRC after its 56 bytes, so block 2's
// code sits at 58.
bool carries_crc(const uint8_t* d, size_t size) {
    if (size < 59 || d[58] != 2) return false;
    uint16_t crc = 0x8408;
    for (int i = 0; i < 56; i++) crc = cyc_fds_crc16_byte(crc, d[i]);
    return crc == (d[56] | d[57] << 8);
}

// Without the fwNES header: raw 65500-byte sides, or 65536-byte sides whose
// blocks carry their CRC. False when the data is no disk layout.
bool probe_headerless(const uint8_t* d, size_t size, uint32_t kind_hint, bool* crc_bearing) {
    if (!has_signature(d, size)) {
        *crc_bearing = true;
        return kind_hint == 3 && size > 0;
    }
    *crc_bearing = kind_hint == 3 || carries_crc(d, size);
    return true;
}

}  // namespace

bool cyc_fds_image_parse(const uint8_t* d, size_t size, uint32_t kind_hint, cyc_fds_image_layout* out) {
    *out = {};
    out->data = d;
    out->size = size;
    out->status = 1;
    if (!d) return false;
    uint64_t expected;
    if (size >= 16 && kind_hint != 3 && std::memcmp(d, "FDS\x1A", 4) == 0) {
        out->kind = 1;
        out->header_length = 16;
        out->side_size = CYC_FDS_RAW_SIDE;
        out->side_count = d[4];
        expected = 16 + uint64_t(out->side_count) * out->side_size;
    } else {
        bool crc_bearing;
        if (!probe_headerless(d, size, kind_hint, &crc_bearing)) return false;
        out->kind = crc_bearing ? 3 : 2;
        out->side_size = crc_bearing ? CYC_FDS_QD_SIDE : CYC_FDS_RAW_SIDE;
        out->side_count = uint32_t(size / out->side_size);
        expected = uint64_t(out->side_count) * out->side_size;
    }
    out->size_mismatch = size < expected ? 1 : size > expected ? 2 : 0;
    out->status = out->side_count == 0 ? 2 : 0;
    return out->side_count > 0;
}

namespace {

// The side as the builder reads it: bytes outside the image read as 0, and
// under the strict profiles so do bytes outside the side.
struct side_reader {
    const cyc_fds_image_layout& layout;
    uint64_t base;  // the side's first byte in the image
    bool strict;

    bool in_image(int64_t r) const { return int64_t(base) + r >= 0 && uint64_t(int64_t(base) + r) < layout.size; }
    uint8_t at(int64_t r) const {
        if (!in_image(r) || (strict && (r < 0 || r >= int64_t(layout.side_size)))) return 0;
        return layout.data[base + uint64_t(r)];
    }
};

// The track as it is written: nothing lands at or beyond the capacity, but
// the length counts on.
struct track_writer {
    uint8_t* out;
    uint64_t capacity;
    uint64_t w = 0;

    void put(uint8_t b) {
        if (w < capacity) out[w] = b;
        w++;
    }
    void zeros(uint64_t n) {
        uint64_t end = w + n;
        if (w < capacity) std::memset(out + w, 0, (end < capacity ? end : capacity) - w);
        w = end;
    }
};

// A block's length from its code, with the stored CRC bytes of kind 3;
// 0 for a code that starts no block. A file's data (code 4) is one longer
// than the size field of the file header that precedes it.
uint32_t block_length(const side_reader& side, int64_t r, uint8_t code) {
    constexpr uint32_t fixed[] = {0, 56, 2, 16};
    bool crc_bearing = side.layout.kind == 3;
    uint32_t n;
    if (code >= 1 && code <= 3) {
        n = fixed[code];
    } else if (code == 4) {
        int64_t field = r - (crc_bearing ? 5 : 3);
        n = uint32_t(side.at(field) | side.at(field + 1) << 8) + 1;
    } else {
        return 0;
    }
    return crc_bearing ? n + 2 : n;
}

// Strict profiles end the walk with one more mark and the rest of the side
// as it stands.
void tail_copy(const side_reader& side, int64_t r, track_writer& t) {
    t.put(CYC_FDS_MARK);
    for (; r < int64_t(side.layout.side_size); r++) t.put(side.at(r));
}

}  // namespace

uint64_t cyc_fds_build_side_track(const cyc_fds_image_layout& layout, uint32_t s, bool strict, bool mesen_crc,
                                  uint8_t* out, uint64_t capacity) {
    if (s >= layout.side_count) return 0;
    const side_reader side{layout, layout.header_length + uint64_t(s) * layout.side_size, strict};
    const int64_t side_size = layout.side_size;
    track_writer t{out, out ? capacity : 0};
    t.zeros(CYC_FDS_LEAD_IN);
    for (int64_t r = 0; r < side_size;) {
        uint32_t n = side.in_image(r) ? block_length(side, r, side.at(r)) : 0;
        if (n == 0) {
            if (strict) tail_copy(side, r, t);
            break;
        }
        bool fits = strict ? r + n < side_size : side.in_image(r + n - 1);
        if (!fits) break;
        t.put(CYC_FDS_MARK);
        uint16_t crc = 0x8408;
        for (uint32_t i = 0; i < n; i++) {
            uint8_t b = side.at(r + i);
            crc = cyc_fds_crc16_byte(crc, b);
            t.put(b);
        }
        if (layout.kind != 3) {
            t.put(mesen_crc ? 0x4D : uint8_t(crc));
            t.put(mesen_crc ? 0x62 : uint8_t(crc >> 8));
        }
        t.zeros(CYC_FDS_GAP);
        r += n;
    }
    if (t.w < uint64_t(side_size)) t.zeros(uint64_t(side_size) - t.w);
    return t.w;
}

bool cyc_fds_side_header(const uint8_t* track, uint32_t length, uint8_t out[56]) {
    uint32_t j = 0;
    while (j < length && track[j] == 0) j++;
    if (j >= length || track[j] != CYC_FDS_MARK || uint64_t(j) + 57 > length || track[j + 1] != 0x01) return false;
    std::memcpy(out, track + j + 1, 56);
    return true;
}
