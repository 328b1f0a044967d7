/*
 * Reads a start list line by line and turns each accepted line into a page, an address and a place
 * for messages. A line is cut into blank-separated words, the first word into colon-separated
 * fields, and the number of fields picks the rule that yields the page. One reader carries the
 * image's size, the units and the current place through these steps. The first bad line ends the
 * parse.
 */
#include "starts.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

// A whole field of hexadecimal digits, at most eight.
bool hex_field(const std::string& s, uint32_t* out) {
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (!std::isxdigit(uint8_t(c))) return false;
        v = v * 16 + uint32_t(std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    *out = v;
    return true;
}

// Ten digits at most keep std::stoull from throwing on range; the comparison then holds the value
// to 32 bits, so 4294967295 passes and 4294967296 does not.
bool decimal_field(const std::string& s) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (!std::isdigit(uint8_t(c))) return false;
    return std::stoull(s) <= 0xFFFFFFFFull;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the last character to push the final part. Empty parts are kept,
    // so "3:" gives "3" and "", and hex_field then refuses the empty one.
    for (size_t i = 0; i <= s.size(); i++)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

struct reader {
    const std::string& path;
    unsigned prg_pages;
    const std::vector<tr_unit_decl>& units;
    std::string where;
    std::string* error;

    bool fail(const std::string& message) {
        *error = where + ": " + message;
        return false;
    }

    // The page of an address-only line: the one unit compiled for its window.
    bool page_of_window(uint32_t address, unsigned* page) {
        unsigned window = (address >> 12) & 7;
        int found = 0;
        // A match overwrites *page, so its value counts only when exactly one unit matched; $9ABC
        // looks for window 1.
        for (const tr_unit_decl& u : units)
            if (u.window == window) {
                *page = u.page;
                found++;
            }
        if (found == 1) return true;
        char text[160];
        std::snprintf(text, sizeof text,
                      found ? "start %04X: several units are compiled for its window; write it as 4k:PAGE:%04X"
                            : "start %04X lies in no unit: no page is compiled for its window",
                      unsigned(address), unsigned(address));
        return fail(text);
    }

    // An 8 KB bank holds two 4 KB pages and bit 12 picks one: bank 3 at $D000 gives 3 * 2 + 1 =
    // page 7 of 32. The bank count rounds up, so a one-page image still has bank 0, and the mask
    // folds both halves onto page 0.
    bool page_of_bank(uint32_t bank, uint32_t address, unsigned* page) {
        if (bank >= (prg_pages + 1) / 2)
            return fail("8 KB bank " + std::to_string(bank) + " is beyond the image's PRG ROM");
        *page = (bank * 2 + ((address >> 12) & 1)) & (prg_pages - 1);
        return true;
    }

    bool line(const std::string& text, std::vector<tr_start>* out) {
        std::istringstream words(text);
        std::string field, count, extra;
        words >> field >> count >> extra;
        if (!extra.empty() || (!count.empty() && !decimal_field(count)))
            return fail("expected 4k:PAGE:ADDRESS and an optional decimal count");
        std::vector<std::string> parts = split(field, ':');
        uint32_t address = 0, number = 0;
        unsigned page = 0;
        bool ok;
        if (parts.size() == 3 && (parts[0] == "4k" || parts[0] == "4K"))
            ok = hex_field(parts[1], &number) && hex_field(parts[2], &address);
        else if (parts.size() == 2)
            ok = hex_field(parts[0], &number) && hex_field(parts[1], &address);
        else
            ok = parts.size() == 1 && hex_field(parts[0], &address);
        if (!ok) return fail("expected 4k:PAGE:ADDRESS and an optional decimal count");
        // This must come before the window lookup, which keeps only three bits of the address and
        // would take $1234 for window 1.
        if (address < 0x8000 || address > 0xFFFF)
            return fail("address " + parts.back() + " is outside $8000-$FFFF");
        if (parts.size() == 3) {
            if (number >= prg_pages) return fail("page " + parts[1] + " is beyond the image's PRG ROM");
            page = number;
        } else if (!(parts.size() == 2 ? page_of_bank(number, address, &page)
                                       : page_of_window(address, &page))) {
            return false;
        }
        out->push_back({page, uint16_t(address), where});
        return true;
    }
};

}  // namespace

// Starts read before a failing line stay in `out`.
bool tr_starts_parse(const std::string& text, const std::string& path, unsigned prg_pages,
                     const std::vector<tr_unit_decl>& units, std::vector<tr_start>* out,
                     std::string* error) {
    reader r{path, prg_pages, units, "", error};
    std::istringstream lines(text);
    std::string s;
    for (int n = 1; std::getline(lines, s); n++) {
        size_t first = s.find_first_not_of(" \t\r");
        if (first == std::string::npos || s[first] == '#') continue;
        r.where = path + ":" + std::to_string(n);
        if (!r.line(s, out)) return false;
    }
    return true;
}
