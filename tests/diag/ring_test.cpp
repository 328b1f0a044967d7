// The event ring: capacity and wrap, folding of repeats, the dump format and
// the dump at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/ring.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

namespace {

std::string dump(uint32_t first = 0, uint32_t last = UINT32_MAX) {
    FILE* f = std::tmpfile();
    cyc_ring_dump(f, first, last);
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    size_t n = std::fread(text.data(), 1, text.size(), f);
    text.resize(n);
    std::fclose(f);
    return text;
}

// The record lines of a dump, without the three header lines.
std::string records(const std::string& text) {
    size_t at = 0;
    for (int i = 0; i < 3; i++) at = text.find('\n', at) + 1;
    return text.substr(at);
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_ring_reset();
        cyc_ring_muted = 0;
        cyc_hw.cycles = 0;
    }
};

TEST_F(Ring, KeepsTheNewestMillionRecords) {
    for (uint32_t i = 0; i <= CYC_RING_CAPACITY; i++) cyc_ring_record(CYC_EV_FDS_WRITE, uint16_t(i), i);
    EXPECT_EQ(CYC_RING_CAPACITY + 1ull, cyc_ring_count());
    EXPECT_EQ(1u, cyc_ring_oldest());
    cyc_event e;
    EXPECT_FALSE(cyc_ring_get(0, &e));
    ASSERT_TRUE(cyc_ring_get(1, &e));
    EXPECT_EQ(1u, e.b);
    ASSERT_TRUE(cyc_ring_get(CYC_RING_CAPACITY, &e));
    EXPECT_EQ(CYC_RING_CAPACITY, e.b);
    EXPECT_FALSE(cyc_ring_get(CYC_RING_CAPACITY + 1, &e));
    std::string text = dump();
    EXPECT_EQ(0u, text.find("# cyc event ring: 1048577 events recorded, 1048576 held (oldest index 1), "
                            "capacity 1048576\n# totals since power-on (repeats included): fds.write=1048577\n"));
    EXPECT_NE(std::string::npos, text.find("\n1 0 0 fds.write 0001 01\n"));
}

TEST_F(Ring, FoldsRepeatsWithinAFrame) {
    for (int i = 0; i < 300; i++) cyc_ring_record(CYC_EV_FDS_READ, 0x4031, 0x5A);
    EXPECT_EQ(1u, cyc_ring_count());
    EXPECT_EQ(300u, cyc_ring_kind_total(CYC_EV_FDS_READ));
    EXPECT_EQ("0 0 0 fds.read 4031 5A x300\n", records(dump()));

    cyc_ring_reset();
    for (int i = 0; i < 300; i++) {
        if (i == 150) cyc_frame_counter++;
        cyc_ring_record(CYC_EV_FDS_READ, 0x4031, 0x5A);
    }
    EXPECT_EQ("0 0 0 fds.read 4031 5A x150\n1 1 0 fds.read 4031 5A x150\n", records(dump()));
}

TEST_F(Ring, FoldingComparesWhatEachKindKeeps) {
    // ram.interp folds one 1 KB chunk and keeps the first PC.
    cyc_ring_record(CYC_EV_RAM_INTERP, 0x0200, 0x0000);
    cyc_ring_record(CYC_EV_RAM_INTERP, 0x0203, 0x0000);
    cyc_ring_record(CYC_EV_RAM_INTERP, 0x0400, 0x0400);
    // fds.env folds changing gains of one envelope and keeps the newest.
    cyc_ring_record(CYC_EV_FDS_ENV, 1, 10);
    cyc_ring_record(CYC_EV_FDS_ENV, 1, 11);
    cyc_ring_record(CYC_EV_FDS_ENV, 0, 12);
    // Other kinds never fold.
    cyc_ring_record(CYC_EV_FDS_WRITE, 0x4024, 1);
    cyc_ring_record(CYC_EV_FDS_WRITE, 0x4024, 1);
    EXPECT_EQ("0 0 0 ram.interp pc=0200 chunk=0000 x2\n"
              "1 0 0 ram.interp pc=0400 chunk=0400\n"
              "2 0 0 fds.env mod gain=11 x2\n"
              "3 0 0 fds.env volume gain=12\n"
              "4 0 0 fds.write 4024 01\n"
              "5 0 0 fds.write 4024 01\n",
              records(dump()));
}

