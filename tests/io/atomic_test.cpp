// Atomic replacement of the files the user keeps, and path identity.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cyc/io/atomic.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

class Atomic : public ::testing::Test {
protected:
    void put(const std::string& path, const std::string& text) const { cyc_test::write_bytes(path, text); }
    std::string get(const std::string& path) const { return cyc_test::read_text(path); }
    std::string temporary(unsigned attempt) const {
        return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    }
    bool write(const std::string& text) const {
        return cyc_write_atomic(target.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    size_t files() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
    std::string target = (dir / "game.sav").string();
};

TEST_F(Atomic, ReplacesTheTargetAndLeavesNothingElse) {
    put(target, "old save");
    ASSERT_TRUE(write("new"));
    EXPECT_EQ("new", get(target));
    EXPECT_EQ(1u, files());
    ASSERT_TRUE(write(""));
    EXPECT_EQ("", get(target));
}

TEST_F(Atomic, SkipsAnotherRunsLeftoverTemporary) {
    put(target, "old");
    put(temporary(0), "leftover");
    ASSERT_TRUE(write("new"));
    EXPECT_EQ("new", get(target));
    EXPECT_EQ("leftover", get(temporary(0)));
    EXPECT_FALSE(fs::exists(temporary(1))) << "attempt 1 became the target";
    EXPECT_EQ(2u, files());
}

TEST_F(Atomic, GivesUpWhenEveryNameIsTaken) {
    put(target, "old");
    for (unsigned n = 0; n < CYC_ATOMIC_ATTEMPTS; n++) put(temporary(n), "x");
    EXPECT_FALSE(write("new"));
    EXPECT_EQ("old", get(target));
    EXPECT_EQ(CYC_ATOMIC_ATTEMPTS + 1, files());
}

TEST_F(Atomic, MissingFolderFailsAndCreatesNothing) {
    target = (dir / "none" / "game.sav").string();
    EXPECT_FALSE(write("new"));
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_EQ(0u, files());
}

// A file size limit makes the write fail part way, as a full disk would.
TEST_F(Atomic, FailedWriteKeepsThePreviousFile) {
    put(target, "previous save");
    std::string data(64 * 1024, 'n');
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    bool written = write(data);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ("previous save", get(target));
    EXPECT_EQ(1u, files()) << "no temporary remains";
}

TEST_F(Atomic, PathsDiffer) {
    std::string a = (dir / "a.sav").string(), b = (dir / "b.sav").string();
    put(a, "a");
    put(b, "b");
    fs::create_hard_link(a, dir / "link.sav");
    EXPECT_TRUE(cyc_paths_differ(nullptr, a.c_str()));
    EXPECT_TRUE(cyc_paths_differ(a.c_str(), nullptr));
    EXPECT_TRUE(cyc_paths_differ(a.c_str(), b.c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), a.c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), (dir / "." / "a.sav").c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), (dir / "link.sav").c_str()));
    std::string fresh = (dir / "fresh.sav").string();
    EXPECT_TRUE(cyc_paths_differ(fresh.c_str(), a.c_str())) << "a file not made yet is not the image";
    EXPECT_FALSE(cyc_paths_differ(fresh.c_str(), (dir / "sub" / ".." / "fresh.sav").c_str()));
    EXPECT_TRUE(cyc_paths_differ(fresh.c_str(), (dir / "Fresh.sav").c_str()));
}

}  // namespace
