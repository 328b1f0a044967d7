// Auto-swap, fast-load and the DISK action through the runner: the swap
// BIOS's request swapping the sides of a two-side image at the expected
// frames (seen in the event ring), a scheduled eject during the swap's
// countdown, the sources on the command line and in the environment and
// their refusals; scheduled DISK actions with their lines, the overlay in
// the presented pictures, and a pending swap carried by a save state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/disk_image.h"
#include "../support/run_binary.h"
#include "../support/scratch.h"
#include "../support/state_image.h"
#include "../support/testroms.h"

namespace {

using namespace cyc_test;

class DiskHleRun : public ::testing::Test {
protected:
    void SetUp() override {
        bios = install_test_bios(dir, "fds_swap", "hle_id_check = 0xE000\n").string();
        write_bytes(dir / "two.fds", disk_image({one_file_side(4), one_file_side(4, 1)}));
        write_bytes(dir / "one.fds", disk_image({one_file_side(4)}));
    }
    void TearDown() override { unsetenv("ZANDREL_FDS_HLE"); }
    run_result runner(const char* image, std::vector<std::string> args) const {
        args.insert(args.begin(), {(dir / image).string(), "--headless", "--fds-bios", bios});
        return run_binary(CYC_RUNNER_BIN, args, dir);
    }
    // The ring's lines of one kind, each cut to its frame and detail.
    std::string ring(const char* kind) const {
        std::string text = read_text(dir / "ring.txt"), out;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = text.substr(at, end - at);
            size_t k = line.find(std::string(" ") + kind + " ");
            if (k == std::string::npos) continue;
            size_t frame = line.find(' ');
            out += line.substr(frame + 1, line.find(' ', frame + 1) - frame - 1) + " " +
                   line.substr(k + std::strlen(kind) + 2) + "\n";
        }
        return out;
    }

    scratch_folder scratch;
    std::filesystem::path dir = scratch.path;
    std::string bios;
};

// The request of frame 10 ejects side 0 at that frame's end and inserts
// side 1 at the end of frame 13.
TEST_F(DiskHleRun, SwapsToTheSideTheBiosAsksFor) {
    run_result r =
        runner("two.fds", {"--fds-hle", "auto-swap", "--frames", "40", "--ring-out", (dir / "ring.txt").string()});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("fds hle: auto-swap on (cli), fast-load off (default)\nfds: ")) << r.out;
    EXPECT_EQ("0 side 0 inserted (power-on)\n10 ejected (hle)\n13 side 1 inserted (hle)\n", ring("fds.side"));
    EXPECT_EQ("0 config auto_swap=1 fast_load=0 id_check=E000\n10 swap side=1 matches=2\n10 eject side=0 hold=3\n"
              "13 insert side=1 round=0\n",
              ring("fds.hle"));
    EXPECT_NE(std::string::npos, r.out.find("\nfds: side 1 in the drive at exit, ")) << r.out;
}

// A scheduled eject while the drive is empty for the swap is refused, and
// cancels the swap: the drive stays empty.
TEST_F(DiskHleRun, AnEjectDuringTheCountdownCancelsTheSwap) {
    run_result r = runner("two.fds", {"--fds-hle", "all", "--frames", "40", "--fds-event", "12:eject", "--ring-out",
                                      (dir / "ring.txt").string()});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=12 eject (drive already empty)\n")) << r.out;
    EXPECT_EQ("0 side 0 inserted (power-on)\n10 ejected (hle)\n", ring("fds.side"));
    EXPECT_NE(std::string::npos, ring("fds.hle").find("12 cancel side=1 step=2\n")) << ring("fds.hle");
    EXPECT_NE(std::string::npos, r.out.find("\nfds: side -1 in the drive at exit, ")) << r.out;
}

