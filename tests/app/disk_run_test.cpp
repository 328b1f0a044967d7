// A disk image through the runner: the BIOS it needs, the disk options, the
// "fds:" lines, the scheduled disk events, the disk sound in --wav-out, the
// frame log's disk audio block and the dump's "fds." lines; and what this
// build refuses because it does not have it yet.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/disk/disk_state.h"
#include "cyc/state/hash.h"
#include "../support/disk_image.h"
#include "../support/frame_log_file.h"
#include "../support/run_binary.h"
#include "../support/scratch.h"
#include "../support/state_image.h"
#include "../support/testroms.h"
#include "../support/text_file.h"
#include "../support/tone.h"

namespace fs = std::filesystem;

namespace {

using namespace cyc_test;

// Runs the runner binary on disk images built in a scratch folder and judges it from outside, by
// exit code, output, error text and the files it leaves. SetUp writes the BIOS, a one-side image
// and a two-side image; run and runner put the real paths in place of {dir} and {bios} before the
// process starts. Where a test needs several runs, a disk save, an IPS patch or a save state in
// that folder is the link between them, so the order of those runs matters.
class DiskRun : public ::testing::Test {
protected:
    void SetUp() override {
        bios = install_test_bios(dir);
        write_bytes(dir / "disk.fds", disk_image({disk_side{}}));
        write_bytes(dir / "two.fds", disk_image({one_file_side(16), one_file_side(16, 1)}));
        // Kept for loaded_line, because the runner prints this CRC when it accepts the BIOS.
        bios_crc = cyc_crc32(test_bios().data(), 8192);
    }
    // "{dir}" stands for the test's folder, "{bios}" for the test BIOS.
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> names[] = {{"{dir}", dir.string()}, {"{bios}", bios.string()}};
        // Each name is searched for again from the start until none is left, so a value must not
        // contain its own placeholder: the loop would then never end.
        for (const auto& [name, value] : names)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
        return text;
    }
    run_result run(const char* binary, std::initializer_list<const char*> args) const {
        std::vector<std::string> expanded;
        for (const char* a : args) expanded.push_back(expand(a));
        return run_binary(binary, expanded, dir);
    }
    // Adds no options of its own: a call has to pass --fds-bios itself, and one without it gets
    // the refusal that BiosRefusals checks.
    run_result runner(std::initializer_list<const char*> args) const { return run(CYC_RUNNER_BIN, args); }
    // Builds the line the runner prints once image and BIOS are accepted, for example "2 sides"
    // for two.fds and "1 side" for disk.fds. The last word, drive, is "loaded" or "empty". Most
    // callers look for it at offset 0, so nothing may be printed ahead of it.
    std::string loaded_line(const char* image, unsigned sides, const char* drive) const {
        char line[512];
        std::snprintf(line, sizeof line, "fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n",
                      expand(image).c_str(), sides, sides == 1 ? "" : "s", bios.c_str(), unsigned(bios_crc), drive);
        return line;
    }

    // Has to stay above dir, whose initializer reads scratch.path.
    scratch_folder scratch;
    fs::path dir = scratch.path;
    fs::path bios;
    uint32_t bios_crc = 0;
};

// The BIOS writes a file on the disk: the bytes stay in memory, as the
// summary says.
TEST_F(DiskRun, RunsWithTheBiosAndSaysWhatItKept) {
    run_result r = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "60"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0u, r.out.find(loaded_line("{dir}/disk.fds", 1, "loaded"))) << r.out;
    size_t end = r.out.find("\nfds: side 0 in the drive at exit, ");
    ASSERT_NE(std::string::npos, end) << r.out;
    unsigned written = 0;
    unsigned long long events = 0;
    // sscanf stops at the first mismatch, so a result of 2 also proves the literal text between
    // the two numbers, including the "in memory only" remark and the count of 0 disk saves.
    ASSERT_EQ(2, std::sscanf(r.out.c_str() + end,
                             "\nfds: side 0 in the drive at exit, %u disk bytes written, 0 disk saves written (no "
                             "--save-file: in memory only), %llu FDS events recorded\n",
                             &written, &events))
        << r.out;
    EXPECT_GT(written, 30u);
    EXPECT_GT(events, 1000u);
}

