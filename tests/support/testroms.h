// Finding the public test ROMs that live beside the project (never in it).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cyc_test {

// The test-ROM folder: $CYC_TESTROMS, else ../shared/testroms from the project root.
std::filesystem::path testroms_dir();
// The path of a file under it, or empty when absent.
std::filesystem::path testrom(const std::string& relative);
// A program this build assembled from tests/asm.
std::filesystem::path program(const std::string& name);
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace cyc_test

// Skips the test (CTest reports it skipped) when the ROM is absent.
#define CYC_REQUIRE_TESTROM(var, relative)                                   \
    const std::filesystem::path var = cyc_test::testrom(relative);            \
    if (var.empty()) GTEST_SKIP() << "test ROM not found: " << (relative)