TEST_F(Ring, IgnoresUnknownKindsAndRecordsNothingWhileMuted) {
    cyc_ring_record(CYC_EVENT_KINDS, 1, 2);
    cyc_ring_muted = 1;
    cyc_ring_record(CYC_EV_STATE, 0, 1);
    cyc_ring_record_ex(CYC_EV_MOD_CALL, 0x8000, 1, 2);
    cyc_ring_muted = 0;
    EXPECT_EQ(0u, cyc_ring_count());
    EXPECT_EQ(0u, cyc_ring_kind_total(CYC_EV_STATE));
    EXPECT_EQ(0u, cyc_ring_kind_total(CYC_EVENT_KINDS));
    EXPECT_STREQ("?", cyc_event_kind_name(CYC_EVENT_KINDS));
}

// On a cartridge of its own: a disk system that an earlier test left in
// notes its side in the ring at power-on.
TEST_F(Ring, PowerOnEmptiesTheRing) {
    std::vector<uint8_t> image = cyc_test::nrom_image{}.bytes();
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    cyc_ring_record(CYC_EV_STATE, 0, 1);
    cyc_frame_counter = 12;
    cyc_power_on(0);
    EXPECT_EQ(0u, cyc_ring_count());
    EXPECT_EQ(0u, cyc_ring_kind_total(CYC_EV_STATE));
    EXPECT_EQ(0u, cyc_frame_counter);
}

// One event of each detail shape, with the line the dump gives it.
struct dumped_event {
    uint32_t frame;
    uint64_t cycle;
    unsigned kind;
    uint16_t a;
    uint32_t b;
    int64_t extra;  // -1: recorded without one
    const char* line;
};

const dumped_event dumped_events[] = {
    {0, 0, CYC_EV_FDS_IRQ, 0, 3, -1, "fds.irq timerdisk"},
    {1, 29781, CYC_EV_FDS_ACK, 0x4030, 1, -1, "fds.ack 4030 cleared=timer "},
    {1, 29781, CYC_EV_FDS_BYTE, 0x2B, 0x4D000123, -1, "fds.byte pos=291 wrote=4D gap-end irq stored"},
    {1, 29781, CYC_EV_FDS_MOTOR, 1, 0, -1, "fds.motor off (end of side)"},
    {1, 29781, CYC_EV_FDS_REWIND, 0, 100, -1, "fds.rewind delay=100"},
    {1, 29781, CYC_EV_FDS_READY, 0, 7, -1, "fds.ready pos=7"},
    {1, 29781, CYC_EV_FDS_END, 0, 65500, -1, "fds.end length=65500"},
    {1, 29781, CYC_EV_FDS_SIDE, 2, 1, -1, "fds.side side 1 inserted (hle)"},
    {1, 29781, CYC_EV_FDS_SIDE, 0, 255, -1, "fds.side ejected"},
    {1, 29781, CYC_EV_FDS_CRC, 1, 0x1BEEF, -1, "fds.crc bad acc=BEEF"},
    {1, 29781, CYC_EV_FDS_WRUN, 3, 0x01000010, 20, "fds.wrun side=1 from=16 stored=20 changed=3"},
    {1, 29781, CYC_EV_FDS_WBLOCK, 0x0102, 3, 56, "fds.wblock side=1 code=2 mark=3 length=56"},
    {1, 29781, CYC_EV_FDS_SAVE, 5, 2, 131000, "fds.save saved (eject) sides=2 bytes=131000"},
    {1, 29781, CYC_EV_FDS_SAVE, 10, 2, 0, "fds.save FAILED (?) sides=2 bytes=0"},
    {1, 29781, CYC_EV_FDS_LOAD, 1, 2, 512, "fds.load mesen-ips sides=2 bytes=512"},
    {1, 40000, CYC_EV_VIEW_VALID, 0x0300, 4, -1, "view.valid pc=0300 view=4"},
    {1, 40000, CYC_EV_VIEW_REJECT, 0x0300, 5, -1, "view.reject pc=0300 view=5"},
    {1, 40000, CYC_EV_VIEW_INVALID, 0x0301, 4, -1, "view.invalid store=0301 view=4"},
    {1, 40000, CYC_EV_VIEW_EXIT, 0x0302, 4, -1, "view.exit pc=0302 view=4"},
    {1, 40000, CYC_EV_VIEW_FRAME, 2, 9, -1, "view.frame entries=9 validated=2"},
    {1, 40000, CYC_EV_FDS_AUDIO, 3, 4, -1, "fds.audio wave_steps=4 mod_steps=3"},
    {1, 40000, CYC_EV_FDS_IDREQ, 0xE1F8, 0xA, 255, "fds.idreq id@E1F8 matches=A drive=empty"},
    {1, 40000, CYC_EV_FDS_IDREQ, 0xE1F8, 0x2, 1, "fds.idreq id@E1F8 matches=2 drive=1"},
    {1, 40000, CYC_EV_FDS_IDBYTES, 0x0201, 0x04030201, 0x08070605,
     "fds.idbytes id=01 02 03 04 05 06 07 08 01 02"},
    {1, 40000, CYC_EV_FDS_SPAN, 0x8005, 100, 40, "fds.span first=100 frames=40 load_frames=5 fast"},
    {2, 40000, CYC_EV_FDS_HLE, 1, 3, 0xE445, "fds.hle config auto_swap=1 fast_load=1 id_check=E445"},
    {2, 40000, CYC_EV_FDS_HLE, 2, 1, 3, "fds.hle keep side=1 matches=3"},
    {2, 40000, CYC_EV_FDS_HLE, 5, 0, 1, "fds.hle nomatch drive=1"},
    {2, 40000, CYC_EV_FDS_HLE, 12, 4, 5, "fds.hle code=12 value=4 length=5"},
    {2, 40000, CYC_EV_MOD_HOOK, 0xB299, 0x00020001, 3, "mod.hook site=1 pc=B299 fired=3 handled=2"},
    {2, 40000, CYC_EV_MOD_CALL, 0xC000, 2, 300, "mod.call routine=C000 calls=2 instructions=300"},
    {2, 40000, CYC_EV_MOD_FAIL, 0xC000, 2, 50, "mod.fail routine=C000 stack instructions=50"},
    {2, 40000, CYC_EV_MOD_FAIL, 0xC000, 9, 50, "mod.fail routine=C000 ? instructions=50"},
    {2, 40000, CYC_EV_STATE, 1, 2, 70000, "state load frame=2 bytes=70000"},
    {2, 40000, CYC_EV_VIDEO, 512, 1, 1, "video width=512 mode=1 drawable=1"},
    {3, 40000, CYC_EV_FDS_READ, 0x4031, 1, -1, "fds.read 4031 01"},
};

