#include "image.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

#include "../machine/hash.h"
#include "interim.h"
#include "program_info.h"

namespace {

// NES 2.0 ROM size from the size byte and its high nibble: whole units, or
// the exponent form when the nibble is $F. False for a refused size.
bool nes2_rom_size(uint8_t low, uint8_t nibble, uint32_t unit, uint32_t* out) {
    if (nibble != 0x0F) {
        *out = (low + 256u * nibble) * unit;
        return true;
    }
    if (low >= 108) return false;
    uint64_t size = uint64_t(2 * (low & 3) + 1) << (low >> 2);
    if (size > 64u * 1024 * 1024) return false;
    *out = uint32_t(size);
    return true;
}

uint32_t nes2_ram_size(unsigned shift) { return shift ? 64u << shift : 0; }

// iNES 1.0 work RAM: what each board gets, and what byte 8 (the size in
// 8 KB units) may change.
enum wram_kind : uint8_t {
    WRAM_DEFAULT,          // the size when byte 8 is 0
    WRAM_DEFAULT_BATTERY,  // the size when byte 8 is 0, only with the battery bit
    WRAM_DEFAULT_CHR16,    // the size when byte 8 is 0, only with 16 KB of CHR ROM or more
    WRAM_BATTERY_ONLY,     // as WRAM_DEFAULT_BATTERY, and none at all without battery
    WRAM_FIXED,            // byte 8 ignored
    WRAM_FIXED_NV_BATTERY, // byte 8 ignored: NVRAM with battery, else none
    WRAM_FIXED_NV,         // byte 8 ignored: always NVRAM
};

struct wram_rule {
    uint16_t mapper;
    uint32_t size;
    wram_kind kind;
};

constexpr wram_rule wram_rules[] = {
    {1, 32768, WRAM_DEFAULT},          {155, 32768, WRAM_DEFAULT},
    {5, 65536, WRAM_DEFAULT},          {4, 8192, WRAM_DEFAULT},
    {68, 8192, WRAM_DEFAULT},          {69, 8192, WRAM_DEFAULT},
    {118, 8192, WRAM_DEFAULT},         {10, 8192, WRAM_DEFAULT},
    {21, 8192, WRAM_DEFAULT},          {23, 8192, WRAM_DEFAULT},
    {24, 8192, WRAM_DEFAULT},          {25, 8192, WRAM_DEFAULT},
    {26, 8192, WRAM_DEFAULT},          {73, 8192, WRAM_DEFAULT},
    {85, 8192, WRAM_DEFAULT},          {18, 8192, WRAM_DEFAULT_BATTERY},
    {19, 8192, WRAM_DEFAULT_BATTERY},  {206, 8192, WRAM_DEFAULT_BATTERY},
    {34, 8192, WRAM_DEFAULT_CHR16},    {210, 8192, WRAM_BATTERY_ONLY},
    {16, 256, WRAM_FIXED_NV_BATTERY},  {157, 128, WRAM_FIXED_NV_BATTERY},
    {153, 8192, WRAM_FIXED_NV},        {159, 128, WRAM_FIXED_NV},
    {80, 128, WRAM_FIXED},             {207, 128, WRAM_FIXED},
    {82, 5120, WRAM_FIXED},
};

const wram_rule* find_wram_rule(uint16_t mapper) {
    for (const wram_rule& r : wram_rules)
        if (r.mapper == mapper) return &r;
    return nullptr;
}

void ines_work_ram(cyc_cart_header& h, uint8_t byte8) {
    uint32_t size = byte8 * 8192u;
    const wram_rule* rule = find_wram_rule(h.mapper);
    bool unset = byte8 == 0;
    switch (rule ? rule->kind : WRAM_DEFAULT) {
    case WRAM_DEFAULT: if (unset && rule) size = rule->size; break;
    case WRAM_DEFAULT_BATTERY: if (unset) size = h.battery ? rule->size : 0; break;
    case WRAM_DEFAULT_CHR16: if (unset) size = h.sizes[1] >= 16384 ? rule->size : 0; break;
    case WRAM_BATTERY_ONLY: size = !h.battery ? 0 : unset ? rule->size : size; break;
    case WRAM_FIXED: size = rule->size; break;
    case WRAM_FIXED_NV_BATTERY: h.sizes[3] = h.battery ? rule->size : 0; return;
    case WRAM_FIXED_NV: h.sizes[3] = rule->size; return;
    }
    h.sizes[h.battery ? 3 : 2] = size;
}

void ines_chr_ram(cyc_cart_header& h) {
    if (h.sizes[1] == 0) h.sizes[4] = h.mapper == 13 ? 16384 : h.mapper == 96 ? 32768 : 8192;
    if (h.mapper == 77 || h.mapper == 119) h.sizes[4] = 8192;
    if (h.mapper == 77) h.four_screen = 1;
}

bool read_sizes(const uint8_t* d, cyc_cart_header& h) {
    if (!h.nes2) {
        h.sizes[0] = d[4] * 16384u;
        h.sizes[1] = d[5] * 8192u;
        ines_work_ram(h, d[8]);
        ines_chr_ram(h);
        return true;
    }
    if (!nes2_rom_size(d[4], d[9] & 0x0F, 16384, &h.sizes[0])) return false;
    if (!nes2_rom_size(d[5], d[9] >> 4, 8192, &h.sizes[1])) return false;
    h.mapper = uint16_t(h.mapper + 256u * (d[8] & 0x0F));
    h.submapper = d[8] >> 4;
    h.sizes[2] = nes2_ram_size(d[10] & 0x0F);
    h.sizes[3] = nes2_ram_size(d[10] >> 4);
    h.sizes[4] = nes2_ram_size(d[11] & 0x0F);
    h.sizes[5] = nes2_ram_size(d[11] >> 4);
    h.timing = d[12] & 3;
    return true;
}

// A known image, by the CRC-32 of its PRG and CHR data, gets its row's
// board, submapper, mirroring and RAM. True when a row applied.
bool apply_fixup(const uint8_t* d, cyc_cart_header& h) {
    if (h.nes2 && !((h.mapper == 185 || h.mapper == 210) && h.submapper == 0)) return false;
    uint32_t crc = cyc_crc32(d + h.data_offset, size_t(h.sizes[0]) + h.sizes[1]);
    for (uint32_t i = 0; i < cyc_ines_fixup_count; i++) {
        const cyc_ines_fixup& row = cyc_ines_fixups[i];
        if (row.crc32 != crc || (row.alias != h.mapper && row.mapper != h.mapper)) continue;
        h.mapper = row.mapper;
        h.submapper = row.submapper;
        if (row.mirroring) h.header_vertical = row.mirroring == 2;
        if (row.ram_override) {
            h.sizes[2] = row.prg_ram;
            h.sizes[3] = row.prg_nvram;
            h.battery = row.prg_nvram != 0;
        }
        h.four_screen = 0;
        return true;
    }
    return false;
}

// The board rules for images no fix-up row corrects.
void apply_board_rules(cyc_cart_header& h) {
    if (h.mapper == 78 && !h.nes2 && h.four_screen && h.submapper == 0) {
        h.submapper = 3;
        h.four_screen = 0;
    }
    bool x1 = h.mapper == 80 || h.mapper == 82 || h.mapper == 207 || h.mapper == 552;
    if (x1 && h.sizes[2] == 0 && h.sizes[3] == 0)
        h.sizes[2] = h.mapper == 82 || h.mapper == 552 ? 5120 : 128;
    if (h.mapper == 210 && h.submapper == 0) h.submapper = h.battery ? 1 : 2;
}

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

// Only a regular file has a size to read whole; anything else (a folder,
// a pipe, a device) gives no data.
bool read_whole(const char* path, std::vector<uint8_t>* out, long limit) {
    out->clear();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    struct stat st{};
    bool ok = false;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        try {
            out->resize(size_t(st.st_size));
            ok = std::fread(out->data(), 1, out->size(), f) == out->size();
        } catch (const std::exception&) {  // no memory for a file this size
        }
    }
    std::fclose(f);
    if (!ok) out->clear();
    return ok;
}

}  // namespace

