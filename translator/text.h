// printf-style formatting into std::string, for the generated sources and
// the statistics report.
#pragma once
#include <string>

std::string tr_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one formatted line, indented by `indent` steps of four blanks.
void tr_line(std::string& out, int indent, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A C string literal for the text, with quotes and escapes.
std::string tr_c_string(const std::string& text);
