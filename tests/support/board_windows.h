// A table-driven check that board families share: boot a numbered image,
// make CPU writes, and compare what each window shows and the mirroring.
// A test file instantiates BoardWindows with its own table:
//   INSTANTIATE_TEST_SUITE_P(Family, BoardWindows, ValuesIn(cases), window_case_name);
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/cart_image.h"

namespace cyc_test {

struct window_case {
    const char* name;
    cart_spec spec;
    writes cpu;
    pages prg;
    pages chr;
    int mirroring = -1;  // -1: not checked
    friend void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }
};

class BoardWindows : public ::testing::TestWithParam<window_case> {};

std::string window_case_name(const ::testing::TestParamInfo<window_case>& info);

}  // namespace cyc_test
