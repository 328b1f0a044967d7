// The read rule: only regular files within a bound are read, and nothing
// else (a pipe, a device, a folder) is even opened.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cyc/io/read.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

TEST(ReadRule, WhatIsReadAndWhatIsRefused) {
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
    cyc_test::write_bytes(dir / "four.txt", std::string("four"));
    cyc_test::write_bytes(dir / "empty.txt", std::string());
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
    fs::create_directory(dir / "folder");
    struct row {
        std::string path;
        uint64_t limit;
        cyc_read_status status;
        const char* text;  // the data, or the reason
    };
    const row rows[] = {
        {(dir / "four.txt").string(), 4, cyc_read_status::ok, "four"},
        {(dir / "empty.txt").string(), 4, cyc_read_status::ok, ""},
        {(dir / "four.txt").string(), 3, cyc_read_status::refused, "larger than 3 bytes"},
        {(dir / "none.txt").string(), 4, cyc_read_status::missing, "No such file or directory"},
        {(dir / "four.txt/x").string(), 4, cyc_read_status::refused, "Not a directory"},
        {(dir / "fifo").string(), 4, cyc_read_status::refused, "not a regular file"},
        {(dir / "folder").string(), 4, cyc_read_status::refused, "not a regular file"},
        {"/dev/zero", 4, cyc_read_status::refused, "not a regular file"},
        {"", 4, cyc_read_status::refused, "no file name"},
    };
    for (const row& r : rows) {
        std::string text = "stale", reason;
        std::vector<uint8_t> bytes = {1};
        EXPECT_EQ(r.status, cyc_read_file(r.path.c_str(), r.limit, &text, &reason)) << r.path;
        EXPECT_EQ(r.status, cyc_read_file(r.path.c_str(), r.limit, &bytes, &reason)) << r.path;
        bool ok = r.status == cyc_read_status::ok;
        EXPECT_EQ(ok ? r.text : "", text) << r.path;
        EXPECT_EQ(ok ? "" : r.text, reason) << r.path;
        EXPECT_EQ(ok ? text.size() : 0u, bytes.size()) << r.path;
    }
}

// Pieces as a line reader with a small buffer gives them: through each
// newline, and a long line's rest as pieces of its own.
TEST(ReadRule, TextPieces) {
    std::string text = "ab\n" + std::string(7, 'x') + "\n\nlast";
    std::vector<std::string> pieces;
    EXPECT_TRUE(cyc_text_pieces<4>(text.data(), text.size(), [&](const char* p) {
        pieces.push_back(p);
        return true;
    }));
    EXPECT_EQ((std::vector<std::string>{"ab\n", "xxxx", "xxx\n", "\n", "last"}), pieces);
    pieces.clear();
    EXPECT_FALSE(cyc_text_pieces<4>(text.data(), text.size(), [&](const char* p) {
        pieces.push_back(p);
        return false;
    }));
    EXPECT_EQ(1u, pieces.size());
}

}  // namespace
