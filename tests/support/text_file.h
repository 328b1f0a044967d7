// Text that a function writes to a FILE*, captured as a string; and the
// lines of a text.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace cyc_test {

std::string capture_text(void (*write)(FILE* file));
// The lines of the text from the line numbered `first` (0 the first) on,
// without their newlines.
std::vector<std::string> lines_from(const std::string& text, size_t first);

}  // namespace cyc_test
