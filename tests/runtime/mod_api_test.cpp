// The mod API over the mod_scene program: memory and register rules, and
// isolated calls of the program's routines (the word table at $F000) with
// how each ends, what a scope leaves behind, and what a commit keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/cart/cart.h"
#include "cyc/cpu/cpu.h"
#include "cyc/diag/ring.h"
#include "cyc/machine/bus.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/mod_api.h"
#include "cyc/state/dump.h"
#include "cyc/disk/disk_state.h"
#include "cyc/disk/sides.h"
#include "../support/disk_image.h"
#include "../support/program_run.h"

namespace {

// The routines of mod_scene's table, in its order.
enum routine_id { ADDS, FOREVER, PULLS, JAMS, PPU_STORE, APU_STORE, ROM_STORE, RAM_ONLY, EVERYTHING };

// Table entries are two bytes each, low byte first, so EVERYTHING (8) is read from $F010 and
// $F011. The read goes through the booted machine, so mod_scene must be running when this is
// called.
uint16_t routine(routine_id id) {
    uint16_t at = uint16_t(0xF000 + 2 * id);
    return uint16_t(cyc_mod_read(at) | cyc_mod_read(uint16_t(at + 1)) << 8);
}

template <typename T>
std::vector<uint8_t> bytes_of(const T& record) {
    // Copies the raw object representation, padding included. A pointer member would be compared
    // as an address, not by what it points at.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof record};
}

// Every record an isolated call may touch, byte for byte.
struct machine_bytes {
    std::vector<uint8_t> cpu, hw, cart, ppu, apu;
    // These two flags are globals outside the five records, so they are captured separately.
    uint8_t frame_done, vblank_reached;

    static machine_bytes now() {
        // The values are matched to the members by position, so this order has to follow the
        // declarations above.
        return {bytes_of(cyc_cpu), bytes_of(cyc_hw), bytes_of(cyc_cart), bytes_of(cyc_ppu), bytes_of(cyc_apu),
                cyc_frame_done, cyc_vblank_reached};
    }
    bool operator==(const machine_bytes&) const = default;
};

struct hashes {
    // The cycle count sits beside the two hashes so that a comparison also fails when the clock
    // alone has moved.
    uint64_t hw, memory, cycles;
    bool operator==(const hashes&) const = default;
};
hashes hashes_now() { return {cyc_hash_hw(), cyc_hash_memory(), cyc_hw.cycles}; }

std::vector<uint32_t> heard;  // what the test store watch heard: index << 8 | value
// Appends on each call and filters nothing, so a test sees repeated notifications too, in the
// order they came.
void watch(uint32_t index, uint8_t value) { heard.push_back(index << 8 | value); }

// Starts from the live registers, so Y, S and the PC are the machine's own. The status is forced
// to bit 5 plus I (0x20 | 0x04), so no arithmetic flag leaks in from wherever the game stopped.
cyc_mod_regs regs_with(uint8_t a, uint8_t x) {
    cyc_mod_regs r{};
    cyc_mod_get_regs(&r);
    r.a = a;
    r.x = x;
    r.p = 0x24;  // carry clear, I set
    return r;
}

// Boots the program afresh for each test. TearDown resets the process-wide settings that single
// tests change, since these would otherwise reach the next test.
class ModApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cyc_test::start_program("mod_scene"));
        cyc_test::run_frames(12);  // the main loop runs, with its split
        heard.clear();
    }
    void TearDown() override {
        // Ending a scope when none is open does nothing, so this is harmless after a normal test
        // and closes a scope that a failed ASSERT left open.
        cyc_mod_isolate_end();
        cyc_mod_set_call_budget(2000000);
        std::memset(cyc_watch_flags, 0, sizeof cyc_watch_flags);
        cyc_store_watch = cyc_store_watch_none;
        // Undoes the disk test's changes to these two fields. wram_end is exclusive: with 0x8000,
        // $7FFF is the last work RAM address.
        cyc_cart.is_fds = 0;
        cyc_board_active.wram_end = 0x8000;
    }
};

