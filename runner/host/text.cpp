/*
 * Compares, parses and trims short strings without allocating, by the current C locale's character
 * rules.
 */
#include "text.h"

#include <cctype>
#include <cstdlib>

namespace {

// The cast matters: isspace is undefined for a negative char.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool host_str_ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool host_parse_int(const char* text, long* out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) return false;
    // Only white space may follow the digits: "12 " gives 12, "12x" fails with *out untouched.
    for (const char* rest = end; *rest; rest++)
        if (!is_space(*rest)) return false;
    *out = value;
    return true;
}

// The result views the caller's characters, so it must not outlive them.
std::string_view host_trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}
