// The disk sound unit: its registers and rule sets, the modulator's pitch
// offset, the output level, the frame log's block and the dump lines; and
// the test BIOS's tone measured from the machine's audio output.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "cyc/cart/cart.h"
#include "cyc/diag/ring.h"
#include "cyc/disk/audio.h"
#include "cyc/disk/drive.h"
#include "support/disk_image.h"
#include "support/program_run.h"
#include "support/tone.h"

namespace {

using namespace cyc_test;

// The unit sits in the global cartridge, so tests can set up its inner state directly where the
// registers offer no way.
cyc_fds_audio& unit() { return cyc_cart.fds.audio; }


// Booting again gives a loop a fresh unit under another rule set. ASSERT_TRUE needs a void
// function, and its failure leaves only boot, not the calling test.
void boot(int32_t profile = 0) { ASSERT_TRUE(boot_disk(disk_image({disk_side{}}), disk_options(profile))); }

TEST(DiskAudio, ResetAndRegisterCopies) {
    boot();
    EXPECT_EQ(232, unit().master_speed);
    // Each register gets the low byte of its own address, 0x80 to 0x8A, so a copy stored in the
    // wrong place shows.
    for (uint16_t a = 0x4080; a <= 0x408A; a++) fds_put(a, uint8_t(a));
    for (int i = 0; i < 11; i++) EXPECT_EQ(0x80 + i, unit().regs[i]);
    fds_put(0x4023, 0x01);  // sound registers off
    fds_put(0x4089, 0x03);
    // The loop's 0x89 leaves 1 in the two volume bits; had the later 0x03 been accepted, the
    // volume would be 3.
    EXPECT_EQ(1, unit().master_vol) << "$89 stands; the write while off is ignored";
    uint8_t v = 0;
    EXPECT_FALSE(cyc_fds_cpu_read(0x4090, &v));
}

TEST(DiskAudio, WavetableOpenForWriting) {
    boot();
    fds_put(0x4040 + 5, 0x7F);
    EXPECT_EQ(0, unit().wave[5]) << "closed";
    // Bit 7 of $4089 opens the table. Samples have six bits, so 0x7F is stored as 63.
    fds_put(0x4089, 0x80);
    fds_put(0x4040 + 5, 0x7F);
    EXPECT_EQ(63, unit().wave[5]);
    EXPECT_EQ(0xC0 | 63, fds_get(0x4045, 0xC0)) << "read at its own index, open bus above";
    fds_put(0x4089, 0x00);
    // With the table closed the address no longer selects the entry: $4045 returns entry 9, not
    // entry 5.
    unit().wave_pos = 9;
    unit().wave[9] = 21;
    EXPECT_EQ(21, fds_get(0x4045)) << "closed: the current position's sample";
}

TEST(DiskAudio, ModulatorPitchOffset) {
    boot();
    fds_put(0x4082, 0x00);
    fds_put(0x4083, 0x01);        // frequency $100
    fds_put(0x4084, 0x80 | 32);   // gain 32
    fds_put(0x4085, 1);
    // Counter 1 times gain 32 times frequency 256, divided by 1024, gives 8.
    EXPECT_EQ(8, unit().mod_out);
    // The counter is a signed seven-bit value, so 0x40 is its lowest, -64.
    fds_put(0x4085, 0x40);
    EXPECT_EQ(-64, unit().mod_counter);
}

TEST(DiskAudio, ModulatorTableSteps) {
    boot();
    fds_put(0x4087, 0x80);  // stopped: the table is writable
    // Each write fills two entries and moves the position by two, which is why two writes leave it
    // at 4.
    fds_put(0x4088, 4);     // entries 0 and 1
    fds_put(0x4088, 1);     // entries 2 and 3
    EXPECT_EQ(4, unit().mod_pos);
    EXPECT_EQ(4, unit().mod_table[1]);
    EXPECT_EQ(1, unit().mod_table[3]);
    unit().mod_pos = 0;
    unit().mod_counter = 20;
    fds_put(0x4086, 0xFF);
    fds_put(0x4087, 0x0F);  // running at the highest rate
    // Clocks until the position moves, which is when the entry it stood on is applied. The limit
    // of 40 turns a stuck modulator into a failed check instead of an endless loop.
    for (int i = 0; i < 40 && unit().mod_pos == 0; i++) cyc_fds_audio_clock();
    EXPECT_EQ(0, unit().mod_counter) << "entry 4 resets the counter";
    // Entry 2 holds the 1 written above; adding it to 63 leaves the seven-bit range and lands on
    // -64.
    unit().mod_pos = 2;
    unit().mod_counter = 63;
    for (int i = 0; i < 40 && unit().mod_pos == 2; i++) cyc_fds_audio_clock();
    EXPECT_EQ(-64, unit().mod_counter) << "entry 1 at 63 wraps";
    unit().mod_pos = 10;
    fds_put(0x4088, 7);
    EXPECT_EQ(0, unit().mod_table[10]) << "the running modulator's table is not written";
    EXPECT_EQ(10, unit().mod_pos);
}

// A loaded record is outside input: positions past the tables wrap into
// them instead of reaching past them.
TEST(DiskAudio, PositionsOfALoadedRecordStayInTheirTables) {
    boot();
    // 200 & 63 is 8, so the table write below must land in entries 8 and 9, and the wave read must
    // return entry 8.
    unit().mod_pos = 200;
    unit().wave_pos = 200;
    unit().wave[200 & 63] = 9;
    fds_put(0x4087, 0x80);
    fds_put(0x4088, 3);
    EXPECT_EQ(3, unit().mod_table[200 & 63]);
    EXPECT_EQ(3, unit().mod_table[201 & 63]);
    EXPECT_EQ(9, fds_get(0x4040) & 0x3F);
    fds_put(0x4086, 0xFF);
    fds_put(0x4087, 0x0F);
    // No value is checked after this; it takes the clocking path through the same state with the
    // modulator running.
    for (int i = 0; i < 100; i++) cyc_fds_audio_clock();
}

TEST(DiskAudio, OutputLevel) {
    struct row {
        uint8_t gain, master_vol, sample, level;
    };
    // Gain counts up to 32: 50 gives the same level, though $4090 still reads back 50. The last
    // row is 63 * 16/32 * 2/3 = 21.
    const row rows[] = {{32, 0, 63, 63}, {32, 3, 63, 24}, {50, 0, 63, 63}, {16, 1, 63, 21}};
    for (const row& r : rows) {
        boot();
        // Bit 7 sets the gain directly instead of starting the envelope. The sample then needs the
        // table open, and the table is closed again before the clock that works out the level.
        fds_put(0x4080, uint8_t(0x80 | r.gain));
        fds_put(0x4089, uint8_t(0x80 | r.master_vol));
        fds_put(0x4040, r.sample);
        fds_put(0x4089, r.master_vol);
        cyc_fds_audio_clock();
        EXPECT_EQ(r.level, unit().out) << int(r.gain) << " " << int(r.master_vol);
        EXPECT_EQ(r.gain, fds_get(0x4090) & 0x3F) << "the gain as set";
    }
}

TEST(DiskAudio, HaltByRuleSet) {
    for (int32_t profile : {0, 1}) {
        boot(profile);
        unit().wave_pos = 17;
        // Bit 7 of $4083 halts the wave. Rule set 1 resets the position at the write itself, rule
        // set 0 not until the next clock.
        fds_put(0x4083, 0x80);
        EXPECT_EQ(profile == 1 ? 0 : 17, unit().wave_pos) << profile;
        cyc_fds_audio_clock();
        EXPECT_EQ(0, unit().wave_pos) << profile;
    }
}

TEST(DiskAudio, RevisedRulesHoldTheOutputWhileTheTableIsOpen) {
    for (int32_t profile : {0, 2}) {
        boot(profile);
        // Gain 32 at master volume 0 passes a sample through unchanged, so 40 and 10 can be
        // compared with the output directly.
        fds_put(0x4080, 0x80 | 32);
        fds_put(0x4089, 0x80);
        fds_put(0x4040, 40);
        fds_put(0x4089, 0x00);
        cyc_fds_audio_clock();
        ASSERT_EQ(40, unit().out);
        fds_put(0x4089, 0x80);
        fds_put(0x4040, 10);
        cyc_fds_audio_clock();
        EXPECT_EQ(profile == 2 ? 40 : 10, unit().out) << profile;
    }
}

TEST(DiskAudio, EnvelopeMovesTheGain) {
    boot();
    fds_put(0x408A, 1);
    fds_put(0x4080, 0x40);  // speed 0, rising: a step every 8 cycles
    // 24 clocks are three steps, from gain 0 to 3, yet they must leave a single record in the
    // ring.
    for (int i = 0; i < 8 * 3; i++) cyc_fds_audio_clock();
    EXPECT_EQ(3, unit().vol.gain);
    std::vector<cyc_event> env = ring_records(CYC_EV_FDS_ENV);
    ASSERT_EQ(1u, env.size()) << "folded within the frame";
    EXPECT_EQ(3u, env[0].b);
}

TEST(DiskAudio, HardwareOutputIsLowPassed) {
    boot(2);
    unit().out = 63;
    // Each call advances the filter by one step. Starting from zero, the first call covers only
    // the fraction 0.006996619374217472 of the way to the full level, and 20000 more bring it
    // there. Rule set 0 has no filter and gives the full level at once.
    double first = cyc_fds_audio_output();
    EXPECT_NEAR(63 * 0.00566917917977328 * 0.006996619374217472, first, 1e-12);
    for (int i = 0; i < 20000; i++) cyc_fds_audio_output();
    EXPECT_NEAR(63 * 0.00566917917977328, cyc_fds_audio_output(), 1e-6);
    boot(0);
    unit().out = 63;
    EXPECT_DOUBLE_EQ(63 * 0.004, cyc_fds_audio_output());
}

TEST(DiskAudio, ExportBlockAndDump) {
    boot();
    unit().vol = {1, 2, 3, 4};
    unit().mod_out = -2;
    unit().wave[63] = 0x2A;
    unit().mod_table[0] = 5;
    uint8_t block[CYC_FDS_AUDIO_EXPORT_SIZE + 1] = {};
    // A guard byte just past the block shows whether the export writes more than its 171 bytes.
    block[CYC_FDS_AUDIO_EXPORT_SIZE] = 0xEE;
    ASSERT_EQ(171u, cyc_fds_audio_export_state(block));
    EXPECT_EQ(0xEE, block[171]);
    EXPECT_EQ(1, block[0]);
    EXPECT_EQ(4, block[3]);
    EXPECT_EQ(232, block[10]);
    EXPECT_EQ(232, block[21]);
    EXPECT_EQ(5, block[27]);
    // Bytes 91 and 94 are the lowest and highest byte of -2 as a little-endian 32-bit number.
    EXPECT_EQ(0xFE, block[91]);
    EXPECT_EQ(0xFF, block[94]);
    EXPECT_EQ(0x2A, block[170]);

    char text[2048] = {};
    // The stream gets one byte less than the array, so the last zero always ends the string. It is
    // buffered, so it must be closed before the text is read.
    FILE* f = fmemopen(text, sizeof text - 1, "w");
    cyc_fds_audio_print_state(f);
    std::fclose(f);
    std::string dump = text;
    EXPECT_EQ(0u, dump.find("fds.vol speed=1 gain=2 off=3 inc=4 freq=000 timer=0\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\nfds.sound master_speed=E8 "));
    EXPECT_NE(std::string::npos, dump.find(" 00 2A\nfds.mod_table 5000"));
}

// The BIOS plays a 439.95 Hz square (frequency 1031) with the drive empty.
TEST(DiskAudio, BiosTone) {
    cyc_fds_options o = disk_options();
    o.boot_side = -1;
    ASSERT_TRUE(boot_disk(disk_image({disk_side{}}), o));
    // The recording is split by the marker byte the program stores at address 0x00; a part for
    // 0xFF exists only if the BIOS reached its end.
    std::map<int, samples> parts = record_by_marker(0x00, 3000000);
    ASSERT_EQ(1u, parts.count(0xFF)) << "the BIOS did not finish";
    // The outer tenths are dropped so that the start and end of the tone do not disturb the
    // measurement.
    const samples s = middle(parts[2], 0.1, 0.9);
    ASSERT_GT(s.size(), 10000u);
    // The clock times the frequency, over 65536 per table position and 64 positions per period.
    const double hz = 1789772.6666666667 * 1031 / 65536 / 64;
    EXPECT_NEAR(hz, fundamental_hz(s), hz * 0.002);
    // A square jumps between its levels, which a smooth wave of the same pitch would not do.
    EXPECT_GT(largest_step(s), 3000);
}

}  // namespace
