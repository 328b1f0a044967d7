/*
 * Turns the drive record, the registers and the working tracks into hash folds, dump lines, a
 * memory snapshot and the FDSM section, and puts the last two back. A section is judged against
 * whatever disk is loaded at the time. Loading has a fixed order: the header is compared first,
 * then the per-side records are walked, and only then does the apply step follow the same lengths
 * without testing them again. The registers in cyc_cart.fds are hashed and printed here but have
 * no place in the section.
 */
#include "disk_state.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "../cart/cart.h"
#include "../state/hash.h"
#include "drive.h"
#include "sides.h"

namespace {

// ---- Hashes and the dump -------------------------------------------------------

struct reg_line {
    const char* name;
    size_t offset;
    // field_value tells 1 and 2 apart and reads any other width as 4 bytes.
    uint8_t size;
    bool hex;  // printed as hex of two digits per byte, else decimal
};

// Label, offset and width come from the member itself, so renaming a register field renames its
// dump line, and widening it changes the number of hex digits.
#define CYC_FDS_REG(name, hex) {#name, offsetof(cyc_fds_regs, name), sizeof(cyc_fds_regs::name), hex}
// In dump order, between "fds.profile" and "fds.disk_writes".
constexpr reg_line reg_lines[] = {
    CYC_FDS_REG(irq_reload, true),   CYC_FDS_REG(irq_counter, true),  CYC_FDS_REG(irq_enabled, false),
    CYC_FDS_REG(irq_repeat, false),  CYC_FDS_REG(disk_regs, false),   CYC_FDS_REG(sound_regs, false),
    CYC_FDS_REG(write_data, true),   CYC_FDS_REG(ctrl, true),         CYC_FDS_REG(ext_out, true),
    CYC_FDS_REG(timer_irq, false),   CYC_FDS_REG(disk_irq, false),    CYC_FDS_REG(transfer, false),
    CYC_FDS_REG(read_data, true),    CYC_FDS_REG(bad_crc, false),     CYC_FDS_REG(end_of_head, false),
    CYC_FDS_REG(gap_ended, false),   CYC_FDS_REG(scanning, false),    CYC_FDS_REG(prev_crc_control, false),
    CYC_FDS_REG(at_end, false),      CYC_FDS_REG(crc, true),          CYC_FDS_REG(delay, false),
    CYC_FDS_REG(position, false),
};
#undef CYC_FDS_REG

uint32_t field_value(const reg_line& line) {
    // The offset is applied to the live registers, and memcpy below avoids assuming that a byte
    // pointer is aligned for the wider types.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&cyc_cart.fds.drive) + line.offset;
    if (line.size == 1) return *p;
    if (line.size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// ---- FDSM ------------------------------------------------------------------------

void put32(uint8_t* p, uint32_t v) {
    // Low byte first whatever the host's byte order, so a section reads the same on another
    // machine.
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}
// The top byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
// not fit.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

// Header offsets.
enum : size_t {
    // The options fill bytes 0 to 19, so the count starts right behind them.
    AT_SIDE_COUNT = 20,
    AT_INSERTED = 24,
    AT_CRC_IMAGE = 28,
    AT_CONTENT_HASH = 32,
    AT_DISK_WRITES = 40,
    AT_GENERATION = 48,
    // The run uses 33 bytes, up to offset 88; the rest of the 96-byte header stays zero.
    AT_RUN = 56,  // open, 3 zero bytes, side, start, bytes, changed, tracker state, start, CRC bytes, code
};
constexpr size_t SIDE_RECORD = 12;

// Leaves bytes 1 to 3 untouched and relies on the caller having zeroed the header. The seven words
// fill bytes 4 to 31, so their order here must match get_run.
void put_run(uint8_t* p, const cyc_fds_write_run& run) {
    p[0] = run.open;
    const uint32_t words[] = {uint32_t(run.side),        run.start,       uint32_t(run.bytes),
                              run.changed,               uint32_t(run.block_state), run.block_start,
                              uint32_t(run.crc_bytes)};
    for (size_t i = 0; i < std::size(words); i++) put32(p + 4 + 4 * i, words[i]);
    p[32] = run.code;
}

cyc_fds_write_run get_run(const uint8_t* p) {
    cyc_fds_write_run run{};
    run.open = p[0];
    run.side = int32_t(get32(p + 4));
    run.start = get32(p + 8);
    run.bytes = int32_t(get32(p + 12));
    run.changed = get32(p + 16);
    run.block_state = int32_t(get32(p + 20));
    run.block_start = get32(p + 24);
    run.crc_bytes = int32_t(get32(p + 28));
    run.code = p[32];
    return run;
}

uint32_t original_crc(const cyc_fds_side& side) {
    // A side without an original gives 0 and its pointer is not read.
    return side.original_size ? cyc_crc32(side.original, side.original_size) : 0;
}

// The per-side records against the loaded disk; true when they end exactly
// at the section's end.
bool side_records_match(const uint8_t* data, size_t length) {
    size_t at = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < cyc_fds_drive.side_count; s++) {
        const cyc_fds_side& side = cyc_fds_drive.sides[s];
        // The subtraction cannot wrap: the caller has checked that the header fits, and each pass
        // moves on only by an amount shown to fit. With 112 bytes left, a working size of 100
        // passes (112 - 12) and 101 is refused.
        if (length - at < SIDE_RECORD) return false;
        uint32_t working = get32(data + at + 8);
        if (get32(data + at) != side.original_size || get32(data + at + 4) != original_crc(side) ||
            working == 0 || working > length - at - SIDE_RECORD)
            return false;
        at += SIDE_RECORD + working;
    }
    return at == length;
}

bool header_matches(const uint8_t* data) {
    const cyc_fds_drive_t& d = cyc_fds_drive;
    // The options are compared as raw bytes, so a section saved with a different profile or write
    // position is refused.
    if (get32(data + AT_SIDE_COUNT) != d.side_count || std::memcmp(data, &d.options, sizeof d.options) != 0)
        return false;
    int32_t inserted = int32_t(get32(data + AT_INSERTED));
    // -1 is an empty drive; other negative numbers and sides past the count are refused.
    return inserted == -1 || (inserted >= 0 && uint32_t(inserted) < d.side_count);
}

// Nothing changes unless the tracks could all be put in.
bool apply_section(const uint8_t* data) {
    cyc_fds_drive_t& d = cyc_fds_drive;
    // The views point into the section's own bytes, so data must stay valid until the tracks have
    // been stored.
    std::unique_ptr<cyc_fds_track_view[]> tracks(new (std::nothrow) cyc_fds_track_view[d.side_count ? d.side_count : 1]);
    if (!tracks) return false;
    size_t at = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) {
        uint32_t working = get32(data + at + 8);
        tracks[s] = {data + at + SIDE_RECORD, working};
        at += SIDE_RECORD + working;
    }
    // The last step that can fail, which is why no drive field is assigned before it.
    if (!cyc_fds_store_working_tracks(tracks.get())) return false;
    d.inserted = int32_t(get32(data + AT_INSERTED));
    d.crc_image = data[AT_CRC_IMAGE] != 0;
    d.content_hash = get64(data + AT_CONTENT_HASH);
    d.disk_writes = get32(data + AT_DISK_WRITES);
    d.run = get_run(data + AT_RUN);
    // Counts on from the live value instead of taking the saved one, so whoever remembers the
    // generation from before the load sees a change.
    d.generation++;
    return true;
}

}  // namespace