bool cyc_cart_header_parse(const uint8_t* d, size_t size, cyc_cart_header* out) {
    if (!d || size < 16 || std::memcmp(d, "NES\x1A", 4) != 0) return false;
    cyc_cart_header h{};
    h.nes2 = (d[7] & 0x0C) == 0x08;
    h.mapper = uint16_t((d[7] & 0xF0) | (d[6] >> 4));
    h.four_screen = (d[6] >> 3) & 1;
    h.trainer = (d[6] >> 2) & 1;
    h.battery = (d[6] >> 1) & 1;
    h.header_vertical = d[6] & 1;
    h.console_type = d[7] & 3;
    h.data_offset = h.trainer ? 528 : 16;
    if (!read_sizes(d, h)) return false;
    if (h.sizes[0] < 4096 || size < h.data_offset + h.sizes[0] + h.sizes[1]) return false;
    if (!apply_fixup(d, h)) apply_board_rules(h);
    *out = h;
    return true;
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
    if (!path || !*path || !read_whole(path, &data, INT32_MAX) || data.empty()) return false;
    cyc_cart_header header;
    if (cyc_cart_header_parse(data.data(), data.size(), &header)) return false;
    cyc_fds_image_layout layout;
    return cyc_fds_image_parse(data.data(), data.size(), cyc_path_is_qd(path) ? 3 : 0, &layout);
}

bool cyc_read_image_file(const char* path, std::vector<uint8_t>* out) {
    return read_whole(path, out, LONG_MAX);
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