TEST_F(Ring, DumpsEveryKindInItsOwnWords) {
    std::string want;
    uint64_t index = 0;
    for (const dumped_event& e : dumped_events) {
        cyc_frame_counter = e.frame;
        cyc_hw.cycles = e.cycle;
        if (e.extra < 0) cyc_ring_record(e.kind, e.a, e.b);
        else cyc_ring_record_ex(e.kind, e.a, e.b, uint32_t(e.extra));
        if (e.frame >= 1 && e.frame <= 2)
            want += std::to_string(index) + " " + std::to_string(e.frame) + " " + std::to_string(e.cycle) +
                    " " + e.line + "\n";
        index++;
    }
    std::string text = dump(1, 2);
    EXPECT_EQ(0u, text.find(
        "# cyc event ring: 36 events recorded, 36 held (oldest index 0), capacity 1048576\n"
        "# totals since power-on (repeats included): fds.read=1 fds.irq=1 fds.ack=1 fds.byte=1 "
        "fds.motor=1 fds.rewind=1 fds.ready=1 fds.end=1 fds.side=2 fds.crc=1 fds.wrun=1 fds.wblock=1 "
        "fds.save=2 fds.load=1 view.valid=1 view.reject=1 view.invalid=1 view.exit=1 view.frame=1 "
        "fds.audio=1 fds.idreq=2 fds.idbytes=1 fds.span=1 fds.hle=4 mod.hook=1 mod.call=1 mod.fail=2 "
        "state=1 video=1\n"
        "# index frame cycle kind detail [xN folded repeats]\n"));
    EXPECT_EQ(want, records(text));
    EXPECT_EQ("0 0 0 fds.irq timerdisk\n", records(dump(0, 0)));
}

// The exit dump is an atexit handler, so it runs in a child that exits.
TEST_F(Ring, DumpsToTheEnvironmentsFileAtExit) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "cyc_ring_exit_dump.txt";
    std::filesystem::remove(path);
    EXPECT_EXIT(
        {
            setenv("ZANDREL_CYC_RING_DUMP", path.c_str(), 1);
            cyc_ring_dump_env();
            cyc_ring_dump_env();
            cyc_ring_record(CYC_EV_STATE, 0, 5);
            std::exit(2);
        },
        ::testing::ExitedWithCode(2), "");
    std::vector<uint8_t> bytes = cyc_test::read_file(path);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ("0 0 0 state save frame=5 bytes=0\n", records(text));
    std::filesystem::remove(path);
}

}  // namespace