uint64_t cyc_fds_hash_regs(uint64_t h) {
    const cyc_fds_drive_t& d = cyc_fds_drive;
    h = cyc_hash_bytes(h, reinterpret_cast<const uint8_t*>(&cyc_cart.fds), sizeof cyc_cart.fds);
    // Sign extension makes an empty drive fold in as 64 one bits, distinct from side 0.
    h = h * 131 + uint64_t(int64_t(d.inserted));
    h = h * 131 + uint64_t(int64_t(d.options.profile));
    return h * 131 + uint64_t(int64_t(d.options.write_at)) + 17161;
}

uint64_t cyc_fds_hash_disk(uint64_t h) {
    const cyc_fds_drive_t& d = cyc_fds_drive;
    // The side goes into the top byte as its number plus one: empty gives 0, side 0 gives 1. The
    // shift binds tighter than the XOR.
    return cyc_hash_mix(h, uint64_t(int64_t(d.inserted) + 1) << 56 ^ d.content_hash);
}

void cyc_fds_print_state(FILE* file) {
    const cyc_fds_drive_t& d = cyc_fds_drive;
    std::fprintf(file, "fds.side %d\nfds.profile %d\n", int(d.inserted), int(d.options.profile));
    for (const reg_line& line : reg_lines) {
        if (line.hex)
            std::fprintf(file, "fds.%s %0*X\n", line.name, 2 * line.size, unsigned(field_value(line)));
        else
            std::fprintf(file, "fds.%s %u\n", line.name, unsigned(field_value(line)));
    }
    std::fprintf(file, "fds.disk_writes %u\n", unsigned(d.disk_writes));
}