TEST_F(DiskRun, BiosRefusals) {
    // The size is right, so the refusal can only come from the content, by its CRC.
    write_bytes(dir / "other.rom", std::vector<uint8_t>(8192, 0xEA));
    run_result r = runner({"{dir}/disk.fds", "--fds-bios", "{dir}/other.rom", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s (--fds-bios) is not the FDS BIOS: 8192 bytes, CRC32 %08X; expected 8192 bytes, CRC32 "
                  "5E607DCF.\nTo use the right file, give --fds-bios the RAM Adapter BIOS.\n",
                  (dir / "other.rom").c_str(), unsigned(cyc_crc32(std::vector<uint8_t>(8192, 0xEA).data(), 8192)));
    EXPECT_EQ(text, r.err);
    r = runner({"{dir}/disk.fds", "--fds-bios", "{dir}/missing.rom", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand("Cannot read the FDS BIOS {dir}/missing.rom (--fds-bios).\n"), r.err);
    // A device is refused unread, never read forever.
    r = run(CYC_RUNNER_BIN, {"{dir}/disk.fds", "--fds-bios", "/dev/zero", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("Cannot read the FDS BIOS /dev/zero (--fds-bios).\n", r.err);
    // With no BIOS named at all, the message tells where one can come from, instead of naming a
    // file that failed.
    r = runner({"{dir}/disk.fds", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expand("{dir}/disk.fds needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, give "
                     "--fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
                     "config.ini; headless runs do not).\n"),
              r.err);
}

// The descriptor's checks measure a disk program by the disk board's record.
TEST_F(DiskRun, CheckedProgramRefusesTheDiskAfterLoadingIt) {
    run_result r = run(CYC_RUNNER_CHECKED_BIN, {"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "1"});
    EXPECT_EQ(2, r.code);
    // The loaded line is the whole output: disk and BIOS were accepted first, and only then did
    // the metadata check end the run.
    EXPECT_EQ(loaded_line("{dir}/disk.fds", 1, "loaded"), r.out);
    EXPECT_EQ("Cartridge metadata differs from the compiled program; regenerate native code\n", r.err);
}

TEST_F(DiskRun, NotBuiltYet) {
    // The arrays behind the args lists live as long as the table, because its rows are
    // brace-initialized in place. With a constructor in refusal, or rows copied into a vector,
    // args would point at arrays that are gone.
    struct refusal {
        std::initializer_list<const char*> args;
        const char* err;
    };
    // The script form of the action that another row asks for with --fds-event; both routes have
    // to end in the same message.
    write_bytes(dir / "action.txt", std::string("5 DISK_ACTION\n"));
    const refusal refusals[] = {
        {{"{dir}/disk.fds", "--fds-bios", "{bios}", "--headless", "--fds-hle", "all"},
         "--fds-hle: this build has no disk HLE yet\n"},
        {{"{dir}/disk.fds", "--fds-bios", "{bios}", "--acccoin"}, "--acccoin/--spam need a cartridge\n"},
        {{"{dir}/disk.fds", "--fds-bios", "{bios}", "--headless", "--fds-event", "3:action"},
         "disk action: this build has no disk action controller yet\n"},
        {{"{dir}/disk.fds", "--fds-bios", "{bios}", "--input", "{dir}/action.txt"},
         "disk action: this build has no disk action controller yet\n"},
    };
    for (const refusal& f : refusals) {
        run_result r = runner(f.args);
        EXPECT_EQ(2, r.code) << f.err;
        EXPECT_EQ(f.err, r.err);
    }
}

TEST_F(DiskRun, OptionsReachTheDrive) {
    run_result r = runner({"{dir}/two.fds", "--fds-bios", "{bios}", "--frames", "1", "--fds-boot-disk", "1B",
                           "--fds-profile", "hardware", "--fds-write-at", "mesen", "--state-frame", "0",
                           "--state-out", "{dir}/state.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find(loaded_line("{dir}/two.fds", 2, "loaded")));
    std::string dump = read_text(dir / "state.txt");
    // "1B" is side 1, counted from 0, and "hardware" shows as profile 2. Searching for the two
    // lines as one string also fixes that they stand next to each other.
    size_t side = dump.find("fds.side 1\nfds.profile 2\n");
    ASSERT_NE(std::string::npos, side) << dump;
    // The order of the dump is part of the check: side and profile before fds.vol, and
    // fds.mod_table before the first "cart." line.
    EXPECT_LT(side, dump.find("fds.vol "));
    EXPECT_LT(dump.find("fds.mod_table "), dump.find("cart."));

    r = runner({"{dir}/two.fds", "--fds-bios", "{bios}", "--frames", "1", "--fds-boot-disk", "none"});
    EXPECT_EQ(0u, r.out.find(loaded_line("{dir}/two.fds", 2, "empty")));
}

// Events apply before their frame, in the order they were scheduled.
TEST_F(DiskRun, ScheduledDiskEvents) {
    // The script supplies frames 4, 4 and 6, the command line frames 2, 3 and 5, so the expected
    // text holds only if the runner merges both sources by frame. At frame 4 the select has to
    // come before the insert, which takes the side just selected.
    write_bytes(dir / "events.txt", std::string("4 DISK_SELECT 1B\n4 DISK_INSERT\n6 DISK_EJECT\n"));
    run_result r = runner({"{dir}/two.fds", "--fds-bios", "{bios}", "--frames", "8", "--fds-event", "2:eject",
                           "--fds-event", "3:eject", "--fds-event", "5:insert=1A", "--input", "{dir}/events.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    // Searched for as one piece, so no other line may come between these. "1A" is side 0, and it
    // is refused at frame 5 because side 1 has been in the drive since frame 4.
    const char* expected =
        "[cyc disk] f=2 eject\n"
        "[cyc disk] f=3 eject (drive already empty)\n"
        "[cyc disk] f=4 select side 1\n"
        "[cyc disk] f=4 insert side 1\n"
        "[cyc disk] f=5 insert side 0 (refused: drive not empty or no such side)\n"
        "[cyc disk] f=6 eject\n";
    EXPECT_NE(std::string::npos, r.out.find(expected)) << r.out;
    // Side -1 stands for an empty drive, here after the eject of frame 6.
    EXPECT_NE(std::string::npos, r.out.find("\nfds: side -1 in the drive at exit, ")) << r.out;
}

TEST_F(DiskRun, FrameLogCarriesTheDiskAudioBlock) {
    run_result r = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "2", "--frame-log", "{dir}/f.log"});
    ASSERT_EQ(0, r.code) << r.err;
    frame_log log = read_frame_log(dir / "f.log");
    ASSERT_EQ("", log.error);
    ASSERT_EQ(2u, log.records.size());
    EXPECT_EQ(171u, log.records[1].sizes[5]);
    EXPECT_EQ(32768u, log.records[1].sizes[2]) << "the adapter's RAM";
    // Stops the test before byte 10 is read from a block that is too short or absent.
    ASSERT_EQ(171u, log.records[1].disk_audio.size());
    EXPECT_EQ(232, log.records[1].disk_audio[10]) << "master speed";
}

// The BIOS plays a square of frequency 1031 with the drive empty.
TEST_F(DiskRun, ToneInTheWav) {
    run_result r = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--fds-boot-disk", "none", "--frames", "30",
                           "--wav-out", "{dir}/tone.wav"});
    ASSERT_EQ(0, r.code) << r.err;
    std::string wav = read_text(dir / "tone.wav");
    // 44 bytes of WAV header, then two bytes a sample: more than 20000 samples are needed for the
    // measurement.
    ASSERT_GT(wav.size(), 44u + 2 * 20000);
    samples s;
    // Samples are 16-bit little-endian. The uint8_t casts keep a negative char from spreading its
    // sign over the high byte: bytes 80 01 give 0x0180 = 384, where a signed 80 would set all the
    // upper bits.
    for (size_t at = 44; at + 1 < wav.size(); at += 2) s.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
    const samples tone = middle(s, 0.2, 0.8);
    // The CPU clock times the frequency value, divided by 65536 for one wave step and by 64 for
    // the steps of a wave: about 439.94 Hz. The tolerance of 0.2 percent below is then about 0.88
    // Hz either way.
    const double hz = 1789772.6666666667 * 1031 / 65536 / 64;
    EXPECT_NEAR(hz, fundamental_hz(tone), hz * 0.002);
    // Pitch alone doesn't tell a square from a smoother wave; the steep jump between its two
    // levels does.
    EXPECT_GT(largest_step(tone), 3000);
}

// The count of the end-of-run "fds:" line; -1 without one.
int disk_bytes_written(const std::string& out) {
    // The leading newline ties the match to the start of a line.
    size_t at = out.find("\nfds: side ");
    // bytes keeps its -1 when the line is absent or sscanf stops early, so callers can tell that
    // from a true count of 0. The side is read with %d because an empty drive prints as -1.
    int side = 0, bytes = -1;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "\nfds: side %d in the drive at exit, %d", &side, &bytes);
    return bytes;
}

// ---- Disk saves ------------------------------------------------------------------

// The BIOS writes its file and stops the motor: 60 frames later the disk
// save holds the side. The next run puts it back, and the BIOS's write
// then changes nothing.
TEST_F(DiskRun, DiskSaveFoundAgainInTheNextRun) {
    run_result a = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "200", "--save-file", "{dir}/d.sav"});
    ASSERT_EQ(0, a.code) << a.err;
    EXPECT_EQ(0u, a.out.find(expand("fds: no disk save yet at {dir}/d.sav; writes will be saved there\n")));
    long frame = 0;
    // No disk events are scheduled in this run, so the first "[cyc disk]" line has to be the one
    // about the save.
    size_t saved = a.out.find("[cyc disk] f=");
    ASSERT_NE(std::string::npos, saved) << a.out;
    ASSERT_EQ(1, std::sscanf(a.out.c_str() + saved, "[cyc disk] f=%ld saved 1 changed side to ", &frame));
    EXPECT_GT(frame, 60);
    EXPECT_LT(frame, 200) << "saved when idle, before the exit";
    EXPECT_NE(std::string::npos, a.out.find(expand(" disk bytes written, 1 disk save written to {dir}/d.sav, ")));
    std::vector<uint8_t> file = read_file(dir / "d.sav");
    // With one changed side the file is 44 + 12 + 65500 = 65556 bytes, the same number the next
    // run's fds.load ring line reports.
    ASSERT_EQ(44u + 12 + 65500, file.size());

    run_result b = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "200", "--save-file", "{dir}/d.sav",
                           "--ring-out", "{dir}/ring.txt"});
    ASSERT_EQ(0, b.code) << b.err;
    EXPECT_EQ(0u, b.out.find(expand("fds: disk save {dir}/d.sav: 1 changed side put back\n")));
    // Also shows that the summary was printed, since the helper gives -1 without it. Writing bytes
    // that are already on the disk doesn't count, which is why no save follows either.
    EXPECT_EQ(0, disk_bytes_written(b.out));
    EXPECT_NE(std::string::npos, b.out.find(expand(" 0 disk saves written to {dir}/d.sav, ")));
    EXPECT_NE(std::string::npos, read_text(dir / "ring.txt").find(" fds.load save-file sides=1 bytes=65556\n"));
    EXPECT_EQ(file, read_file(dir / "d.sav"));
}

// A save that fails its checks stops the run and stays as it is.
TEST_F(DiskRun, RefusedDiskSaveStopsTheRun) {
    // Makes a valid save, but for the two-side image; the refused runs below all use disk.fds.
    ASSERT_EQ(0, runner({"{dir}/two.fds", "--fds-bios", "{bios}", "--frames", "90", "--save-file", "{dir}/two.sav"}).code);
    std::vector<uint8_t> flipped = read_file(dir / "two.sav");
    // One bit changes and the length stays right, so only a check of the content can notice. This
    // file also belongs to the other image, yet the expected reason is "corrupt or truncated": the
    // integrity check comes before the comparison with the image.
    flipped[200] ^= 1;
    write_bytes(dir / "flipped.sav", flipped);
    // One byte less than the 44 that a save holds besides its side's 12 + 65500.
    write_bytes(dir / "short.sav", std::vector<uint8_t>(43, 0));
    const struct {
        const char* file;
        const char* reason;
    } refusals[] = {
        {"two.sav", "made for a different disk image"},
        {"flipped.sav", "corrupt or truncated"},
        {"short.sav", "corrupt or truncated"},
    };
    for (const auto& f : refusals) {
        std::string path = (dir / f.file).string();
        std::vector<uint8_t> before = read_file(path);
        run_result r = run_binary(CYC_RUNNER_BIN, {(dir / "disk.fds").string(), "--fds-bios", bios.string(),
                                                   "--frames", "90", "--save-file", path}, dir);
        EXPECT_EQ(2, r.code) << f.file;
        EXPECT_EQ("disk save " + path + " is " + f.reason +
                      "; not applied, left as it is (move it away to start from the image)\n",
                  r.err);
        // Even the loaded line is absent, so the refusal comes before the runner reports the disk.
        EXPECT_EQ("", r.out);
        EXPECT_EQ(before, read_file(path)) << f.file;
    }
}

TEST_F(DiskRun, SaveFilesThatAreNotAllowed) {
    // A second name for the image. With the "./disk.fds" row it shows that the runner compares
    // files and not the spelling of paths.
    fs::create_symlink(dir / "disk.fds", dir / "link.fds");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever;
    // the runner has to look at the file type first.
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    struct refusal {
        std::initializer_list<const char*> args;
        const char* err;
    };
    const refusal refusals[] = {
        {{"--save-file", "{dir}/disk.fds"}, "{dir}/disk.fds is the disk image; saves never write the image\n"},
        {{"--save-file", "{dir}/link.fds"}, "{dir}/link.fds is the disk image; saves never write the image\n"},
        {{"--fds-export-ips", "{dir}/./disk.fds"}, "{dir}/./disk.fds is the disk image; saves never write the image\n"},
        {{"--fds-import-ips", "{dir}/disk.fds"}, "{dir}/disk.fds is the disk image; saves never write the image\n"},
        {{"--save-file", "{dir}/s", "--fds-export-ips", "{dir}/s"},
         "the disk save and --fds-export-ips must be different files\n"},
        {{"--save-file", "{dir}/fifo"}, "--save-file {dir}/fifo: not a regular file\n"},
        {{"--fds-import-ips", "{dir}/fifo"}, "cannot read {dir}/fifo\n"},
        {{"--fds-import-ips", "/dev/zero"}, "cannot read /dev/zero\n"},
        {{"--save-file", "{dir}"}, "--save-file {dir}: not a regular file\n"},
    };
    for (const refusal& f : refusals) {
        std::vector<std::string> args = {expand("{dir}/disk.fds"), "--fds-bios", bios.string(), "--frames", "5"};
        for (const char* a : f.args) args.push_back(expand(a));
        run_result r = run_binary(CYC_RUNNER_BIN, args, dir, 20);
        EXPECT_EQ(2, r.code) << f.err;
        // The expected text goes through expand as well, because the messages quote the path as it
        // was given.
        EXPECT_EQ(expand(f.err), r.err);
    }
    // Rebuilt from scratch and compared, this shows that none of the refused runs changed the
    // image.
    EXPECT_EQ(disk_image({disk_side{}}), read_file(dir / "disk.fds"));
}

// The export rebuilds the image file's form from the tracks; imported into
// a fresh run and exported again, it gives the same patch.
TEST_F(DiskRun, MesenSaveExportedThenImported) {
    run_result a = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "200", "--fds-export-ips",
                           "{dir}/a.ips"});
    ASSERT_EQ(0, a.code) << a.err;
    std::string patch = read_text(dir / "a.ips");
    ASSERT_EQ(0u, patch.find("PATCH"));
    // An IPS patch ends with the marker "EOF". Finding it straight after the BIOS's text means
    // those bytes are the end of the last record.
    EXPECT_NE(std::string::npos, patch.find("WRITTEN BY BIOS!EOF")) << "the file the BIOS wrote";

    // With an empty drive and a single frame the BIOS can't write its file in this run, so
    // whatever b.ips and b.sav hold came from the imported patch.
    run_result b = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "1", "--fds-boot-disk", "none",
                           "--fds-import-ips", "{dir}/a.ips", "--fds-export-ips", "{dir}/b.ips", "--save-file",
                           "{dir}/b.sav", "--ring-out", "{dir}/ring.txt"});
    ASSERT_EQ(0, b.code) << b.err;
    EXPECT_NE(std::string::npos,
              b.out.find(expand("fds: Mesen save {dir}/a.ips: 1 side from it (written to the disk save at the next "
                                "save)\n")));
    EXPECT_EQ(patch, read_text(dir / "b.ips"));
    EXPECT_TRUE(fs::exists(dir / "b.sav"));
    char load[64];
    // The byte count in the ring line is the length of the patch file, not of the side it
    // rebuilds.
    std::snprintf(load, sizeof load, " fds.load mesen-ips sides=1 bytes=%zu\n", patch.size());
    EXPECT_NE(std::string::npos, read_text(dir / "ring.txt").find(load));

    // The save written from the import puts the same blocks back.
    run_result c = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "1", "--fds-boot-disk", "none",
                           "--save-file", "{dir}/b.sav", "--fds-export-ips", "{dir}/c.ips"});
    ASSERT_EQ(0, c.code) << c.err;
    EXPECT_FALSE(fs::exists(dir / "c.ips")) << "nothing changed in this run";
}

