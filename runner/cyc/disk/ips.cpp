/*
 * Compares an image rebuilt from the disk's working tracks with the loaded one to write a patch,
 * or patches the loaded image and builds tracks from the result. Export runs rebuild_image, which
 * fills each side through cyc_disk_ips_side_image, then cyc_disk_ips_encode, then an atomic write.
 * Import runs cyc_disk_ips_apply, then replace_sides, which hands the changed tracks to the drive.
 * Both directions only read the loaded bytes in cyc_disk_image_ref, and cyc_disk_ips_usable tells
 * beforehand whether the image suits them.
 */
#include "ips.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "../io/atomic.h"
#include "../io/read.h"
#include "sides.h"

namespace {

constexpr size_t RECORD_LIMIT = 65535;
// A plain record ends before a run this long, which starts a run record.
constexpr size_t RUN_SPLIT = 14;
// A run record takes 8 bytes and a plain one 5 plus its data, so a run of 4 costs 8 against 9,
// while a run of 3 would gain nothing.
constexpr size_t RUN_MIN = 4;

uint32_t get_be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
    return v;
}

void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(uint8_t(value >> (8 * i)));
}

struct ips_record {
    size_t offset;
    size_t length;  // bytes, or the run's count
    bool run;
};

// The record that starts at a changed byte: plain until the whole record is
// one run of RUN_MIN bytes or more; a run of RUN_SPLIT after other changed
// bytes is left for the next record.
ips_record next_record(const uint8_t* before, const uint8_t* after, size_t n, size_t p) {
    // The caller passes a p where the bytes differ, so the length comes back as at least 1; the
    // encoder's loop needs that to move on.
    ips_record r{p, 0, false};
    size_t repeat = 0;
    uint8_t previous = after[p];
    while (p < n && r.length < RECORD_LIMIT && after[p] != before[p]) {
        uint8_t b = after[p];
        if (b == previous) {
            repeat++;
        } else {
            if (r.run) break;
            repeat = 1;
        }
        previous = b;
        r.length++;
        p++;
        // Changed bytes 1, 2 and then fourteen 9s reach length 16 with repeat 14; the length drops
        // to 2 and the next call starts at the first 9, which becomes a run. Splitting pays from
        // 14 on, as a run record (8 bytes) and a new plain head (5) come to 13.
        if (repeat == RUN_SPLIT && r.length > repeat) {
            r.length -= repeat;
            break;
        }
        // repeat equals the length only while all bytes so far are the same: 7 7 7 7 turns into a
        // run at the fourth byte, while 7 7 7 8 stays plain.
        if (repeat == r.length && repeat >= RUN_MIN) r.run = true;
    }
    return r;
}

struct ips_reader {
    const uint8_t* d;
    size_t size;
    size_t at = 5;

    size_t left() const { return size - at; }
};

// Walks the records up to "EOF": every record whole and followed by at
// least three bytes. Gives the records and the patched size.
bool walk_records(ips_reader& in, size_t image_size, std::vector<ips_record>* records, size_t* patched_size) {
    size_t m = image_size;
    for (;;) {
        if (in.left() < 3) return false;
        if (std::memcmp(in.d + in.at, "EOF", 3) == 0) {
            in.at += 3;
            break;
        }
        if (in.left() < 5) return false;
        ips_record r{get_be(in.d + in.at, 3), get_be(in.d + in.at + 3, 2), false};
        in.at += 5;
        // Size 0 marks a run: a 2-byte count and the byte to repeat follow. A count of 0 is let
        // through; it writes nothing but still lifts the patched size to its offset.
        if (r.length == 0) {
            if (in.left() < 3) return false;
            r.length = get_be(in.d + in.at, 2);
            r.run = true;
            in.at += 3;
        } else {
            if (in.left() < r.length) return false;
            in.at += r.length;
        }
        records->push_back(r);
        // Records may reach past the image, but 3-byte offsets and 2-byte lengths keep a record's
        // end at or below 16777215 + 65535, which bounds the growth.
        m = std::max(m, r.offset + r.length);
        if (in.left() < 3) return false;
    }
    *patched_size = m;
    return true;
}

