/*
 * Formats a code line and its data line, putting the FNV-1a hash of the data in place of the first
 * "HASH" in `head`.
 */
#include "support/capture_lines.h"

#include <cstdio>

#include "cyc/state/hash.h"

namespace cyc_test {

std::string capture_code(const std::string& head, const std::vector<uint8_t>& data) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08X", cyc_fnv1a32(data.data(), data.size()));
    std::string line = head;
    if (size_t at = line.find("HASH"); at != std::string::npos) line.replace(at, 4, hash);
    line += "\ndata ";
    for (uint8_t b : data) {
        // High digit first: 0x3F becomes "3F".
        line += "0123456789ABCDEF"[b >> 4];
        line += "0123456789ABCDEF"[b & 15];
    }
    return line + "\n";
}

}  // namespace cyc_test