// Each row gives an address and the host byte it should land in. CPU RAM repeats every $800 bytes,
// so $0805 reaches cell 5 and $1FFF reaches cell $7FF.
TEST_F(ModApi, WritesReachRamAndWorkRamOnly) {
    struct row {
        uint16_t address;
        uint8_t* cell;  // null: refused, nothing changes
    };
    const row rows[] = {
        {0x0005, &cyc_hw.ram[0x005]},       {0x0805, &cyc_hw.ram[0x005]}, {0x1FFF, &cyc_hw.ram[0x7FF]},
        {0x6000, &cyc_cart.prg_ram[0]},     {0x7FFF, &cyc_cart.prg_ram[0x1FFF]},
        {0x2000, nullptr},                  {0x4016, nullptr},            {0x5FFF, nullptr},
        {0x8000, nullptr},
    };
    for (const row& r : rows) {
        // Taken anew for each row because the accepted writes before it have already changed the
        // machine.
        machine_bytes before = machine_bytes::now();
        uint8_t value = uint8_t(r.address ^ 0xA5);
        EXPECT_EQ(r.cell != nullptr, cyc_mod_write(r.address, value)) << std::hex << r.address;
        if (r.cell) EXPECT_EQ(value, *r.cell) << std::hex << r.address;
        else EXPECT_TRUE(before == machine_bytes::now()) << std::hex << r.address;
    }
    // $0FFF masks to $7FF, the cell that the $1FFF row wrote.
    EXPECT_EQ(cyc_hw.ram[0x7FF], cyc_mod_read(0x0FFF)) << "reads see the mirrors";
    EXPECT_EQ(cyc_cart.prg_ram[0x1FFF], cyc_mod_read(0x7FFF));
    // A real bus read of $2002 would clear the PPU's vblank flag. The plain read gives 0 instead,
    // which looks the same as a stored zero; the checked form below reports the refusal through
    // its return value.
    EXPECT_EQ(0, cyc_mod_read(0x2002)) << "a register is not read";
    uint8_t value = 1;
    EXPECT_FALSE(cyc_mod_read_checked(0x4015, &value));
    EXPECT_TRUE(cyc_mod_read_checked(0xF040, &value));
    EXPECT_EQ(0xE6, value) << "tick's INC";
}

TEST_F(ModApi, StoreWatchHearsChangedBytesFirst) {
    cyc_store_watch = watch;
    cyc_watch_flags[0x123] = 1;
    // Stored straight into the array, which bypasses the watch and leaves the list empty.
    cyc_hw.ram[0x123] = 7;
    // $0923 is a mirror of $0123. The watch is indexed by the RAM cell, not by the address
    // written, so flag 0x123 applies.
    cyc_mod_write(0x0923, 7);  // the same value: nothing to hear
    cyc_mod_write(0x0923, 9);
    EXPECT_EQ(std::vector<uint32_t>{0x12309}, heard);
    cyc_mod_write(0x6000, 1);  // a cartridge's work RAM has no watch
    EXPECT_EQ(1u, heard.size());
}

// A disk program's RAM spans $6000-$DFFF, watched from index $800.
TEST_F(ModApi, DiskProgramRamSpansSixToDFFF) {
    // mod_scene is a cartridge program. Setting these two fields is enough for the mod API to
    // apply the disk memory rules to it.
    cyc_cart.is_fds = 1;
    cyc_board_active.wram_end = 0xE000;
    cyc_store_watch = watch;
    // RAM from $6000 follows the 2 KB of CPU RAM in the index: $DFFF - $6000 = $7FFF, plus $800
    // gives flag $87FF.
    cyc_watch_flags[0x800 + 0x7FFF] = 1;
    EXPECT_TRUE(cyc_mod_write(0xDFFF, 0x3C));
    EXPECT_EQ(0x3C, cyc_cart.prg_ram[0x7FFF]);
    EXPECT_EQ(std::vector<uint32_t>{(0x800u + 0x7FFF) << 8 | 0x3C}, heard);
    EXPECT_TRUE(cyc_mod_write(0x6000, 1));
    // One address past each end of the range: $E000 is the exclusive end, $5FFF lies just below
    // the start.
    EXPECT_FALSE(cyc_mod_write(0xE000, 1));
    EXPECT_FALSE(cyc_mod_write(0x5FFF, 1));
}

