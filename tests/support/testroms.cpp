/*
 * Resolves test ROM and program paths and loads files whole; the environment variable is looked up
 * at each call, so changing it takes effect at once.
 */
#include "support/testroms.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cyc_test {

std::filesystem::path testroms_dir() {
    if (const char* env = std::getenv("CYC_TESTROMS")) return env;
    return CYC_TESTROMS_DEFAULT;
}

std::filesystem::path testrom(const std::string& relative) {
    std::filesystem::path p = testroms_dir() / relative;
    std::error_code ec;
    // The error_code overload turns a failed lookup into an empty path instead of an exception.
    return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path{};
}

std::filesystem::path program(const std::string& name) {
    return std::filesystem::path(CYC_PROGRAMS_DIR) / (name + ".nes");
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace cyc_test
