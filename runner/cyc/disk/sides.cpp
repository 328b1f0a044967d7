/*
 * Owns the track buffers of the loaded disk and keeps the global drive record pointing at them.
 * Loading builds a complete new set of sides, then swaps it in and resets the record, so the
 * drive's pointers and counters change together. Eject and insert change only which side is in the
 * drive, apart from closing a write run and recording an event. Replacing a side or storing saved
 * tracks reuses a buffer when the size matches and otherwise swaps in a new one, updating the
 * table's raw pointer with it.
 */
#include "sides.h"

#include <cstring>
#include <memory>
#include <new>

#include "../cart/cart.h"
#include "../diag/ring.h"
#include "../state/hash.h"
#include "drive.h"

// No disk: nothing in the drive.
cyc_fds_drive_t cyc_fds_drive = [] {
    cyc_fds_drive_t d{};
    d.inserted = -1;
    return d;
}();

namespace {

using bytes_ptr = std::unique_ptr<uint8_t[]>;

// Buffers come without throwing: a failed allocation is a refusal.
bytes_ptr buffer(uint64_t size) { return bytes_ptr(new (std::nothrow) uint8_t[size ? size : 1]); }

// These own the memory; the table entries hold plain pointers to the same buffers, so replacing
// one here means updating the entry too.
struct side_buffers {
    bytes_ptr track, original;
};

// What the drive record's side table points at.
struct disk_storage {
    std::unique_ptr<cyc_fds_side[]> table;
    std::unique_ptr<side_buffers[]> buffers;
};

// Must stay in step with cyc_fds_drive, whose sides pointer is this table.
disk_storage disk;

// Every side's working track and original, built the same; false when
// memory runs out.
bool build_sides(const cyc_fds_image_layout& layout, const cyc_fds_options& o, disk_storage* out) {
    uint32_t count = layout.side_count;
    out->table.reset(new (std::nothrow) cyc_fds_side[count]());
    out->buffers.reset(new (std::nothrow) side_buffers[count]);
    if (!out->table || !out->buffers) return false;
    bool strict = o.profile != 0, mesen_crc = o.crc == 1;
    for (uint32_t s = 0; s < count; s++) {
        // The first call, without a buffer, only measures the track; the second fills it and must
        // report the same length.
        uint64_t length = cyc_fds_build_side_track(layout, s, strict, mesen_crc, nullptr, 0);
        if (length > UINT32_MAX) return false;
        side_buffers& b = out->buffers[s];
        b.track = buffer(length);
        b.original = buffer(length);
        if (!b.track || !b.original ||
            cyc_fds_build_side_track(layout, s, strict, mesen_crc, b.track.get(), length) != length)
            return false;
        std::memcpy(b.original.get(), b.track.get(), length);
        out->table[s] = {b.track.get(), uint32_t(length), b.original.get(), uint32_t(length)};
    }
    return true;
}

// Without a disk the count is 0, so every side fails and the null side table is never indexed.
bool valid_side(uint32_t side) { return side < cyc_fds_drive.side_count; }

void record_side(uint8_t reason, uint32_t side) { cyc_ring_record(CYC_EV_FDS_SIDE, reason, side); }

// A new working-track buffer of that size holding the bytes.
bool new_working_track(uint32_t side, const uint8_t* bytes, uint32_t size) {
    bytes_ptr b = buffer(size);
    if (!b) return false;
    std::memcpy(b.get(), bytes, size);
    disk.buffers[side].track = std::move(b);
    disk.table[side].track = disk.buffers[side].track.get();
    disk.table[side].track_size = size;
    return true;
}

}  // namespace

bool cyc_fds_load_image(const uint8_t* image, uint64_t size, const cyc_fds_options* options) {
    cyc_fds_options o;
    cyc_fds_options_init(&o);
    if (options) o = *options;
    cyc_fds_image_layout layout;
    if (!image || !cyc_fds_image_parse(image, size, o.qd ? 3 : 0, &layout)) return false;
    disk_storage next;
    // A failure here frees only the partly built set; the loaded disk is untouched.
    if (!build_sides(layout, o, &next)) return false;
    disk = std::move(next);
    cyc_fds_drive_t& d = cyc_fds_drive;
    // Clears the counters, the content hash and any write run of the previous disk, whose tracks
    // the move above has just freed.
    d = {};
    d.options = o;
    d.sides = disk.table.get();
    d.side_count = layout.side_count;
    // A boot side of 2 on a two-sided disk, or a negative one, leaves the drive empty.
    d.inserted = o.boot_side >= 0 && uint32_t(o.boot_side) < layout.side_count ? o.boot_side : -1;
    d.crc_image = layout.kind == 3;
    return true;
}