TEST_F(ModApi, RegistersReadWithBit5SetAndBClear) {
    cyc_mod_regs r{};
    // The PC given here, $1234, must be ignored; the live PC is saved below to check that.
    cyc_mod_regs set{0x11, 0x22, 0x33, 0xF0, 0xFF, 0, 0x1234};
    uint16_t pc = cyc_cpu.pc;
    cyc_mod_set_regs(&set);
    cyc_mod_get_regs(&r);
    EXPECT_EQ(0x11, r.a);
    EXPECT_EQ(0x22, r.x);
    EXPECT_EQ(0x33, r.y);
    EXPECT_EQ(0xF0, r.s);
    // 0xFF with bit 4 cleared is 0xEF. The 0x00 case further down shows the other half: bit 5
    // reads as set even when it was not supplied.
    EXPECT_EQ(0xEF, r.p) << "every flag but B, and bit 5";
    EXPECT_EQ(pc, r.pc) << "setting leaves the PC";
    set.p = 0x00;
    cyc_mod_set_regs(&set);
    cyc_mod_get_regs(&r);
    EXPECT_EQ(0x20, r.p);
}

TEST_F(ModApi, ReturningCallGivesItsRegistersAndLeavesNothingBehind) {
    machine_bytes before = machine_bytes::now();
    hashes h = hashes_now();
    // The counters run on across tests in the process, so the checks compare differences and not
    // totals.
    cyc_mod_call_counters c0;
    cyc_mod_call_stats(&c0);
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_TRUE(cyc_mod_in_isolate());
    cyc_mod_regs r = regs_with(5, 7);
    uint8_t s = r.s;
    EXPECT_TRUE(cyc_mod_call(routine(ADDS), &r));
    // 5 in A plus 7 in X with the carry cleared.
    EXPECT_EQ(12, r.a);
    EXPECT_EQ(7, r.x);
    EXPECT_EQ(0x5A, r.y);
    EXPECT_EQ(s, r.s);
    // The call pushes $5FFE as its return address and RTS adds one, so arriving at $5FFF is what
    // counts as having returned.
    EXPECT_EQ(0x5FFF, r.pc);
    EXPECT_EQ(0x24, r.p) << "carry clear, Z and N from LDY #$5A";
    EXPECT_EQ(12, cyc_hw.ram[0x300]) << "inside the scope the call's stores are seen";
    cyc_mod_isolate_end();
    EXPECT_FALSE(cyc_mod_in_isolate());
    // The bytes cover the records themselves; the hashes on the next line check the machine
    // through the state dump's own view.
    EXPECT_TRUE(before == machine_bytes::now());
    EXPECT_EQ(h, hashes_now());
    cyc_mod_call_counters c1;
    cyc_mod_call_stats(&c1);
    EXPECT_EQ(c0.scopes + 1, c1.scopes);
    EXPECT_EQ(c0.calls + 1, c1.calls);
    EXPECT_EQ(c0.failures, c1.failures);
    // The terms add up to 28 cycles, in the order of the instructions named. Pushing the return
    // address costs none.
    EXPECT_EQ(c0.cycles + 2 + 4 + 4 + 4 + 6 + 2 + 6, c1.cycles) << "CLC STX ADC STA INC LDY RTS";
}