size_t cyc_fds_snapshot_size() { return sizeof(cyc_fds_drive_t); }

// Copies the record alone; the side table and the track bytes it points to are not part of the
// block.
void cyc_fds_snapshot_save(uint8_t* buffer) { std::memcpy(buffer, &cyc_fds_drive, sizeof cyc_fds_drive); }

void cyc_fds_snapshot_restore(const uint8_t* buffer) {
    // The block holds the table pointer and count from the time of the save, so the live ones are
    // set aside and put back after the copy.
    cyc_fds_side* sides = cyc_fds_drive.sides;
    uint32_t count = cyc_fds_drive.side_count;
    std::memcpy(&cyc_fds_drive, buffer, sizeof cyc_fds_drive);
    cyc_fds_drive.sides = sides;
    cyc_fds_drive.side_count = count;
}

size_t cyc_fds_disk_state_save(uint8_t* buffer, size_t capacity) {
    const cyc_fds_drive_t& d = cyc_fds_drive;
    size_t size = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) size += SIDE_RECORD + d.sides[s].track_size;
    // Callers can ask for the size with a null buffer; a buffer that is too small is left
    // unwritten and gets the same answer.
    if (!buffer || capacity < size) return size;
    // Needed for the gaps: put_run and the one-byte flag skip bytes that would otherwise keep the
    // buffer's old contents.
    std::memset(buffer, 0, CYC_FDSM_HEADER);
    std::memcpy(buffer, &d.options, sizeof d.options);
    put32(buffer + AT_SIDE_COUNT, d.side_count);
    put32(buffer + AT_INSERTED, uint32_t(d.inserted));
    buffer[AT_CRC_IMAGE] = d.crc_image;
    put64(buffer + AT_CONTENT_HASH, d.content_hash);
    put32(buffer + AT_DISK_WRITES, d.disk_writes);
    put64(buffer + AT_GENERATION, d.generation);
    put_run(buffer + AT_RUN, d.run);
    uint8_t* p = buffer + CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) {
        const cyc_fds_side& side = d.sides[s];
        put32(p, side.original_size);
        put32(p + 4, original_crc(side));
        put32(p + 8, side.track_size);
        std::memcpy(p + SIDE_RECORD, side.track, side.track_size);
        p += SIDE_RECORD + side.track_size;
    }
    return size;
}

bool cyc_fds_disk_state_load(const uint8_t* data, size_t length, bool apply) {
    // The order matters: the length test covers the fixed offsets header_matches reads, and the
    // side count must agree before the records are walked.
    if (!data || length < CYC_FDSM_HEADER || !header_matches(data) || !side_records_match(data, length))
        return false;
    return !apply || apply_section(data);
}