bool cyc_fds_is_disk_program() { return cyc_cart.mapper == 20; }
uint32_t cyc_fds_side_count() { return cyc_fds_drive.side_count; }
int32_t cyc_fds_inserted_side() { return cyc_fds_drive.inserted; }

const uint8_t* cyc_fds_side_data(uint32_t side, uint32_t* size) {
    // On refusal size is left unwritten.
    if (!valid_side(side)) return nullptr;
    *size = cyc_fds_drive.sides[side].track_size;
    return cyc_fds_drive.sides[side].track;
}

const uint8_t* cyc_fds_side_original(uint32_t side, uint32_t* size) {
    if (!valid_side(side)) return nullptr;
    *size = cyc_fds_drive.sides[side].original_size;
    return cyc_fds_drive.sides[side].original;
}

uint32_t cyc_fds_disk_writes() { return cyc_fds_drive.disk_writes; }
uint64_t cyc_fds_disk_generation() { return cyc_fds_drive.generation; }

bool cyc_fds_motor_on() {
    // The motor flag lives in the cartridge state, so it counts only with a disk program and a
    // side in the drive.
    return cyc_fds_is_disk_program() && cyc_fds_drive.inserted >= 0 && cyc_cart.fds.drive.motor;
}

bool cyc_fds_writing() { return cyc_fds_motor_on() && cyc_fds_drive.run.open; }

bool cyc_fds_eject() { return cyc_fds_eject_with_reason(0); }
bool cyc_fds_insert(uint32_t side) { return cyc_fds_insert_with_reason(side, 0); }

bool cyc_fds_eject_with_reason(uint8_t reason) {
    if (cyc_fds_drive.inserted < 0) return false;
    // Closed while the side is still marked as inserted.
    cyc_fds_close_write_run();
    cyc_fds_drive.inserted = -1;
    // The event carries 255 in place of a side number.
    record_side(reason, 255);
    return true;
}

bool cyc_fds_insert_with_reason(uint32_t side, uint8_t reason) {
    if (cyc_fds_drive.inserted >= 0 || !valid_side(side)) return false;
    cyc_fds_drive.inserted = int32_t(side);
    record_side(reason, side);
    return true;
}

// When the size changes, bytes must not point into this side's working track: that buffer is freed
// while bytes is still to be read.
bool cyc_fds_replace_side(uint32_t side, const uint8_t* bytes, uint32_t size) {
    cyc_fds_drive_t& d = cyc_fds_drive;
    if (!size || !bytes || !valid_side(side)) return false;
    bool inserted = d.inserted == int32_t(side);
    if (inserted && cyc_cart.fds.drive.motor) return false;
    cyc_fds_side& entry = d.sides[side];
    // The size test comes first, so memcmp never reads past the old track. Going from 100 to 80
    // bytes with the same first 80 does not count as differing, and the generation rises once, for
    // the size; growing to 120 raises it twice.
    bool differs = size > entry.track_size || std::memcmp(entry.track, bytes, size) != 0;
    if (size != entry.track_size) {
        if (!new_working_track(side, bytes, size)) return false;
        d.generation++;
    }
    if (differs) {
        std::memcpy(entry.track, bytes, size);
        d.generation++;
    }
    // Folded in on every accepted call, even when the bytes are the same. The CRC fills the low 32
    // bits and the side starts at bit 40, so the two never overlap.
    d.content_hash = cyc_fds_fold_change(d.content_hash, cyc_crc32(bytes, size) | uint64_t(side) << 40);
    uint32_t& position = cyc_cart.fds.drive.position;
    // Keeps the head inside a shortened track; size is at least 1 here, so the subtraction cannot
    // wrap.
    if (inserted && position >= size) position = size - 1;
    return true;
}

// tracks must hold one entry for each side of the loaded disk. The generation, content hash and
// head position are not touched here.
bool cyc_fds_store_working_tracks(const cyc_fds_track_view* tracks) {
    uint32_t count = cyc_fds_drive.side_count;
    std::unique_ptr<bytes_ptr[]> fresh(new (std::nothrow) bytes_ptr[count ? count : 1]);
    if (!fresh) return false;
    // All allocation happens in this pass, before any track is altered. An entry left null means
    // the size matches and the old buffer is reused.
    for (uint32_t s = 0; s < count; s++)
        if (tracks[s].size != disk.table[s].track_size && !(fresh[s] = buffer(tracks[s].size))) return false;
    for (uint32_t s = 0; s < count; s++) {
        cyc_fds_side& entry = disk.table[s];
        if (fresh[s]) {
            disk.buffers[s].track = std::move(fresh[s]);
            entry.track = disk.buffers[s].track.get();
            entry.track_size = tracks[s].size;
        }
        std::memcpy(entry.track, tracks[s].bytes, tracks[s].size);
    }
    return true;
}