// Each way a call can fail, with the message printed once per routine and
// a "mod.fail" record; the machine is as before once the scope ends.
TEST_F(ModApi, CallsThatDoNotReturnSayHowTheyEnded) {
    struct row {
        routine_id id;
        const char* end;
        int code;
        uint64_t min_cycles, max_cycles;
        int pc_offset;  // where the PC stopped, from the routine
    };
    // The codes are those of cyc_run_until_return. With a budget of 1000, a three-cycle JMP may
    // overrun to 1003 at most. For PULLS, three one-byte pulls of four cycles give 12 cycles and
    // offset 3, where S first rises above its entry value.
    const row rows[] = {
        {FOREVER, "budget", 1, 1001, 1003, 0},
        {PULLS, "stack", 2, 12, 12, 3},
        {JAMS, "jam", 3, 1, 20, 0},
    };
    cyc_mod_set_call_budget(1000);
    for (const row& w : rows) {
        machine_bytes before = machine_bytes::now();
        uint64_t failures = cyc_ring_kind_total(CYC_EV_MOD_FAIL);
        uint16_t address = routine(w.id);
        ASSERT_TRUE(cyc_mod_isolate_begin());
        // The second round repeats the same failure: it must add another ring record but print
        // nothing.
        for (int round = 0; round < 2; round++) {
            // Rebuilt each round because a failed call also writes back where it stopped, as the
            // PC check below relies on.
            cyc_mod_regs r = regs_with(1, 2);
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(cyc_mod_call(address, &r)) << w.end;
            std::string err = ::testing::internal::GetCapturedStderr();
            std::vector<cyc_event> fails = cyc_test::ring_records(CYC_EV_MOD_FAIL);
            ASSERT_FALSE(fails.empty());
            const cyc_event& e = fails.back();
            EXPECT_EQ(address, e.a);
            EXPECT_EQ(uint32_t(w.code), e.b);
            EXPECT_GE(e.c, w.min_cycles) << w.end;
            EXPECT_LE(e.c, w.max_cycles) << w.end;
            EXPECT_EQ(address + w.pc_offset, r.pc) << w.end;
            char want[160];
            std::snprintf(want, sizeof want, "[cyc mod] isolated call to $%04X did not return (%s after %u cycles, pc $%04X)\n",
                          address, w.end, e.c, r.pc);
            EXPECT_EQ(round == 0 ? want : "", err) << "printed once per routine";
        }
        cyc_mod_isolate_end();
        // Failure records outlive the scope: the ring is not rolled back with the machine.
        EXPECT_EQ(failures + 2, cyc_ring_kind_total(CYC_EV_MOD_FAIL));
        EXPECT_TRUE(before == machine_bytes::now()) << w.end;
    }
}

// A routine that touches the PPU, the APU, DMA, the controllers, RAM and
// work RAM: after the scope the machine runs on exactly as without it.
TEST_F(ModApi, ScopeEndMakesTheRunAsIfNoCallWasMade) {
    hashes h = hashes_now();
    uint64_t ring_count = cyc_ring_count();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_regs r = regs_with(0, 0);
    EXPECT_TRUE(cyc_mod_call(routine(EVERYTHING), &r));
    // Guards the test itself: if the routine changed nothing, the equality after the scope would
    // prove nothing.
    EXPECT_NE(h, hashes_now()) << "the call changed the machine inside the scope";
    cyc_mod_isolate_end();
    EXPECT_EQ(h, hashes_now());
    EXPECT_EQ(ring_count, cyc_ring_count()) << "the ring records nothing of a scope that failed nothing";
    // Running on exposes leftovers that the hashes miss at first but that alter later frames.
    // SetUp's 12 frames plus these 3 match the 15 uninterrupted frames of the fresh boot below.
    cyc_test::run_frames(3);
    hashes with_scope = hashes_now();

    ASSERT_TRUE(cyc_test::start_program("mod_scene"));
    cyc_test::run_frames(15);
    EXPECT_EQ(hashes_now(), with_scope);
}

TEST_F(ModApi, ScopesDoNotNestAndCallsNeedOne) {
    cyc_mod_regs r = regs_with(0, 0);
    ::testing::internal::CaptureStderr();
    // $8123 is not a routine of the table. Each call with it is refused before any code runs, so
    // it shows up just in the messages.
    EXPECT_FALSE(cyc_mod_call(0x8123, &r));
    EXPECT_TRUE(cyc_mod_isolate_begin());
    EXPECT_FALSE(cyc_mod_isolate_begin());
    EXPECT_FALSE(cyc_mod_call_commit(0x8123, &r));
    cyc_mod_isolate_end();
    cyc_mod_isolate_end();  // outside a scope: nothing
    EXPECT_EQ("[cyc mod] cyc_mod_call($8123) outside cyc_mod_isolate_begin/end\n"
              "[cyc mod] isolated scopes do not nest\n"
              "[cyc mod] cyc_mod_call_commit($8123) inside an isolated scope\n",
              ::testing::internal::GetCapturedStderr());
}

