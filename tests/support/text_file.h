// Text that a function writes to a FILE*, captured as a string.
#pragma once
#include <cstdio>
#include <string>

namespace cyc_test {

std::string capture_text(void (*write)(FILE* file));

}  // namespace cyc_test