// The image file as the working tracks hold it.
bool rebuild_image(const cyc_disk_image_ref& image, std::vector<uint8_t>* out, bool* cut) {
    const cyc_fds_image_layout& l = image.layout;
    out->assign(l.header_length + uint64_t(l.side_count) * CYC_FDS_RAW_SIDE, 0);
    if (l.kind == 1) {
        std::memcpy(out->data(), "FDS\x1A", 4);
        (*out)[4] = uint8_t(l.side_count);
    }
    *cut = false;
    for (uint32_t s = 0; s < l.side_count; s++) {
        uint32_t length = 0;
        const uint8_t* track = cyc_fds_side_data(s, &length);
        if (!track) return false;
        *cut |= cyc_disk_ips_side_image(track, length, out->data() + l.header_length + uint64_t(s) * CYC_FDS_RAW_SIDE);
    }
    return true;
}

// Each side's track rebuilt from the patched image, put in where it differs
// from the working track.
bool replace_sides(const cyc_disk_image_ref& image, const std::vector<uint8_t>& patched, uint32_t* taken) {
    cyc_fds_image_layout layout;
    if (!cyc_fds_image_parse(patched.data(), patched.size(), image.options.qd ? 3 : 0, &layout) ||
        layout.side_count != image.layout.side_count)
        return false;
    bool strict = image.options.profile != 0, mesen_crc = image.options.crc == 1;
    std::vector<uint8_t> track;
    for (uint32_t s = 0; s < layout.side_count; s++) {
        uint64_t length = cyc_fds_build_side_track(layout, s, strict, mesen_crc, nullptr, 0);
        if (length == 0 || length > UINT32_MAX) return false;
        track.assign(length, 0);
        if (cyc_fds_build_side_track(layout, s, strict, mesen_crc, track.data(), length) != length) return false;
        uint32_t working_length = 0;
        const uint8_t* working = cyc_fds_side_data(s, &working_length);
        // Every side is compared, not only those the patch touched: one that a disk save changed
        // earlier also goes to the patched image's contents. Equal tracks are left alone and not
        // counted.
        if (working && working_length == length && std::memcmp(working, track.data(), length) == 0) continue;
        if (!cyc_fds_replace_side(s, track.data(), uint32_t(length))) return false;
        (*taken)++;
    }
    return true;
}

}  // namespace

// Walks the track from mark to mark: memchr skips the gap, the byte after the mark is the block's
// code, the code gives its length, and the bytes are copied behind the previous block. A code
// other than 1 to 4 counts as one byte long.
bool cyc_disk_ips_side_image(const uint8_t* track, uint32_t w, uint8_t* side) {
    std::memset(side, 0, CYC_FDS_RAW_SIDE);
    bool cut = false;
    uint64_t pos = 0, out = 0;
    uint32_t file_size = 0;
    while (pos < w) {
        const uint8_t* mark = static_cast<const uint8_t*>(std::memchr(track + pos, CYC_FDS_MARK, size_t(w - pos)));
        if (!mark) break;
        pos = uint64_t(mark - track) + 1;
        if (pos >= w) break;
        uint8_t code = track[pos];
        uint64_t e = 1;
        if (code == 1) e = 56;
        if (code == 2) e = 2;
        if (code == 3) {
            e = 16;
            // Bytes 13 and 14 of block 3 give the data size of the block 4 that follows, low byte
            // first: 0x00 and 0x80 make 32768, and block 4 then takes 32769 bytes with its code.
            if (pos + 14 < w) file_size = uint32_t(track[pos + 13] | track[pos + 14] << 8);
        }
        if (code == 4) e = uint64_t(file_size) + 1;
        if (pos + e > w) break;
        for (uint64_t i = 0; i < e; i++) {
            if (out + i < CYC_FDS_RAW_SIDE)
                side[out + i] = track[pos + i];
            else
                cut = true;
        }
        out += e;
        // Steps over the block and its two CRC bytes before looking for the next mark, since
        // either may hold a byte equal to the mark.
        pos += e + 2;
    }
    return cut;
}

bool cyc_disk_ips_encode(const uint8_t* before, const uint8_t* after, size_t n, std::vector<uint8_t>* out,
                         std::string* reason) {
    out->clear();
    std::vector<ips_record> records;
    for (size_t p = 0; p < n;) {
        if (before[p] == after[p]) {
            p++;
            continue;
        }
        ips_record r = next_record(before, after, n, p);
        if (r.offset >= CYC_IPS_OFFSET_LIMIT) {
            *reason = "a change lies beyond the 16 MiB that IPS offsets reach";
            return false;
        }
        // Only a record's start matters: one that starts at 0x454F45 and runs across this offset
        // passes, because a reader steps over the data by its length.
        if (r.offset == CYC_IPS_EOF_OFFSET) {
            *reason = "a change at offset 0x454F46 would read as the end marker \"EOF\"";
            return false;
        }
        records.push_back(r);
        p = r.offset + r.length;
    }
    out->insert(out->end(), {'P', 'A', 'T', 'C', 'H'});
    for (const ips_record& r : records) {
        // The limit checked above keeps the offset within 3 bytes, and RECORD_LIMIT keeps the
        // length within 2. A plain length is never 0, which would read as a run.
        put_be(*out, uint32_t(r.offset), 3);
        if (r.run) {
            put_be(*out, 0, 2);
            put_be(*out, uint32_t(r.length), 2);
            out->push_back(after[r.offset]);
        } else {
            put_be(*out, uint32_t(r.length), 2);
            out->insert(out->end(), after + r.offset, after + r.offset + r.length);
        }
    }
    out->insert(out->end(), {'E', 'O', 'F'});
    return true;
}