TEST_F(ModApi, CommitKeepsRamWorkRamAndRegisterValues) {
    cyc_store_watch = watch;
    // Of the watched cells, $320 changes, $321 is stored with the value it already holds, and $323
    // is expected to stay as it is. $322 changes but is not watched.
    cyc_watch_flags[0x320] = cyc_watch_flags[0x321] = cyc_watch_flags[0x323] = 1;
    cyc_hw.ram[0x321] = 0x22;  // already the value the routine stores
    // Copies of memory before the call. The expected changes are applied to them by hand, so a
    // stray store anywhere in either RAM fails the comparison.
    std::vector<uint8_t> ram(cyc_hw.ram, cyc_hw.ram + 2048);
    std::vector<uint8_t> wram(cyc_cart.prg_ram, cyc_cart.prg_ram + 8192);
    std::vector<uint8_t> ppu = bytes_of(cyc_ppu), apu = bytes_of(cyc_apu);
    uint16_t pc = cyc_cpu.pc;
    cyc_mod_regs r = regs_with(0, 0);
    uint8_t s = r.s;
    cyc_cpu.s = s;
    ASSERT_TRUE(cyc_mod_call_commit(routine(RAM_ONLY), &r));

    ram[0x320] = 0x11;
    ram[0x322] = uint8_t(ram[0x322] + 1);
    // High byte first, as JSR pushes it: $5F at S and $FE one below. The cast keeps the second
    // index inside page one if S is 0.
    ram[0x100 + s] = 0x5F;  // the pushed return address stays below S
    ram[0x100 + uint8_t(s - 1)] = 0xFE;
    EXPECT_EQ(ram, std::vector<uint8_t>(cyc_hw.ram, cyc_hw.ram + 2048));
    wram[0] = 0x33;
    wram[0x1FFF] = 0x44;
    EXPECT_EQ(wram, std::vector<uint8_t>(cyc_cart.prg_ram, cyc_cart.prg_ram + 8192));
    // 0x320 << 8 | 0x11, heard twice. There is no entry in between for putting the old value back
    // when the isolated run is undone.
    EXPECT_EQ((std::vector<uint32_t>{0x32011, 0x32011}), heard)
        << "the changed watched byte: by the call's own store, then by the commit";
    EXPECT_EQ(ppu, bytes_of(cyc_ppu));
    EXPECT_EQ(apu, bytes_of(cyc_apu));
    EXPECT_EQ(0x55, cyc_cpu.a);
    EXPECT_EQ(0x77, cyc_cpu.x);
    EXPECT_EQ(0x66, cyc_cpu.y);
    EXPECT_EQ(1, cyc_cpu.c);
    // S and the PC stay the game's own, so it resumes where it was. The caller's record, checked
    // last, holds the PC at which the routine ended.
    EXPECT_EQ(s, cyc_cpu.s);
    EXPECT_EQ(pc, cyc_cpu.pc);
    EXPECT_EQ(0x55, r.a);
    EXPECT_EQ(0x5FFF, r.pc);
}

TEST_F(ModApi, CommitRefusesCallsThatStoreToDevices) {
    // No scope is opened here, because a commit is refused inside one. A store to ROM counts as a
    // device store too, since on many boards such an address is a mapper register.
    for (routine_id id : {PPU_STORE, APU_STORE, ROM_STORE}) {
        machine_bytes before = machine_bytes::now();
        cyc_mod_regs r = regs_with(0, 0);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cyc_mod_call_commit(routine(id), &r)) << id;
        char want[120];
        std::snprintf(want, sizeof want,
                      "[cyc mod] committed call to $%04X stored to 1 device register(s); not committed\n", routine(id));
        EXPECT_EQ(want, ::testing::internal::GetCapturedStderr());
        EXPECT_TRUE(before == machine_bytes::now()) << "its RAM store is gone too: " << id;
    }
}

// Per-routine statistics go to the ring at the end of each frame.
TEST_F(ModApi, FrameEndRecordsEachRoutinesCalls) {
    // The ring may already hold call records, so their number is noted and they are dropped from
    // the list before checking.
    size_t earlier = cyc_test::ring_records(CYC_EV_MOD_CALL).size();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    // ADDS comes first and last, with another routine between, to show that calls are summed per
    // routine even when not adjacent and listed in order of first call.
    for (routine_id id : {ADDS, RAM_ONLY, ADDS}) {
        cyc_mod_regs r = regs_with(0, 0);
        cyc_mod_call(routine(id), &r);
    }
    cyc_mod_isolate_end();
    cyc_test::run_frames(1);
    std::vector<cyc_event> calls = cyc_test::ring_records(CYC_EV_MOD_CALL);
    calls.erase(calls.begin(), calls.begin() + long(earlier));
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(routine(ADDS), calls[0].a);
    EXPECT_EQ(2u, calls[0].b);
    // One ADDS call takes 28 cycles, as counted in the returning-call test.
    EXPECT_EQ(2u * 28, calls[0].c) << "cycles of both calls";
    EXPECT_EQ(routine(RAM_ONLY), calls[1].a);
    EXPECT_EQ(1u, calls[1].b);
    // A frame without calls must add no record.
    cyc_test::run_frames(1);
    EXPECT_EQ(earlier + 2, cyc_test::ring_records(CYC_EV_MOD_CALL).size()) << "the table starts empty each frame";
}