TEST_F(DiskRun, MesenSavesNeedWholeSides) {
    std::vector<uint8_t> odd = disk_image({disk_side{}});
    // The 16-byte header and one side of 65500 bytes make 65516; five more give the 65521 that the
    // message names.
    odd.resize(odd.size() + 5);
    write_bytes(dir / "odd.fds", odd);
    // Refused for its format, so the message speaks of .qd and not of the image's length.
    write_bytes(dir / "disk.qd", disk_image({disk_side{}}, disk_layout::crc_bearing));
    run_result r = runner({"{dir}/odd.fds", "--fds-bios", "{bios}", "--headless", "--fds-export-ips", "{dir}/e.ips"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (65521 bytes)\n", r.err);
    r = runner({"{dir}/disk.qd", "--fds-bios", "{bios}", "--headless", "--fds-import-ips", "{dir}/e.ips"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n", r.err);
}

// ---- Save states --------------------------------------------------------------

// After frame 20 the BIOS is writing its file: the state holds an open
// write run. Loaded into a fresh run, it gives the hash lines the
// uninterrupted run wrote, and the events scheduled before it are passed
// over.
TEST_F(DiskRun, StateSavedMidWriteGoesOnAsIfNeverStopped) {
    run_result a = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "60", "--fds-event", "5:select=0",
                           "--hash-out", "{dir}/a.hash", "--save-state", "20:{dir}/s.state"});
    ASSERT_EQ(0, a.code) << a.err;
    // Both runs get the same event for frame 5. The first prints its refusal; the second continues
    // at frame 21, beyond that event, and has to print nothing for it.
    run_result b = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "60", "--fds-event", "5:select=0",
                           "--hash-out", "{dir}/b.hash", "--load-state", "{dir}/s.state"});
    ASSERT_EQ(0, b.code) << b.err;
    EXPECT_NE(std::string::npos, a.out.find("[cyc disk] f=5 select side 0 (refused"));
    EXPECT_EQ(std::string::npos, b.out.find("[cyc disk]")) << b.out;

    std::vector<uint8_t> state = read_file(dir / "s.state");
    state_section disk = state_find(state, "FDSM");
    // The section holds the whole 65500-byte side besides its 96 + 12 bytes of record, since the
    // side already differs from the image.
    ASSERT_EQ(96u + 12 + 65500, disk.length);
    EXPECT_EQ(1, state[disk.data + 56]) << "a write run is open";
    // The state is taken after frame 20, so the first run's lines count from 21: frames 21 to 59
    // make 39. The loaded run's file begins at frame 21 and is compared from its first line.
    const std::vector<std::string> straight = cyc_test::lines_from(read_text(dir / "a.hash"), 21);
    const std::vector<std::string> loaded = cyc_test::lines_from(read_text(dir / "b.hash"), 0);
    ASSERT_EQ(39u, straight.size());
    ASSERT_EQ(straight.size(), loaded.size());
    // ASSERT ends the loop at the first frame that differs, which is where the loaded run left the
    // original's path.
    for (size_t i = 0; i < straight.size(); i++) ASSERT_EQ(straight[i], loaded[i]) << "frame " << 21 + i;
    // Without this bound, two outputs lacking the summary would both give -1 and pass the
    // comparison that follows.
    EXPECT_GT(disk_bytes_written(a.out), 30);
    // The loaded run reports the full total, so the bytes written before the state was taken are
    // carried in it.
    EXPECT_EQ(disk_bytes_written(a.out), disk_bytes_written(b.out));
}

