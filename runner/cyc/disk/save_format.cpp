/*
 * Encodes and decodes the disk save file in memory and derives the identity that ties a save to
 * its image. The identity is computed from a parsed image layout; building writes it into the
 * header, and checking reads it back and compares it with the one the caller supplies. Both
 * directions enforce the same length bounds and strictly rising side order. The whole-file CRC is
 * tested before the version and record count are read, and each record carries a CRC of its own.
 */
#include "save_format.h"

#include <cstring>
#include <new>

#include "../state/hash.h"

namespace {

constexpr uint8_t MAGIC[8] = {'Z', 'D', 'F', 'D', 'S', 'A', 'V', 0x1A};
constexpr uint32_t VERSION = 1;
constexpr uint64_t FNV_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

const char* const CORRUPT = "corrupt or truncated";

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// Appends the low bytes of value, lowest first: 0x1234 in 2 bytes becomes 0x34, 0x12.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(value >> (8 * i)));
}

// Takes the running hash, so an area can be hashed in pieces by feeding each result into the next
// call.
uint64_t fnv1a64(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

// The values follow the struct's member order, not the file's, so offset 24 is read before 16.
cyc_disk_identity header_identity(const uint8_t* d) {
    return {get32(d + 12), get32(d + 24), get64(d + 16), get16(d + 28), get16(d + 30)};
}

// The records from offset 40 on; null when they and the trailing CRC fill
// the file exactly.
const char* check_records(const uint8_t* d, size_t size, uint32_t count, uint32_t side_count,
                          std::vector<cyc_disk_save_record>* records) {
    // The caller has already required CYC_DISK_SAVE_MIN bytes, so end is at least 40 and end - at
    // cannot wrap below.
    const size_t end = size - 4;  // the trailing CRC
    size_t at = CYC_DISK_SAVE_HEADER;
    // Signed and wider than a side index, so that side 0 passes the first comparison.
    int64_t previous = -1;
    for (uint32_t i = 0; i < count; i++) {
        if (end - at < CYC_DISK_SAVE_RECORD_HEAD) return CORRUPT;
        uint32_t side = get32(d + at), length = get32(d + at + 4), crc = get32(d + at + 8);
        at += CYC_DISK_SAVE_RECORD_HEAD;
        // Rising strictly also rules out two records for one side.
        if (side >= CYC_DISK_SAVE_SIDES || side >= side_count || int64_t(side) <= previous) return CORRUPT;
        // The length is compared with what remains instead of being added to the offset first, so
        // a huge value cannot overflow.
        if (length == 0 || length > CYC_DISK_SAVE_TRACK_LIMIT || end - at < length) return CORRUPT;
        if (cyc_crc32(d + at, length) != crc) return CORRUPT;
        // The record points into d, so the file's bytes must outlive the list.
        records->push_back({side, d + at, length});
        previous = side;
        at += length;
    }
    return at == end ? nullptr : CORRUPT;
}

}  // namespace

cyc_disk_identity cyc_disk_identity_of(const cyc_fds_image_layout& layout) {
    cyc_disk_identity id{};
    id.side_count = uint16_t(layout.side_count);
    id.side_size = uint16_t(layout.side_size);
    uint64_t data_size = uint64_t(layout.side_count) * layout.side_size;
    id.data_size = uint32_t(data_size);
    // An image shorter than its header leaves nothing present, and the whole area then counts as
    // zeros.
    uint64_t start = layout.header_length < layout.size ? layout.header_length : layout.size;
    uint64_t present = layout.size - start < data_size ? layout.size - start : data_size;
    const uint8_t* area = layout.data + start;
    uint32_t crc = cyc_crc32(area, size_t(present));
    uint64_t fnv = fnv1a64(FNV_BASIS, area, size_t(present));
    static const uint8_t zeros[4096] = {};
    // Both sums continue over the missing tail as if it were stored. With 131000 bytes expected
    // and 100000 present, the remaining 31000 go through as seven blocks of 4096 and one of 2328.
    for (uint64_t left = data_size - present; left > 0;) {
        size_t n = left < sizeof zeros ? size_t(left) : sizeof zeros;
        crc = cyc_crc32(zeros, n, crc);
        fnv = fnv1a64(fnv, zeros, n);
        left -= n;
    }
    id.crc32 = crc;
    id.fnv1a64 = fnv;
    return id;
}