bool cyc_disk_ips_apply(const uint8_t* ips, size_t size, const uint8_t* image, size_t image_size,
                        std::vector<uint8_t>* patched) {
    patched->clear();
    if (!ips || size < 8 || std::memcmp(ips, "PATCH", 5) != 0) return false;
    ips_reader in{ips, size};
    std::vector<ips_record> records;
    size_t m = 0;
    if (!walk_records(in, image_size, &records, &m)) return false;
    // A size after "EOF" is only compared, never used to shorten the result; as m is at least
    // image_size, a patch that would make the image smaller is refused.
    if (in.left() >= 3 && get_be(ips + in.at, 3) < m) return false;
    patched->assign(image, image + image_size);
    patched->resize(m, 0);
    // The walk went through the records in order: their data follow their heads.
    size_t at = 5;
    // The copies rely on walk_records having measured each record and on m covering the furthest
    // end. Where records overlap, the later one wins.
    for (const ips_record& r : records) {
        at += 5;
        if (r.run) {
            std::memset(patched->data() + r.offset, ips[at + 2], r.length);
            at += 3;
        } else {
            std::memcpy(patched->data() + r.offset, ips + at, r.length);
            at += r.length;
        }
    }
    return true;
}

bool cyc_disk_ips_usable(const cyc_disk_image_ref& image, bool exporting) {
    const cyc_fds_image_layout& l = image.layout;
    if (l.kind == 3) {
        std::fputs("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n", stderr);
        return false;
    }
    uint64_t whole = l.header_length + uint64_t(l.side_count) * CYC_FDS_RAW_SIDE;
    if (image.size != whole) {
        std::fprintf(stderr, "--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (%zu bytes)\n",
                     size_t(image.size));
        return false;
    }
    if (exporting && whole > CYC_IPS_OFFSET_LIMIT) {
        std::fprintf(stderr, "--fds-export-ips: the image is larger than the 16 MiB that IPS offsets reach (%zu bytes)\n",
                     size_t(image.size));
        return false;
    }
    return true;
}

bool cyc_disk_ips_import(const char* path, const cyc_disk_image_ref& image, uint32_t* sides, uint64_t* file_size) {
    *sides = 0;
    *file_size = 0;
    std::vector<uint8_t> ips, patched;
    std::string reason;
    if (cyc_read_file(path, CYC_IPS_READ_LIMIT, &ips, &reason) != cyc_read_status::ok) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    *file_size = ips.size();
    bool ok;
    try {
        ok = cyc_disk_ips_apply(ips.data(), ips.size(), image.data, size_t(image.size), &patched) &&
             replace_sides(image, patched, sides);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) std::fprintf(stderr, "%s is not a Mesen disk save for this image\n", path);
    return ok;
}

bool cyc_disk_ips_export(const char* path, const cyc_disk_image_ref& image) {
    std::vector<uint8_t> rebuilt, ips;
    std::string reason;
    bool cut = false, built = false, encoded = false;
    try {
        built = rebuild_image(image, &rebuilt, &cut) && rebuilt.size() == image.size;
        if (cut) std::fputs("--fds-export-ips: a side's blocks exceed 65500 bytes; cut there\n", stderr);
        encoded = built && cyc_disk_ips_encode(image.data, rebuilt.data(), rebuilt.size(), &ips, &reason);
    } catch (const std::bad_alloc&) {
        built = encoded = false;
    }
    // reason is set only when the encoder refuses a change; running out of memory clears both
    // flags and leads to the message below instead.
    if (built && !encoded && !reason.empty()) {
        std::fprintf(stderr, "--fds-export-ips: %s; %s not written\n", reason.c_str(), path);
        return false;
    }
    if (!encoded || !cyc_write_atomic(path, ips.data(), ips.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}
