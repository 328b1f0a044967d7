#include "json.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest escape (\u00xx) and the closing mark and end still fit while
// fewer than size - 7 positions are used.
constexpr size_t QUOTE_RESERVE = 7;
constexpr size_t QUOTE_MINIMUM = 9;

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Four hexadecimal digits at p, or -1.
long hex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; i++) {
        int d = hex_digit(p[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Decodes \uXXXX (p after the 'u'), a high surrogate followed by \uDC00..
// taken together; a lone surrogate becomes U+FFFD. The code point, or -1
// when p holds no four digits; *length = characters used after the 'u'.
long unicode_escape(const char* p, size_t* length) {
    long high = hex4(p);
    if (high < 0) return -1;
    *length = 4;
    if (high < 0xD800 || high > 0xDFFF) return high;
    long low = high <= 0xDBFF && p[4] == '\\' && p[5] == 'u' ? hex4(p + 6) : -1;
    if (low < 0xDC00 || low > 0xDFFF) return 0xFFFD;
    *length = 10;
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point as UTF-8; the number of bytes (1-4).
size_t utf8(long cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | cp >> 6);
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | cp >> 12);
        out[1] = char(0x80 | (cp >> 6 & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | cp >> 18);
    out[1] = char(0x80 | (cp >> 12 & 0x3F));
    out[2] = char(0x80 | (cp >> 6 & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// The character a one-letter escape stands for: the letter itself for any
// letter JSON does not name.
char simple_escape(char c) {
    constexpr struct {
        char letter, value;
    } rows[] = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'b', '\b'}, {'f', '\f'}};
    for (const auto& row : rows)
        if (row.letter == c) return row.value;
    return c;
}

}  // namespace

void cyc_json_quote(const char* text, char* out, size_t size) {
    if (size == 0) return;
    if (size <= 2) {
        out[0] = '\0';
        return;
    }
    size_t used = 0;
    out[used++] = '"';
    for (const char* p = text; size >= QUOTE_MINIMUM && p && *p && used < size - QUOTE_RESERVE; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            out[used++] = '\\';
            out[used++] = 'n';
        } else if (c == '"' || c == '\\') {
            out[used++] = '\\';
            out[used++] = char(c);
        } else if (c < 0x20) {
            used += size_t(std::snprintf(out + used, size - used, "\\u%04x", c));
        } else {
            out[used++] = char(c);
        }
    }
    out[used++] = '"';
    out[used] = '\0';
}

const char* cyc_json_find(const char* line, const char* key) {
    size_t length = std::strlen(key);
    for (const char* q = std::strchr(line, '"'); q; q = std::strchr(q + 1, '"')) {
        if (std::strncmp(q + 1, key, length) != 0 || q[1 + length] != '"') continue;
        const char* p = skip_blanks(q + 2 + length);
        if (*p == ':') return skip_blanks(p + 1);
    }
    return nullptr;
}

bool cyc_json_get_string(const char* line, const char* key, char* out, size_t size) {
    const char* p = cyc_json_find(line, key);
    if (!p || size == 0 || *p != '"') return false;
    size_t used = 0;
    for (p++; *p && *p != '"' && used + 1 < size; p++) {
        char piece[4] = {*p};
        size_t count = 1;
        if (*p == '\\' && p[1] == 'u') {
            size_t length = 0;
            long cp = unicode_escape(p + 2, &length);
            if (cp == 0) return false;
            if (cp > 0) {
                count = utf8(cp, piece);
                p += 1 + length;
            } else {
                piece[0] = *++p;  // no digits: the letter itself
            }
        } else if (*p == '\\' && p[1]) {
            piece[0] = simple_escape(*++p);
        }
        if (used + count >= size) break;  // a character is never cut in half
        std::memcpy(out + used, piece, count);
        used += count;
    }
    out[used] = '\0';
    return true;
}

bool cyc_json_get_int(const char* line, const char* key, int* out) {
    const char* p = cyc_json_find(line, key);
    if (!p) return false;
    if (*p == '"') p++;
    char* end = nullptr;
    long value = std::strtol(p, &end, 0);
    if (end == p) return false;
    *out = int(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
    return true;
}

bool cyc_json_get_bool(const char* line, const char* key, bool* out) {
    const char* p = cyc_json_find(line, key);
    if (!p) return false;
    if (std::strncmp(p, "true", 4) == 0 || *p == '1') {
        *out = true;
        return true;
    }
    if (std::strncmp(p, "false", 5) == 0 || *p == '0') {
        *out = false;
        return true;
    }
    return false;
}
