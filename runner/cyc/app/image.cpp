#include "image.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "../state/hash.h"
#include "../machine/machine.h"
#include "../runtime/program_info.h"

namespace {

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// CRC-16 of a QD image's first block: reflected CCITT polynomial, started
// from the polynomial itself, no final inversion.
uint16_t qd_block_crc(const uint8_t* p, size_t n) {
    uint16_t crc = 0x8408;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return crc;
}

// Without the fwNES header: raw 65500-byte sides or QD 65536-byte sides,
// told apart by the first block's CRC that only QD images keep. False when
// the data is no disk layout.
bool probe_headerless(const uint8_t* d, size_t size, uint32_t kind_hint, bool* qd) {
    bool signature = size >= 15 && d[0] == 0x01 && std::memcmp(d + 1, "*NINTENDO-HVC*", 14) == 0;
    if (!signature) {
        *qd = true;
        return kind_hint == 3 && size > 0;
    }
    *qd = kind_hint == 3 ||
          (size >= 59 && d[58] == 2 && qd_block_crc(d, 56) == (d[56] | d[57] << 8));
    return true;
}

}  // namespace

bool cyc_cart_header_parse(const uint8_t* d, size_t size, cyc_cart_header* out) {
    return cyc_ines_read_header(d, size, out);
}

uint32_t cyc_cart_meta_hash(const cyc_cart_header& h) {
    const uint32_t values[] = {h.sizes[0],      h.sizes[1], h.sizes[2],     h.sizes[3],
                               h.sizes[4],      h.sizes[5], h.mapper,       h.submapper,
                               h.nes2,          h.four_screen, h.header_vertical, h.battery,
                               h.trainer,       h.timing,   h.console_type};
    static_assert(sizeof values == CYC_CART_META_SIZE, "the metadata record is 60 bytes");
    uint8_t record[CYC_CART_META_SIZE];
    for (size_t i = 0; i < std::size(values); i++) put_le32(record + 4 * i, values[i]);
    return cyc_fnv1a32(record, sizeof record);
}

cyc_cart_header cyc_fds_program_header() {
    cyc_cart_header h{};
    h.sizes[0] = 8192;
    h.sizes[2] = 32768;
    h.sizes[4] = 8192;
    h.mapper = 20;
    h.header_vertical = 1;
    return h;
}

bool cyc_fds_image_parse(const uint8_t* d, size_t size, uint32_t kind_hint,
                         cyc_fds_image_layout* out) {
    *out = {};
    out->data = d;
    out->size = size;
    out->status = 1;
    if (!d) return false;
    uint64_t expected;
    if (size >= 16 && kind_hint != 3 && std::memcmp(d, "FDS\x1A", 4) == 0) {
        out->kind = 1;
        out->header_length = 16;
        out->side_size = 65500;
        out->side_count = d[4];
        expected = 16 + uint64_t(out->side_count) * out->side_size;
    } else {
        bool qd;
        if (!probe_headerless(d, size, kind_hint, &qd)) return false;
        out->kind = qd ? 3 : 2;
        out->side_size = qd ? 65536 : 65500;
        out->side_count = uint32_t(size / out->side_size);
        expected = uint64_t(out->side_count) * out->side_size;
    }
    out->size_mismatch = size < expected ? 1 : size > expected ? 2 : 0;
    out->status = out->side_count == 0 ? 2 : 0;
    return out->side_count > 0;
}

bool cyc_path_is_qd(const char* path) {
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return dot && (std::strcmp(dot, ".qd") == 0 || std::strcmp(dot, ".QD") == 0);
}

bool cyc_file_is_disk_image(const char* path) {
    std::vector<uint8_t> data;
    std::string reason;
    if (cyc_read_image_file(path, &data, &reason) != cyc_read_status::ok || data.empty() ||
        data.size() > INT32_MAX)
        return false;
    cyc_cart_header header;
    if (cyc_cart_header_parse(data.data(), data.size(), &header)) return false;
    cyc_fds_image_layout layout;
    return cyc_fds_image_parse(data.data(), data.size(), cyc_path_is_qd(path) ? 3 : 0, &layout);
}

cyc_read_status cyc_read_image_file(const char* path, std::vector<uint8_t>* out, std::string* reason) {
    return cyc_read_file(path, CYC_IMAGE_LIMIT, out, reason);
}

bool cyc_program_check(const cyc_cart_header& header) {
    const cyc_program_descriptor& p = cyc_program_info;
    if (!p.short_id) return true;
    if (cyc_cart_meta_hash(header) != p.meta_hash) {
        std::fputs("Cartridge metadata differs from the compiled program; regenerate native code\n", stderr);
        return false;
    }
    uint32_t prg = cyc_prg_hash();
    if (prg != p.prg_hash) {
        std::fprintf(stderr, "PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X)\n",
                     p.short_id, unsigned(prg), unsigned(p.prg_hash));
        return false;
    }
    return true;
}
