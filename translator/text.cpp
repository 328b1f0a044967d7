/*
 * Formats in two passes, one to measure and one to write, and escapes text for C literals.
 */
#include "text.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string vformat(const char* format, va_list args) {
    // Measuring uses up its argument list, hence the copy; `args` stays fresh for the second pass.
    // A negative result gives an empty string.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, args);
    return s;
}

}  // namespace

std::string tr_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformat(format, args);
    va_end(args);
    return s;
}

void tr_line(std::string& out, int indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    out.append(size_t(indent) * 4, ' ');
    out += vformat(format, args);
    out += '\n';
    va_end(args);
}

std::string tr_c_string(const std::string& text) {
    std::string s = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Three octal digits are the most C reads in one escape: byte $0A before '1' becomes
            // \0121, which cannot swallow the 1.
            s += tr_format("\\%03o", c);
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}