// The environment sits below the command line; a bad word stops the run.
TEST_F(DiskHleRun, TakesTheSourcesInOrderAndRefusesBadWords) {
    setenv("ZANDREL_FDS_HLE", "off", 1);
    run_result r = runner("one.fds", {"--fds-hle", "auto-swap", "--frames", "1"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("fds hle: auto-swap REFUSED (cli): the image has one side, fast-load off (env)\n"))
        << r.out;
    r = runner("two.fds", {"--fds-hle", "fast-load+auto", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--fds-hle: unknown word at 'auto' (auto-swap, fast-load, all, off)\n", r.err);
    setenv("ZANDREL_FDS_HLE", "swap", 1);
    r = runner("two.fds", {"--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("ZANDREL_FDS_HLE: unknown word at 'swap' (auto-swap, fast-load, all, off)\n", r.err);
}

// Presses from --fds-event and the input script: a peek, then a swap whose
// insert comes 30 frames later; the summary counts the disk-ID requests.
TEST_F(DiskHleRun, PressesTheDiskActionOnSchedule) {
    write_bytes(dir / "input.txt", std::string("10 DISK_ACTION\n"));
    run_result r = runner("two.fds", {"--fds-event", "5:action", "--input", (dir / "input.txt").string(), "--frames",
                                      "45", "--present-out", (dir / "p.png").string(), "--present-every", "5"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=5 disk action: peek (side 0, target -1)\n"
                                            "[cyc disk] f=10 eject side 0 (disk action)\n"
                                            "[cyc disk] f=10 disk action: swap (side -1, target 1)\n"
                                            "[cyc disk] f=40 insert side 1 (disk action)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nfds hle: HLE OFF; 2 disk-ID requests seen, 0 auto swaps, 0 disk bumps, "
                                            "1 load span, "))
        << r.out;
    // The panel shows from the first press on, not before it.
    run_result plain = runner("two.fds", {"--frames", "6", "--present-out", (dir / "q.png").string(),
                                          "--present-every", "5"});
    ASSERT_EQ(0, plain.code) << plain.err;
    EXPECT_EQ(read_text(dir / "q_00000.png"), read_text(dir / "p_00000.png"));
    EXPECT_NE(read_text(dir / "q_00005.png"), read_text(dir / "p_00005.png"));
}

// A state saved while the swap's insert is pending carries it: the loaded
// run inserts at the frame the saved one would have.
TEST_F(DiskHleRun, ASaveStateCarriesThePendingSwap) {
    std::string state = (dir / "s.state").string();
    run_result r = runner("two.fds", {"--fds-event", "5:action", "--fds-event", "10:action", "--frames", "21",
                                      "--save-state", "20:" + state});
    ASSERT_EQ(0, r.code) << r.err;
    r = runner("two.fds", {"--load-state", state, "--frames", "45"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("state: loaded " + state + ", continuing at frame 21\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=40 insert side 1 (disk action)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nfds: side 1 in the drive at exit, ")) << r.out;

    // The HLE's record and the action's chunk are sections of their own;
    // the state is refused without the one or with a chunk of another
    // version.
    std::vector<uint8_t> image = read_file(state);
    EXPECT_EQ(80u, state_find(image, "FDSH").length);
    state_section host = state_find(image, "HOST");
    ASSERT_EQ(40u, host.length);
    std::vector<uint8_t> no_hle = image, version_2 = image;
    std::memcpy(&no_hle[state_find(no_hle, "FDSH").head], "FDSX", 4);
    state_put_u32(version_2, host.data, 2);
    const std::pair<std::vector<uint8_t>*, const char*> refusals[] = {
        {&no_hle, "save state of another disk image or FDS options"},
        {&version_2, "save state's host section does not match this host"},
    };
    for (const auto& [bytes, why] : refusals) {
        write_bytes(dir / "bad.state", *bytes);
        r = runner("two.fds", {"--load-state", (dir / "bad.state").string(), "--frames", "25"});
        EXPECT_EQ(2, r.code);
        EXPECT_NE(std::string::npos, r.err.find(why)) << r.err;
    }
}

}  // namespace
