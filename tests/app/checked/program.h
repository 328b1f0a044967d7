// The program that the checked runner variant was "compiled from": a 32 KB
// NROM image with 8 KB of CHR whose code is INC $6000 then a JMP to itself.
// The variant's descriptor names it, so its checks are switched on.
#pragma once
#include <cstdint>

namespace cyc_test {

constexpr const char* CHECKED_SHORT_ID = "cli_check";
constexpr uint32_t CHECKED_META_HASH = 0xABEF7555u;  // iNES, mapper 0, 32 KB PRG, 8 KB CHR
constexpr uint32_t CHECKED_PRG_HASH = 0xEA4CBD64u;

}  // namespace cyc_test