// The snapshot follows the cartridge: a board whose sound core has state of
// its own gets a snapshot with room for it, and the core is put back.
TEST_F(ModApi, SnapshotFollowsTheCartridge) {
    // Takes a snapshot under mod_scene first, so the scope below has to cope with a different
    // cartridge than the one last captured.
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_isolate_end();
    ASSERT_TRUE(cyc_test::start_program("vrc7_tones"));
    cyc_test::run_frames(4);
    // LDA #$10, STA $9010 (sound register $10), LDA #$AB, STA $9030, RTS
    const uint8_t code[] = {0xA9, 0x10, 0x8D, 0x10, 0x90, 0xA9, 0xAB, 0x8D, 0x30, 0x90, 0x60};
    // The routine is placed in RAM before the baseline is taken, so its own bytes do not count as
    // a difference.
    for (uint16_t i = 0; i < sizeof code; i++) cyc_mod_write(uint16_t(0x0400 + i), code[i]);
    std::vector<uint8_t> core(cyc_vrc7_state_size());
    ASSERT_FALSE(core.empty());
    cyc_vrc7_state_save(core.data());
    hashes h = hashes_now();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_regs r = regs_with(0, 0);
    EXPECT_TRUE(cyc_mod_call(0x0400, &r));
    std::vector<uint8_t> inside(core.size());
    cyc_vrc7_state_save(inside.data());
    // Shows that the call really reached the sound core; without this the restore check could pass
    // on a core that was never touched.
    EXPECT_NE(core, inside);
    cyc_mod_isolate_end();
    std::vector<uint8_t> after(core.size());
    cyc_vrc7_state_save(after.data());
    EXPECT_EQ(core, after);
    EXPECT_EQ(h, hashes_now());
}

// A disk program's scope: a call that works the drive's registers and its
// RAM leaves the registers, the RAM and the drive's record as they were.
TEST_F(ModApi, DiskProgramScopeLeavesTheDrive) {
    ASSERT_TRUE(cyc_test::boot_disk(cyc_test::disk_image({cyc_test::disk_side{}}), cyc_test::disk_options()));
    cyc_test::run_frames(3);
    // LDA #$C5, STA $4025 (motor on, transfer on), STA $9000, LDA $4031, RTS
    const uint8_t code[] = {0xA9, 0xC5, 0x8D, 0x25, 0x40, 0x8D, 0x00, 0x90, 0xAD, 0x31, 0x40, 0x60};
    // Written before the drive snapshot and the hashes, so the routine belongs to the state that
    // must come back.
    for (uint16_t i = 0; i < sizeof code; i++) cyc_mod_write(uint16_t(0x0400 + i), code[i]);
    std::vector<uint8_t> drive(cyc_fds_snapshot_size()), after(drive.size());
    cyc_fds_snapshot_save(drive.data());
    hashes h = hashes_now();
    uint8_t ctrl = cyc_cart.fds.drive.ctrl;
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_regs r = regs_with(0, 0);
    EXPECT_TRUE(cyc_mod_call(0x0400, &r));
    // The store to $4025 took effect inside the scope, so the final check of this register tests a
    // real restore.
    EXPECT_EQ(0xC5, cyc_cart.fds.drive.ctrl);
    // Set by hand because the short routine writes nothing to the disk; the comparison of drive
    // snapshots below then covers this counter as well.
    cyc_fds_drive.disk_writes = 77;  // as if the call had written the disk
    cyc_mod_isolate_end();
    EXPECT_EQ(h, hashes_now());
    cyc_fds_snapshot_save(after.data());
    EXPECT_EQ(drive, after);
    EXPECT_EQ(ctrl, cyc_cart.fds.drive.ctrl);
}

}  // namespace