// A disk program's state belongs to its disk image and its disk options.
TEST_F(DiskRun, StateOfAnotherDiskOrOptionsIsRefused) {
    run_result a = runner({"{dir}/disk.fds", "--fds-bios", "{bios}", "--frames", "3", "--fds-profile", "mesen2",
                           "--save-state", "2:{dir}/s.state"});
    ASSERT_EQ(0, a.code) << a.err;
    write_bytes(dir / "other.fds", disk_image({one_file_side(3)}));
    std::vector<uint8_t> no_disk = read_file(dir / "s.state");
    // Renaming the section's tag hides it from the loader while every length and offset stays as
    // it was. The missing section then gets the same message as a foreign disk.
    std::memcpy(&no_disk[state_find(no_disk, "FDSM").head], "FDSX", 4);
    write_bytes(dir / "no_disk.state", no_disk);
    const char* const other = "save state of another disk image or FDS options";
    struct refusal {
        std::initializer_list<const char*> args;
        const char* state;
    };
    // Against the run that made the state, each row differs in a single point: the profile, the
    // boot disk, the image, or the state file itself.
    const refusal refusals[] = {
        {{"{dir}/disk.fds", "--fds-profile", "hardware"}, "s.state"},
        {{"{dir}/disk.fds", "--fds-profile", "mesen2", "--fds-boot-disk", "none"}, "s.state"},
        {{"{dir}/other.fds", "--fds-profile", "mesen2"}, "s.state"},
        {{"{dir}/disk.fds", "--fds-profile", "mesen2"}, "no_disk.state"},
    };
    for (const refusal& f : refusals) {
        std::vector<std::string> args;
        for (const char* arg : f.args) args.push_back(expand(arg));
        std::string state = (dir / f.state).string();
        // --load-state has to stay last here, because the path pushed after the loop is its value.
        for (const char* more : {"--fds-bios", "{bios}", "--frames", "3", "--load-state"}) args.push_back(expand(more));
        args.push_back(state);
        run_result r = run_binary(CYC_RUNNER_BIN, args, dir);
        EXPECT_EQ(2, r.code) << args[0];
        EXPECT_EQ("--load-state " + state + ": " + other + "\n", r.err) << args[0];
    }
}

}  // namespace
