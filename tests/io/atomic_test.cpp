// The write rule: atomic replacement of the files the user keeps, what it
// refuses to replace, and path identity.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cyc/io/atomic.h"
#include "../support/file_limit.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so the folder and target start afresh every time;
// the helpers read target when called, so a test may point it elsewhere first.
class Atomic : public ::testing::Test {
protected:
    void put(const std::string& path, const std::string& text) const { cyc_test::write_bytes(path, text); }
    std::string get(const std::string& path) const { return cyc_test::read_text(path); }
    // Rebuilds the name the writer gives its temporary. The process id matches because the writer
    // runs inside the test program.
    std::string temporary(unsigned attempt) const {
        return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    }
    bool write(const std::string& text) const {
        return cyc_write_atomic(target.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Counts direct entries of dir only: a folder, link or FIFO is one each, and what lies inside
    // a subfolder is not seen.
    size_t files() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    // Members initialise in declaration order: dir reads scratch and target reads dir, so these
    // three must stay in this order.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
    std::string target = (dir / "game.sav").string();
};

TEST_F(Atomic, ReplacesTheTargetAndLeavesNothingElse) {
    put(target, "old save");
    ASSERT_TRUE(write("new"));
    EXPECT_EQ("new", get(target));
    EXPECT_EQ(1u, files());
    // Zero bytes are valid content: the file becomes empty instead of the write being refused or
    // skipped.
    ASSERT_TRUE(write(""));
    EXPECT_EQ("", get(target));
}

TEST_F(Atomic, SkipsAnotherRunsLeftoverTemporary) {
    put(target, "old");
    // The leftover carries this process's own id and attempt 0, so the first name tried is taken
    // and the writer must move on to attempt 1.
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
    // One file for each attempt plus the target itself.
    EXPECT_EQ(CYC_ATOMIC_ATTEMPTS + 1, files());
}

TEST_F(Atomic, MissingFolderFailsAndCreatesNothing) {
    target = (dir / "none" / "game.sav").string();
    EXPECT_FALSE(write("new"));
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_EQ(0u, files());
}

// A file size limit makes writes fail part way, as a full disk would.
TEST_F(Atomic, FailedWriteKeepsThePreviousFile) {
    put(target, "previous save");
    std::string data(64 * 1024, 'n');
    bool written;
    {
        // The limit lives only inside this block, so the result is stored and checked once it is
        // gone.
        cyc_test::small_file_limit limit(1000);
        written = write(data);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ("previous save", get(target));
    EXPECT_EQ(1u, files()) << "no temporary remains";
}

// An output written a piece at a time: a write error on the way is an
// error at the commit, and the target stays as it was.
TEST_F(Atomic, OutputWithAWriteErrorIsNotCommitted) {
    put(target, "previous");
    cyc_output out;
    std::string reason;
    ASSERT_TRUE(cyc_output_open(&out, target.c_str(), &reason)) << reason;
    bool committed;
    {
        cyc_test::small_file_limit limit(1000);
        // 100 lines of 24 bytes make 2400, past the limit of 1000. stdio may hold them in its
        // buffer, so the error can surface as late as the flush; the commit has to report it.
        for (int i = 0; i < 100; i++) std::fputs("a line of the hash file\n", out.file);
        committed = cyc_output_commit(&out);
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ("previous", get(target));
    EXPECT_EQ(1u, files());
}

TEST_F(Atomic, OutputNotCommittedLeavesNothing) {
    put(target, "previous");
    {
        // The inner block ends the output's life without a commit. Its temporary counts as the
        // second file while open and must be gone after the closing brace.
        cyc_output out;
        std::string reason;
        ASSERT_TRUE(cyc_output_open(&out, target.c_str(), &reason)) << reason;
        std::fputs("half a file", out.file);
        EXPECT_EQ(2u, files()) << "the temporary";
    }
    EXPECT_EQ("previous", get(target));
    EXPECT_EQ(1u, files());
}

// Through a symbolic link the file it names is replaced; the link stays.
TEST_F(Atomic, WritesThroughALink) {
    fs::create_directory(dir / "saves");
    put((dir / "saves" / "real.sav").string(), "old");
    // A relative link is resolved from the folder that holds it, here dir, and not from the
    // working directory.
    fs::create_symlink("saves/real.sav", target);
    ASSERT_TRUE(write("new"));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ("new", get((dir / "saves" / "real.sav").string()));
    // This link names a file that does not exist yet in a folder that does; the write creates it
    // there.
    fs::create_symlink("saves/fresh.sav", dir / "dangling.sav");
    target = (dir / "dangling.sav").string();
    ASSERT_TRUE(write("fresh"));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ("fresh", get((dir / "saves" / "fresh.sav").string()));
}

TEST_F(Atomic, KeepsTheModeOfTheFileItReplaces) {
    put(target, "old");
    // 0640 is not what a new file gets under the common umask 022 (0644), so a match shows the
    // mode was carried over.
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(write("new"));
    EXPECT_EQ(fs::perms(0640), fs::status(target).permissions() & fs::perms::mask);
    // umask can be read only by setting it, so a second call puts the old value back at once.
    mode_t mask = umask(022);
    umask(mask);
    target = (dir / "new.sav").string();
    ASSERT_TRUE(write("new"));
    EXPECT_EQ(fs::perms(0666 & ~mask), fs::status(target).permissions() & fs::perms::mask) << "a new file";
}

// What the rule never replaces: anything but a regular file, a file nobody
// may write, a path with no folder or no file name. Nothing is created.
TEST_F(Atomic, RefusesWhatItMayNotReplace) {
    fs::create_directory(dir / "folder");
    // Opening a FIFO for writing normally waits for a reader, so a writer that opened before
    // checking would hang here.
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
    put((dir / "kept.sav").string(), "kept");
    chmod((dir / "kept.sav").c_str(), 0444);
    // Two links that name each other never resolve, which gives the system's own error text as the
    // reason.
    fs::create_symlink("link2", dir / "link1");
    fs::create_symlink("link1", dir / "link2");
    struct refusal {
        std::string path;
        const char* reason;
    };
    const refusal cases[] = {
        {(dir / "folder").string(), "not a regular file"},
        {(dir / "fifo").string(), "not a regular file"},
        {"/dev/full", "not a regular file"},
        {(dir / "kept.sav").string(), "read-only"},
        {(dir / "none" / "x.sav").string(), "no such folder"},
        {(dir / "folder/").string(), "no file name"},
        {(dir / "link1").string(), "Too many levels of symbolic links"},
        {"", "no file name"},
    };
    // Taken after the setup: folder, FIFO, kept file and two links make five entries.
    size_t before = files();
    for (const refusal& c : cases) {
        EXPECT_EQ(c.reason, cyc_write_refusal(c.path.c_str())) << c.path;
        target = c.path;
        EXPECT_FALSE(write("x")) << c.path;
    }
    EXPECT_EQ(before, files());
    EXPECT_EQ("kept", get((dir / "kept.sav").string()));
}

// The temporary's name is cut to fit the file-name limit; the target keeps
// its own.
TEST_F(Atomic, LongFileName) {
    // The name has 254 characters, one below the usual limit of 255, so the temporary's suffix
    // cannot simply be appended.
    target = (dir / (std::string(250, 'n') + ".sav")).string();
    ASSERT_TRUE(write("long"));
    EXPECT_EQ("long", get(target));
    EXPECT_EQ(1u, files());
}

TEST_F(Atomic, PathsDiffer) {
    std::string a = (dir / "a.sav").string(), b = (dir / "b.sav").string();
    put(a, "a");
    put(b, "b");
    // A hard link is a second name for the same file, so comparing path text alone would call the
    // two different.
    fs::create_hard_link(a, dir / "link.sav");
    EXPECT_TRUE(cyc_paths_differ(nullptr, a.c_str()));
    EXPECT_TRUE(cyc_paths_differ(a.c_str(), nullptr));
    EXPECT_TRUE(cyc_paths_differ(a.c_str(), b.c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), a.c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), (dir / "." / "a.sav").c_str()));
    EXPECT_FALSE(cyc_paths_differ(a.c_str(), (dir / "link.sav").c_str()));
    std::string fresh = (dir / "fresh.sav").string();
    EXPECT_TRUE(cyc_paths_differ(fresh.c_str(), a.c_str())) << "a file not made yet is not the image";
    // Neither fresh.sav nor sub exists, so there is no file to identify and the ".." has to be
    // resolved from the names.
    EXPECT_FALSE(cyc_paths_differ(fresh.c_str(), (dir / "sub" / ".." / "fresh.sav").c_str()));
    EXPECT_TRUE(cyc_paths_differ(fresh.c_str(), (dir / "Fresh.sav").c_str()));
}

}  // namespace
