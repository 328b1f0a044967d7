// Lines of a capture log, written by hand for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace cyc_test {

// A code line and its data line: `head` is "code ADDR HASH COUNT PCS", where
// HASH becomes the hash of the 1026 data bytes.
std::string capture_code(const std::string& head, const std::vector<uint8_t>& data);

}  // namespace cyc_test
