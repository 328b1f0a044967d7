/*
 * Tells cartridge images from disk images and ties a loaded program to the descriptor it was
 * compiled with. File bytes come in through the size-limited read and go to the header parse
 * first; the disk layout parse sees them only when that refuses. The header record feeds the
 * metadata hash, which the program check compares before it looks at the PRG hash.
 */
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

}  // namespace

bool cyc_cart_header_parse(const uint8_t* d, size_t size, cyc_cart_header* out) {
    return cyc_ines_read_header(d, size, out);
}

uint32_t cyc_cart_meta_hash(const cyc_cart_header& h) {
    // The order and width of these values are part of the hash: moving, adding or dropping one
    // changes the result, and descriptors made with the old order no longer match.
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
    // A file that reads as a cartridge is never taken for a disk, the same order of tests as in
    // load_image.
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
    // The hash is of the program as loaded, so this check has to come after load_image has
    // succeeded.
    uint32_t prg = cyc_prg_hash();
    if (prg != p.prg_hash) {
        std::fprintf(stderr, "PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X)\n",
                     p.short_id, unsigned(prg), unsigned(p.prg_hash));
        return false;
    }
    return true;
}