bool cyc_disk_save_same_image(const cyc_disk_identity& a, const cyc_disk_identity& b) {
    return a.crc32 == b.crc32 && a.fnv1a64 == b.fnv1a64 && a.data_size == b.data_size &&
           a.side_count == b.side_count && a.side_size == b.side_size;
}

uint64_t cyc_disk_save_size_limit(uint32_t side_count) {
    // At most one record per side and 255 in all; one side gives 44 + 12 + 1048576 = 1048632
    // bytes.
    uint64_t records = side_count < CYC_DISK_SAVE_RECORDS ? side_count : CYC_DISK_SAVE_RECORDS;
    return CYC_DISK_SAVE_MIN + records * (CYC_DISK_SAVE_RECORD_HEAD + CYC_DISK_SAVE_TRACK_LIMIT);
}

const char* cyc_disk_save_check(const uint8_t* d, size_t size, const cyc_disk_identity& image,
                                std::vector<cyc_disk_save_record>* records) {
    records->clear();
    if (!d || size < CYC_DISK_SAVE_MIN || std::memcmp(d, MAGIC, sizeof MAGIC) != 0) return CORRUPT;
    if (cyc_crc32(d, size - 4) != get32(d + size - 4)) return CORRUPT;
    uint32_t version = get32(d + 8);
    // Tested before the rest of the header, since a newer layout may give those fields another
    // meaning. Version 0 falls through to the corrupt case below.
    if (version > VERSION) return "written by a newer version";
    uint32_t count = d[35];
    if (version != VERSION || get32(d + 36) != 0 || count > image.side_count) return CORRUPT;
    const char* bad = check_records(d, size, count, image.side_count, records);
    // Compared only once the records hold up, so damage is reported ahead of a mismatch.
    if (!bad && !cyc_disk_save_same_image(header_identity(d), image)) bad = "made for a different disk image";
    // Records accepted before the failure are dropped, so a refused file yields an empty list.
    if (bad) records->clear();
    return bad;
}

bool cyc_disk_save_build(const cyc_disk_identity& image, const cyc_fds_options& options,
                         const std::vector<cyc_disk_save_record>& records, std::vector<uint8_t>* out) {
    out->clear();
    if (records.size() > CYC_DISK_SAVE_RECORDS) return false;
    uint64_t size = CYC_DISK_SAVE_MIN;
    int64_t previous = -1;
    // The bounds are checked and the exact size summed before a byte is written.
    for (const cyc_disk_save_record& r : records) {
        if (r.side >= CYC_DISK_SAVE_SIDES || int64_t(r.side) <= previous || r.length == 0 ||
            r.length > CYC_DISK_SAVE_TRACK_LIMIT)
            return false;
        previous = r.side;
        size += CYC_DISK_SAVE_RECORD_HEAD + r.length;
    }
    try {
        out->reserve(size_t(size));
        out->insert(out->end(), MAGIC, MAGIC + sizeof MAGIC);
        put(*out, VERSION, 4);
        put(*out, image.crc32, 4);
        put(*out, image.fnv1a64, 8);
        put(*out, image.data_size, 4);
        put(*out, image.side_count, 2);
        put(*out, image.side_size, 2);
        out->push_back(options.profile != 0);
        out->push_back(options.crc == 1);
        out->push_back(options.write_at == 1 ? 2 : 0);
        out->push_back(uint8_t(records.size()));
        put(*out, 0, 4);
        for (const cyc_disk_save_record& r : records) {
            put(*out, r.side, 4);
            put(*out, r.length, 4);
            put(*out, cyc_crc32(r.track, r.length), 4);
            out->insert(out->end(), r.track, r.track + r.length);
        }
        // The sum is taken before put appends to the vector, so it covers everything except its
        // own four bytes.
        put(*out, cyc_crc32(out->data(), out->size()), 4);
    } catch (const std::bad_alloc&) {
        out->clear();
        out->shrink_to_fit();
        return false;
    }
    return true;
}
