/*
 * Decides which BIOS file to use and whether it is the right one. The selection walks the named
 * places in order and hands each to the check, which works out the expected CRC and size, reads
 * the file and compares. The first file that can be read settles the result, even when it is the
 * wrong one; an unreadable file passes the search on. The outcome travels in the caller's status
 * record, which each check overwrites.
 */
#include "bios.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../io/read.h"
#include "../state/hash.h"

namespace {

// The largest BIOS candidate read whole; anything larger is not the BIOS
// and is not worth the memory.
constexpr uint64_t READ_LIMIT = 64ull << 20;
constexpr uint64_t SIDECAR_LIMIT = 1ull << 20;

// The arguments go straight to snprintf, so strings must be passed as const char*. Text beyond
// 1199 characters is cut off.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    char text[1200];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// "key = value" with optional blanks: the value's start when the line sets
// that key, else null.
const char* value_of(const char* line, const char* key) {
    const char* p = skip_blanks(line);
    size_t n = std::strlen(key);
    if (std::strncmp(p, key, n) != 0) return nullptr;
    p = skip_blanks(p + n);
    // Requiring '=' right after the key and blanks keeps longer names out: "size_limit = 5" does
    // not set "size".
    return *p == '=' ? skip_blanks(p + 1) : nullptr;
}

// "0x" and hex digits, quoted or bare.
bool hex_value(const char* p, uint32_t* out) {
    bool quoted = *p == '"';
    p += quoted;
    // Testing one character at a time stops at the string's end, and demanding a digit keeps
    // strtoul from accepting blanks or a sign.
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !std::isxdigit(static_cast<unsigned char>(p[2]))) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(p + 2, &end, 16);
    if (quoted && *end != '"') return false;
    *out = uint32_t(v);
    return true;
}

// Text after the digits is ignored, so "8192 # bytes" gives 8192, while "-1" is refused.
bool decimal_value(const char* p, uint32_t* out) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    *out = uint32_t(std::strtoul(p, nullptr, 10));
    return true;
}

// The sidecar's crc32 and size keys, the last of each counting.
void read_sidecar(const char* bios_path, uint32_t* crc, uint32_t* size) {
    std::string text, reason;
    std::string path = cyc_fds_bios_sidecar_path(bios_path);
    // A sidecar that cannot be read leaves the caller's defaults standing, as does a value that
    // fails to parse.
    if (cyc_read_file(path.c_str(), SIDECAR_LIMIT, &text, &reason) != cyc_read_status::ok) return;
    cyc_text_pieces<255>(text.data(), text.size(), [&](const char* line) {
        if (const char* v = value_of(line, "crc32")) hex_value(v, crc);
        if (const char* v = value_of(line, "size")) decimal_value(v, size);
        return true;
    });
}

}  // namespace

std::string cyc_fds_bios_sidecar_path(const char* bios_path) {
    std::string path = bios_path ? bios_path : "";
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    // A dot in a directory name is not an extension: "v1.0/disksys" becomes "v1.0/disksys.toml",
    // while "disksys.rom" becomes "disksys.toml".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".toml";
}

uint32_t cyc_fds_bios_expected(const char* path, uint32_t override_crc, uint32_t* expected_size) {
    *expected_size = CYC_FDS_BIOS_SIZE;
    // An override skips the sidecar altogether, so its size key is ignored too and 8192 stands.
    if (override_crc) return override_crc;
    uint32_t crc = CYC_FDS_BIOS_CRC32;
    if (path && *path) read_sidecar(path, &crc, expected_size);
    return crc;
}

int32_t cyc_fds_bios_check(const char* path, uint32_t override_crc, bool keep, cyc_fds_bios_status* out) {
    cyc_fds_bios_status& s = *out;
    // The record is cleared before the path is used, so path must not point into out->path.
    s = {};
    s.path = path ? path : "";
    s.expected_crc32 = cyc_fds_bios_expected(path, override_crc, &s.expected_size);
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!path || !*path || cyc_read_file(path, READ_LIMIT, &bytes, &reason) != cyc_read_status::ok) {
        s.status = 1;
        s.message = format("Cannot read %s", path && *path ? path : "(no file)");
        return s.status;
    }
    s.size = bytes.size();
    s.crc32 = cyc_crc32(bytes.data(), bytes.size());
    // A sidecar can change which CRC is accepted but not the size: if it names anything other than
    // 8192, every readable file ends with status 2.
    if (s.size == CYC_FDS_BIOS_SIZE && s.expected_size == CYC_FDS_BIOS_SIZE && s.crc32 == s.expected_crc32) {
        s.status = 0;
        s.message = format("FDS BIOS OK (CRC %08X)", unsigned(s.crc32));
        if (keep) s.bios = std::move(bytes);
        return s.status;
    }
    s.status = 2;
    s.message = format("Not the FDS BIOS: %zu bytes, CRC %08X (expected %u bytes, CRC %08X)", size_t(s.size),
                       unsigned(s.crc32), unsigned(s.expected_size), unsigned(s.expected_crc32));
    return s.status;
}

int32_t cyc_fds_bios_select(const cyc_fds_bios_sources& sources, bool keep, cyc_fds_bios_status* out) {
    struct candidate {
        const char* path;
        const char* name;
        bool config;
    };
    bool option = sources.option_path && *sources.option_path;
    // Giving the option blanks the other two places, so a bad option path is reported instead of
    // being hidden by a fallback.
    const candidate candidates[] = {
        {option ? sources.option_path : nullptr, "--fds-bios", false},
        {option ? nullptr : sources.config_path, "config.ini [FDS] Bios", true},
        {option ? nullptr : sources.game_toml_path, "game.toml [fds] bios", false},
    };
    bool gone = false;
    for (const candidate& c : candidates) {
        if (!c.path || !*c.path) continue;
        // Status 1 alone moves on to the next place; a readable but wrong file ends the search
        // with status 2.
        if (cyc_fds_bios_check(c.path, sources.expected_crc, keep, out) == 1) {
            gone |= c.config;  // a file that cannot be read does not stop the search
            continue;
        }
        out->source = c.name;
        if (out->status == 0 && !c.config)
            out->message = format("%sFDS BIOS OK (CRC %08X), from %s", gone ? "The selected file is gone; " : "",
                                  unsigned(out->crc32), c.name);
        return out->status;
    }
    *out = {};
    // The reset above wiped what the last failed check left and put the status back to its default
    // of 1, so just the source, path and message need filling.
    if (option) {
        out->source = "--fds-bios";
        out->path = sources.option_path;
        out->message = format("Cannot read --fds-bios %s", sources.option_path);
    } else {
        out->message = format("%sNo FDS BIOS selected", gone ? "The selected file is gone. " : "");
    }
    return out->status;
}
