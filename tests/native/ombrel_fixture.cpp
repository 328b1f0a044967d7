// The look-alike of Ombrelant's cartridge (tests/asm/ombrel_fx.s) translated
// with the game's project: the whole program natively and on the
// interpreter, its hook sites served through plugins, and every special
// site of the twelve units driven through its quarter handler with the bus
// cycles, the exit and the PC that the game's units must show there.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/cart/cart.h"
#include "cyc/cpu/cpu.h"
#include "cyc/diag/trace.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/hooks.h"
#include "cyc/runtime/program_info.h"
#include "support/program_run.h"
#include "support/testroms.h"

namespace {

// Each station has one log byte, so 46 stations fill $0400-$042D and end just below the interrupt
// log at $0430.
constexpr uint16_t LOG = 0x0400, IRQ_LOG = 0x0430, STATIONS = 46;
// The contents of the program's vectors: the PC expected after a BRK or IRQ, and after an NMI.
// They must follow the fixture program if its handlers move.
constexpr uint16_t IRQ_VECTOR_TARGET = 0xC160, NMI_VECTOR_TARGET = 0xC19D;

// The CPU window each page of the game's project is compiled for.
unsigned window_of(unsigned page) {
    // Window 0 is $8000 and each step adds 4 KB. The default serves pages 28-31, giving 4-7; a
    // lower page not listed would wrap around, so callers pass just the twelve compiled pages.
    switch (page) {
    case 12: case 24: return 0;
    case 21: case 25: return 1;
    case 14: case 26: return 2;
    case 15: case 27: return 3;
    default: return page - 24;  // 28-31 at $C000-$F000
    }
}

// The table has eight rows per page, one for each window: page 21 at $9000 is row 21 * 8 + 1 =
// 169.
const native_page& unit_of(unsigned page) { return native_page_table[page * 8 + window_of(page)]; }

// Tells whether the page's unit was compiled with a start at pc. The window bits of pc are
// ignored, and a unit without a bitmap has no starts.
bool is_start(unsigned page, uint16_t pc) {
    const uint8_t* bitmap = unit_of(page).native_entry_bitmap;
    return bitmap && (bitmap[(pc & 0xFFF) >> 3] >> (pc & 7) & 1);
}

// ---------------------------------------------------------------------------
// One call of a quarter handler, its bus cycles written as "R8FF2" for a read,
// "WC003=03" for a write, a '.' after an instruction's last cycle.

std::string cycles;
// Whole instructions still allowed. When it begins at 0 the first decrement makes it -1, so it
// doesn't stop the handler, which then runs until it leaves by itself.
int instructions_left;
// Upper bound on bus cycles, so that a handler caught in a loop ends the call instead of hanging
// the test.
int cycle_budget;

// Called by the trace for each bus cycle. Writes carry their data and other cycles just the
// address, since the expected strings check which value was stored but not which was read.
void observe(const cyc_trace_observation& o) {
    char text[16];
    if (o.letter == 'W') std::snprintf(text, sizeof text, "W%04X=%02X", o.address, o.value);
    else std::snprintf(text, sizeof text, "%c%04X", o.letter, o.address);
    // The dot marks the last cycle of an instruction, so a string shows how many instructions ran
    // and whether the final one was completed. A JAM has no dot.
    cycles += (cycles.empty() ? "" : " ") + std::string(text) + (o.last ? "." : "");
    // Stop the handler in front of its next instruction.
    if ((o.last && --instructions_left == 0) || --cycle_budget == 0) cyc_frame_done = 1;
}

std::vector<uint8_t> image;

// A powered machine with zeroed RAM and a plain CPU: stack at $01FD,
// interrupts masked, nothing pending.
void power_on() {
    // The file is read once and kept, but the image is loaded anew for each machine, ahead of the
    // power-on.
    if (image.empty()) image = cyc_test::read_file(cyc_test::program("ombrel_fx"));
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    cyc_power_on(0);
    cyc_cpu_power_on();
    std::memset(cyc_hw.ram, 0, sizeof cyc_hw.ram);
    auto& c = cyc_cpu;
    c.a = c.x = c.y = 0;
    // With this stack pointer an interrupt pushes to $01FD, $01FC and $01FB and leaves S at $FA,
    // which is what pushed() looks for. A JSR leaves $FB.
    c.s = 0xFD;
    c.c = c.z = c.d = c.v = c.n = 0;
    c.i = 1;
    c.nmi_pending = c.irq_pending = c.reset_pending = c.nmi_edge = 0;
    cyc_cpu.reset_at_frame_start = 0;
    // The hook state is global and apart from the CPU record, so it is reset by hand; -1 means
    // that no site was just served.
    cyc_hooks_armed = 0;
    cyc_hook_stop = 0;
    cyc_hook_last_pc = -1;
}

// Calls the handler of `pc` once with `page` mapped at its window; stops it
// after `instructions` whole instructions (0: when it returns by itself).
void call(unsigned page, uint16_t pc, int instructions = 0) {
    // The window follows from the address: $B299 maps the page at window 3 and, with offset $299,
    // picks quarter 0. Other windows keep their mapping, which lets a case prepare a second page.
    cyc_cart.prg_off[(pc >> 12) & 7] = cyc_cart_prg_page_offset(page);
    native_handler handler = unit_of(page).native_quarter_table[(pc & 0xFFF) >> 10];
    // A missing handler fails the test and returns from this helper, so the null pointer is not
    // called; the calling case still goes on to its comparisons.
    ASSERT_NE(nullptr, handler) << "no handler for $" << std::hex << pc;
    cycles.clear();
    instructions_left = instructions;
    cycle_budget = 100000;
    cyc_cpu.pc = pc;
    // Must be clear before the call, since a handler entered with the frame done returns without
    // making a cycle.
    cyc_frame_done = 0;
    cyc_trace_observer = observe;
    cyc_trace_enabled = 1;
    handler();
    // Tracing ends before the checks, and the frame flag set by observe() is cleared so that it
    // doesn't stop the next call.
    cyc_trace_enabled = 0;
    cyc_trace_observer = nullptr;
    cyc_frame_done = 0;
}

// The start of `page` whose instruction bytes begin with `bytes`.
uint16_t find_start(unsigned page, std::initializer_list<uint8_t> bytes) {
    // Lets a test name an instruction by its bytes rather than by its address. The result is the
    // lowest matching start, so the bytes must single out the intended one.
    uint16_t base = uint16_t(0x8000 + window_of(page) * 0x1000);
    const uint8_t* prg = cyc_cart.prg_rom + page * 4096;
    // The bound keeps the comparison inside the 4 KB page. Asking for a start as well rules out
    // data or operands that merely contain the same bytes.
    for (unsigned o = 0; o + bytes.size() <= 4096; o++)
        if (is_start(page, uint16_t(base + o)) && std::memcmp(prg + o, bytes.begin(), bytes.size()) == 0)
            return uint16_t(base + o);
    // Reports the failure and returns the window's base, so the caller carries on with an address
    // that wasn't found.
    ADD_FAILURE() << "no start of page " << page << " holds those bytes";
    return base;
}

// The mask folds the mirrors of the 2 KB console RAM, so $0829 and $0029 are the same byte.
uint8_t ram(uint16_t address) { return cyc_hw.ram[address & 0x7FF]; }
void poke(uint16_t address, uint8_t value) { cyc_hw.ram[address & 0x7FF] = value; }
// Stores the low byte first, as the 6502 reads its pointers and return addresses.
void word(uint16_t address, uint16_t value) {
    poke(address, uint8_t(value));
    poke(uint16_t(address + 1), uint8_t(value >> 8));
}

// A row of the edge cases: the call, then the bus cycles (a trailing "..."
// compares a prefix), the PC it leaves, and any further check.
struct edge_case {
    const char* what;
    unsigned page;
    uint16_t pc;
    // Runs after the power-on and before the call, so it can override registers, RAM and hook
    // state. The PC is set later by call(), so setting it here has no effect.
    void (*setup)();
    // Cases that expect a handler to leave often allow 2 here and list the cycles of one: the
    // missing second instruction proves that the handler returned by itself.
    int instructions;
    const char* cycles;
    // An int, so that -1 lies outside the 16-bit addresses.
    int pc_after;  // -1: not checked
    bool (*check)();
};

void run_cases(const std::vector<edge_case>& cases) {
    for (const edge_case& e : cases) {
        SCOPED_TRACE(e.what);
        // Each row gets its own machine, so rows are independent of their order.
        power_on();
        cyc_cart.prg_off[(e.pc >> 12) & 7] = cyc_cart_prg_page_offset(e.page);
        if (e.setup) e.setup();
        call(e.page, e.pc, e.instructions);
        std::string want = e.cycles;
        if (want.size() >= 3 && want.compare(want.size() - 3, 3, "...") == 0) {
            // Drops four characters, the dots and the blank before them, so the marker must follow
            // a space. "R8FF4 R8FF5. ..." compares the prefix "R8FF4 R8FF5.".
            want.resize(want.size() - 4);
            EXPECT_EQ(want, cycles.substr(0, want.size())) << "all cycles: " << cycles;
        } else {
            EXPECT_EQ(want, cycles);
        }
        if (e.pc_after >= 0) {
            EXPECT_EQ(e.pc_after, cyc_cpu.pc) << std::hex << "PC $" << cyc_cpu.pc;
        }
        if (e.check) {
            EXPECT_TRUE(e.check());
        }
    }
}

// A JAM stops the CPU and keeps the PC on its own opcode, so the cases check this flag along with
// the PC.
bool jammed() { return cyc_cpu.jammed == 1; }
bool not_jammed() { return cyc_cpu.jammed == 0; }
// The interrupt sequence pushed this return address and P with or without B.
template <uint16_t ret, bool brk>
bool pushed() {
    // The return address lies at $01FD (high) and $01FC (low), with P below it. Bit 5 of the
    // pushed P is set either way and bit 4 is B: the BRK at $8331 pushes 83 33 34, an IRQ there 83
    // 31 24.
    return ram(0x01FD) == ret >> 8 && ram(0x01FC) == (ret & 0xFF) && (ram(0x01FB) & 0x30) == (brk ? 0x30 : 0x20) &&
           cyc_cpu.i == 1 && cyc_cpu.s == 0xFA;
}
// These setters match the setup pointer, so rows that need a single flag can name one instead of
// writing a lambda.
void irq_pending() { cyc_cpu.irq_pending = 1; }
void nmi_pending() { cyc_cpu.nmi_pending = 1; }
void zero_flag() { cyc_cpu.z = 1; }
void negative_flag() { cyc_cpu.n = 1; }
void carry_flag() { cyc_cpu.c = 1; }

class OmbrelUnits : public ::testing::Test {
protected:
    void TearDown() override {
        // Clears the hook state that some cases arm, so that later tests don't stop in front of a
        // site.
        cyc_hooks_armed = 0;
        cyc_hook_stop = 0;
        cyc_hook_last_pc = -1;
    }
};

// ---------------------------------------------------------------------------

TEST_F(OmbrelUnits, Page12) {
    // SAX stores A & X, here $FF & 3 = 3, through the pointer at $0D + 3 = $10. A store at $C003
    // may switch the bank under the running code, so the handler leaves; the same store into RAM
    // lets it continue. A pending interrupt shows as two reads of the opcode address and pushes
    // that address itself.
    run_cases({
        {"JAM at $825C: its fetch, then the jam sequence", 12, 0x825C, nullptr, 0,
         "R825C R825D RFFFF RFFFE RFFFE", 0x825C, jammed},
        {"BRK at $8331 pushes $8333 and B", 12, 0x8331, nullptr, 0,
         "R8331 R8332 W01FD=83 W01FC=33 W01FB=34 RFFFE RFFFF.", IRQ_VECTOR_TARGET, pushed<0x8333, true>},
        {"an IRQ pending at the BRK is taken instead", 12, 0x8331, irq_pending, 0,
         "R8331 R8331 W01FD=83 W01FC=31 W01FB=24 RFFFE RFFFF.", IRQ_VECTOR_TARGET, pushed<0x8331, false>},
        {"SAX ($0D,X) into the bank register leaves", 12, 0x82DC,
         [] { cyc_cpu.x = 3, cyc_cpu.a = 0xFF, word(0x10, 0xC003); }, 2,
         "R82DC R82DD R000D R0010 R0011 WC003=03.", 0x82DE, nullptr},
        {"SAX ($0D,X) into RAM goes on", 12, 0x82DC, [] { cyc_cpu.x = 3, cyc_cpu.a = 0xFF, word(0x10, 0x0440); }, 2,
         "R82DC R82DD R000D R0010 R0011 W0440=03. R82DE R82DF R82E0 R0402 W0402=00 W0402=01.", 0x82E1,
         [] { return ram(0x0440) == 3; }},
        {"the other SAX pair, after a NOP abs,X that crosses a page", 12, 0x83AE,
         [] { cyc_cpu.x = 3, cyc_cpu.a = 0xFF, word(0x0E, 0xC003); }, 0,
         "R83AE R83AF R83B0 R0401 R0501. R83B1 R83B2 R000B R000E R000F WC003=03.", 0x83B3, nullptr},
        {"JMP ($0002) to RAM", 12, 0x84CE, [] { word(0x02, 0x1234); }, 0, "R84CE R84CF R84D0 R0002 R0003.", 0x1234,
         nullptr},
        {"JMP ($0002) at $85BB", 12, 0x85BB, [] { word(0x02, 0x83D0); }, 0, "R85BB R85BC R85BD R0002 R0003.", 0x83D0,
         nullptr},
        {"JSR into the second quarter leaves", 12, 0x800E, nullptr, 0,
         "R800E R800F R01FD W01FD=80 W01FC=10 R8010.", 0x8410, [] { return cyc_cpu.s == 0xFB; }},
        {"its RTS leaves the second quarter", 12, 0x8410,
         [] { cyc_cpu.s = 0xFB, word(0x01FC, 0x8010); }, 0, "R8410 R8411. R8412 R8413 R8414 W0401=84. ...", 0x8011,
         nullptr},
        {"no start below $8410 in the second quarter", 12, 0x840F, nullptr, 0, "", 0x840F, nullptr},
    });
    // Page 12 has no handler from $8800 to $8FFF: quarters are 1 KB each, and one without a start
    // has a null entry.
    EXPECT_EQ(nullptr, unit_of(12).native_quarter_table[2]);
    EXPECT_EQ(nullptr, unit_of(12).native_quarter_table[3]);
    // Both readings of the overlapping bytes must be compiled, as the program may enter at either
    // address.
    EXPECT_TRUE(is_start(12, 0x825B) && is_start(12, 0x825C)) << "the JAM overlaps the LDA";
    EXPECT_TRUE(is_start(12, 0x8330) && is_start(12, 0x8331)) << "the BRK overlaps the LDX";
}

TEST_F(OmbrelUnits, Page14) {
    // The first row fits in three cycles and ends on the page's last bytes; the next instruction
    // belongs to another page, so the handler hands the PC back. The two STA rows differ just in
    // the pointer, which decides at run time whether the handler may go on.
    run_cases({
        {"the last start stores and leaves for $B000 after three cycles", 14, 0xAFFE,
         [] { cyc_cpu.a = 0x5A; }, 0, "RAFFE RAFFF W0031=5A.", 0xB000, nullptr},
        {"STA ($12),Y into the bank register leaves", 14, 0xADED, [] { cyc_cpu.a = 3, word(0x12, 0xC003); }, 2,
         "RADED RADEE R0012 R0013 RC003 WC003=03.", 0xADEF, nullptr},
        {"STA ($12),Y into RAM goes on", 14, 0xADED, [] { cyc_cpu.a = 3, word(0x12, 0x0448); }, 2,
         "RADED RADEE R0012 R0013 R0448 W0448=03. RADEF RADF0 RADF1 R040B W040B=00 W040B=01.", 0xADF2, nullptr},
        {"no start at $AFFF", 14, 0xAFFF, nullptr, 0, "", 0xAFFF, nullptr},
    });
    // Page 14 has code in its last quarter alone, $AC00-$AFFF.
    for (unsigned q = 0; q < 3; q++) EXPECT_EQ(nullptr, unit_of(14).native_quarter_table[q]);

    // A JSR into page 15 leaves with its return address pushed; the RTS
    // there comes back to a start of this handler.
    power_on();
    // Page 15 is mapped beside page 14 for the round trip. call() maps just the page it is given.
    cyc_cart.prg_off[3] = cyc_cart_prg_page_offset(15);
    uint16_t jsr = find_start(14, {0x20, 0x93, 0xB2});
    call(14, jsr);
    EXPECT_EQ(0xB293, cyc_cpu.pc);
    // A JSR pushes the address of its own last byte, jsr + 2; the RTS adds one and returns to jsr
    // + 3.
    EXPECT_EQ(uint16_t(jsr + 2), ram(0x01FD) << 8 | ram(0x01FC));
    // Continues on the machine left by the first call, whose stack holds the return address. A
    // power-on in between would lose it.
    call(15, 0xB293);
    EXPECT_EQ(jsr + 3, cyc_cpu.pc);
    EXPECT_TRUE(is_start(14, cyc_cpu.pc));
}

TEST_F(OmbrelUnits, Page15HookSites) {
    // An armed site other than the one last served sets cyc_hook_stop and returns before any
    // cycle. If it was just served, its instruction runs and the last PC goes back to -1, so the
    // next visit stops again. Unarmed, the last PC is left alone. A pending interrupt comes before
    // the stop, so the site is not reported for an instruction that doesn't run yet.
    run_cases({
        {"an armed site not just served stops with no cycle", 15, 0xB299,
         [] { cyc_hooks_armed = 1; }, 0, "", 0xB299, [] { return cyc_hook_stop == 1 && cyc_hook_last_pc == -1; }},
        {"the site just served runs its branch", 15, 0xB299,
         [] { cyc_hooks_armed = 1, cyc_hook_last_pc = 0xB299, zero_flag(); }, 1, "RB299 RB29A.", 0xB29B,
         [] { return cyc_hook_stop == 0 && cyc_hook_last_pc == -1; }},
        {"falling into $B300 stops there after the LDA", 15, 0xB2FE, [] { cyc_hooks_armed = 1; }, 0,
         "RB2FE RB2FF R0036.", 0xB300, [] { return cyc_hook_stop == 1; }},
        {"not armed, the site's branch runs and the last site stays", 15, 0xB299,
         [] { cyc_hook_last_pc = 0x1234; }, 1, "RB299 RB29A RB29B.", 0xB29F,
         [] { return cyc_hook_stop == 0 && cyc_hook_last_pc == 0x1234; }},
        {"an IRQ pending at $B300: no stop, the interrupt is taken", 15, 0xB300,
         [] { cyc_hooks_armed = 1, irq_pending(); }, 0, "RB300 RB300 W01FD=B3 W01FC=00 W01FB=24 RFFFE RFFFF.",
         IRQ_VECTOR_TARGET, [] { return cyc_hook_stop == 0 && cyc_hook_last_pc == -1; }},
        {"the branch at $B3FF taken leaves for $B403", 15, 0xB3FF, nullptr, 0, "RB3FF RB400 RB401.", 0xB403,
         nullptr},
        {"not taken, for $B401", 15, 0xB3FF, zero_flag, 0, "RB3FF RB400.", 0xB401, nullptr},
        {"the store at $BBFD leaves for $BC00", 15, 0xBBFD, [] { cyc_cpu.a = 0xBB; }, 0,
         "RBBFD RBBFE RBBFF R040E W040E=BB.", 0xBC00, nullptr},
        {"no start before $B0B9", 15, 0xB0B8, nullptr, 0, "", 0xB0B8, nullptr},
        {"none after $B5AF", 15, 0xB5B0, nullptr, 0, "", 0xB5B0, nullptr},
        {"none after $BC10", 15, 0xBC11, nullptr, 0, "", 0xBC11, nullptr},
    });
}

TEST_F(OmbrelUnits, Page21) {
    // An indexed store is judged by its final address: $FFF8 + $20 wraps to $0018, which is RAM,
    // after a read at the uncorrected $FF18. DCP writes the old 6 back, then 5, and compares A = 5
    // with it, which sets C and Z. An indirect JMP leaves even when its target is in the same
    // handler.
    run_cases({
        {"$95D2 goes on at $95D4", 21, 0x95D2, nullptr, 2, "R95D2 R95D3. R95D4 R95D5.", 0x95D6, nullptr},
        {"$95D3 is the JSR inside it", 21, 0x95D3, nullptr, 1, "R95D3 R95D4 R01FD W01FD=95 W01FC=D5 R95D5.", 0x96A9,
         nullptr},
        {"STA ($16),Y past $FFFF goes on in page zero", 21, 0x9564,
         [] { cyc_cpu.y = 0x20, cyc_cpu.a = 0xA5, word(0x16, 0xFFF8); }, 2,
         "R9564 R9565 R0016 R0017 RFF18 W0018=A5. R9566 R9567.", 0x9568, nullptr},
        {"STA ($1C),Y into the bank register leaves", 21, 0x95CC, [] { cyc_cpu.a = 5, word(0x1C, 0xC005); }, 2,
         "R95CC R95CD R001C R001D RC005 WC005=05.", 0x95CE, nullptr},
        {"DCP $E595,Y always leaves, with the compare's flags", 21, 0x95C7, [] { cyc_cpu.a = 5; }, 2,
         "R95C7 R95C8 R95C9 RE595 RE595 WE595=06 WE595=05.", 0x95CA,
         [] { return cyc_cpu.c == 1 && cyc_cpu.z == 1 && cyc_cpu.n == 0; }},
        {"STA $C798 always leaves", 21, 0x97D1, [] { cyc_cpu.a = 5; }, 2, "R97D1 R97D2 R97D3 WC798=05.", 0x97D4,
         nullptr},
        {"$93FE falls out of its quarter", 21, 0x93FE, nullptr, 0, "R93FE R93FF.", 0x9400, nullptr},
        {"$97FE falls out of its quarter", 21, 0x97FE, [] { cyc_cpu.x = 0x98; }, 0, "R97FE R97FF W0041=98.", 0x9800,
         nullptr},
        {"JMP ($00EE) leaves even for a start of its own handler", 21, 0x956A, [] { word(0xEE, 0x956D); }, 0,
         "R956A R956B R956C R00EE R00EF.", 0x956D, nullptr},
        {"JSR to the very next start goes on there", 21, 0x96D0, nullptr, 2,
         "R96D0 R96D1 R01FD W01FD=96 W01FC=D2 R96D2. R96D3 R96D4 R0040 W0040=00 W0040=01.", 0x96D5, nullptr},
    });
    EXPECT_TRUE(is_start(21, 0x9974));
    // $9974 is the last start of its quarter; the addresses after it must not be claimed by the
    // unit.
    for (uint16_t pc : {0x9975, 0x9BFF}) EXPECT_FALSE(is_start(21, pc));
    EXPECT_EQ(nullptr, unit_of(21).native_quarter_table[3]);
}

TEST_F(OmbrelUnits, Page24) {
    // A taken branch reads the next opcode address, and when it changes page also the address
    // without the carry: from $8FF4 to $901C it reads $8F1C first. PLP polls for interrupts with
    // the old I, so the IRQ is taken although the pulled $24 sets I; the pushed return address is
    // $88FF.
    run_cases({
        {"BRK at $8EF5 pushes $8EF7", 24, 0x8EF5, nullptr, 0,
         "R8EF5 R8EF6 W01FD=8E W01FC=F7 W01FB=34 RFFFE RFFFF.", IRQ_VECTOR_TARGET, pushed<0x8EF7, true>},
        {"an IRQ pending at the BRK", 24, 0x8EF5, irq_pending, 0,
         "R8EF5 R8EF5 W01FD=8E W01FC=F5 W01FB=24 RFFFE RFFFF.", IRQ_VECTOR_TARGET, pushed<0x8EF5, false>},
        {"JAM at $8EF9", 24, 0x8EF9, nullptr, 0, "R8EF9 R8EFA RFFFF RFFFE RFFFE", 0x8EF9, jammed},
        {"an NMI pending at the JAM is taken first", 24, 0x8EF9, nmi_pending, 0,
         "R8EF9 R8EF9 W01FD=8E W01FC=F9 W01FB=24 RFFFA RFFFB.", NMI_VECTOR_TARGET, not_jammed},
        {"SAX $8F66 leaves although $8F29 is a start of its quarter", 24, 0x8F26,
         [] { cyc_cpu.a = 0xFF, cyc_cpu.x = 6; }, 2, "R8F26 R8F27 R8F28 W8F66=06.", 0x8F29, nullptr},
        {"BNE at $8FFD taken goes on at $8FF6", 24, 0x8FFD, nullptr, 2, "R8FFD R8FFE R8FFF. R8FF6 R8FF7 R8FF8 R00AA.",
         0x8FF9, nullptr},
        {"not taken, it leaves for $8FFF", 24, 0x8FFD, zero_flag, 0, "R8FFD R8FFE.", 0x8FFF, nullptr},
        {"BCS at $8FF2 taken leaves the window across a page", 24, 0x8FF2, carry_flag, 0,
         "R8FF2 R8FF3 R8FF4 R8F1C.", 0x901C, nullptr},
        {"BMI at $8BE7 into the next quarter", 24, 0x8BE7, negative_flag, 0, "R8BE7 R8BE8 R8BE9 R8B00.", 0x8C00,
         nullptr},
        {"JMP at $8BBD into the next quarter", 24, 0x8BBD, nullptr, 0, "R8BBD R8BBE R8BBF.", 0x8C0A, nullptr},
        {"JSR at $8BFD, the quarter's last start", 24, 0x8BFD, nullptr, 0,
         "R8BFD R8BFE R01FD W01FD=8B W01FC=FF R8BFF.", 0x8EA9, nullptr},
        {"JSR inside its quarter goes on at the target", 24, 0x8E6F, nullptr, 2,
         "R8E6F R8E70 R01FD W01FD=8E W01FC=71 R8E71. R8EA9 R8EAA R0047 W0047=00 W0047=01.", 0x8EAB, nullptr},
        {"PLP setting I with the IRQ line up: the IRQ is still taken next", 24, 0x88FE,
         [] { cyc_cpu.i = 0, poke(0x01FE, 0x24), cyc_apu.dmc_irq = 1; }, 0, "R88FE R88FF R01FD R01FE. R88FF ...",
         IRQ_VECTOR_TARGET, [] { return ram(0x01FE) == 0x88 && ram(0x01FD) == 0xFF; }},
        {"LDA $00AA,Y with Y = $56 crosses into page one", 24, 0x8FF6, [] { cyc_cpu.y = 0x56; }, 1,
         "R8FF6 R8FF7 R8FF8 R0000 R0100.", 0x8FF9, nullptr},
        {"the frame ends while the loop runs: it stops at the loop's next start", 24, 0x8FF4, nullptr, 5,
         "R8FF4 R8FF5. ...", 0x8FF6, nullptr},
    });
    // $8EF6 is the byte that the BRK skips, and $8FFF has no start although the branch in front of
    // it can leave for it.
    for (uint16_t pc : {0x8EF6, 0x8FFF}) EXPECT_FALSE(is_start(24, pc));
}

TEST_F(OmbrelUnits, Page25) {
    // $BFD6 + $30 = $C006 is reached through a read at $BF06, and the store into ROM space makes
    // the handler leave. SLO shifts the byte and ORs it into A: 6 becomes 12, so A must already be
    // $0C when the handler returns.
    run_cases({
        {"$9091 is its own LDA inside the STA at $9090", 25, 0x9091, nullptr, 1, "R9091 R9092.", 0x9093,
         [] { return cyc_cpu.a == 0x0B; }},
        {"STA ($A9),Y at $9079 into the bank register leaves", 25, 0x9079,
         [] { cyc_cpu.a = 6, cyc_cpu.y = 0x30, word(0xA9, 0xBFD6); }, 2, "R9079 R907A R00A9 R00AA RBF06 WC006=06.",
         0x907B, nullptr},
        {"into RAM it goes on", 25, 0x9079, [] { cyc_cpu.a = 6, cyc_cpu.y = 0x30, word(0xA9, 0x0500); }, 2,
         "R9079 R907A R00A9 R00AA R0530 W0530=06. R907B ...", 0x907D, nullptr},
        {"SLO $A900,Y always leaves", 25, 0x90A6, [] { cyc_cpu.y = 0x30; }, 2,
         "R90A6 R90A7 R90A8 RA930 RA930 WA930=FF WA930=FE.", 0x90A9, nullptr},
        {"DCP $9FF0,X always leaves", 25, 0x95D5, nullptr, 2, "R95D5 R95D6 R95D7 R9FF0 R9FF0 W9FF0=07 W9FF0=06.",
         0x95D8, nullptr},
        {"SLO ($A9,X) into ROM leaves after its update of A", 25, 0x95E1, [] { word(0xA9, 0xC006); }, 2,
         "R95E1 R95E2 R00A9 R00A9 R00AA RC006 WC006=06 WC006=0C.", 0x95E3, [] { return cyc_cpu.a == 0x0C; }},
        {"JSR into console RAM", 25, 0x90AB, nullptr, 0, "R90AB R90AC R01FD W01FD=90 W01FC=AD R90AD.", 0x03A9,
         nullptr},
        {"$9800 runs from the quarter's first case; $988C leaves for $97A9", 25, 0x9800, nullptr, 0,
         "R9800 R9801 R9802 R041E W041E=00 W041E=01. R9803 R9804 R9805. R988C R988D R988E.", 0x97A9, nullptr},
        {"JMP ($0048) at $9154", 25, 0x9154, [] { word(0x48, 0x9039); }, 0, "R9154 R9155 R9156 R0048 R0049.", 0x9039,
         nullptr},
    });
    // Starts lie on neighbouring bytes here because the instructions overlap: each address of the
    // range except $90A7 can be entered.
    for (uint16_t pc = 0x9090; pc <= 0x90AC; pc++) EXPECT_EQ(pc != 0x90A7, is_start(25, pc)) << std::hex << pc;
    for (uint16_t pc = 0x95DE; pc <= 0x95E6; pc++) EXPECT_TRUE(is_start(25, pc)) << std::hex << pc;
    EXPECT_EQ(nullptr, unit_of(25).native_quarter_table[3]);
}

TEST_F(OmbrelUnits, Page26) {
    // $8000 + X stays within $8000-$80FF for any X, so this store hits ROM space whatever the
    // register holds. The handler therefore leaves for $A39C even though that start is its own.
    run_cases({
        {"$A39D runs its own LDA", 26, 0xA39D, nullptr, 1, "RA39D RA39E.", 0xA39F, [] { return cyc_cpu.a == 0xA0; }},
        {"the BRK inside the JSR pushes $A3A7", 26, 0xA3A5, nullptr, 0,
         "RA3A5 RA3A6 W01FD=A3 W01FC=A7 W01FB=34 RFFFE RFFFF.", IRQ_VECTOR_TARGET, pushed<0xA3A7, true>},
        {"STA $8000,X leaves for $A39C, a start of its own quarter", 26, 0xA399, [] { cyc_cpu.a = 6; }, 2,
         "RA399 RA39A RA39B R8000 W8000=06.", 0xA39C, nullptr},
        {"whatever X holds", 26, 0xA399, [] { cyc_cpu.a = 6, cyc_cpu.x = 0xFF; }, 2,
         "RA399 RA39A RA39B R80FF W80FF=06.", 0xA39C, nullptr},
        {"JAM at $A28B", 26, 0xA28B, nullptr, 0, "RA28B RA28C RFFFF RFFFE RFFFE", 0xA28B, jammed},
        {"$AC00 is no start", 26, 0xAC00, nullptr, 0, "", 0xAC00, nullptr},
        {"nor $A0DE", 26, 0xA0DE, nullptr, 0, "", 0xA0DE, nullptr},
        {"nor $A3EC", 26, 0xA3EC, nullptr, 0, "", 0xA3EC, nullptr},
        {"nor $A925", 26, 0xA925, nullptr, 0, "", 0xA925, nullptr},
    });
    EXPECT_EQ(nullptr, unit_of(26).native_quarter_table[1]);
    // Entering at $A39C, $A39D or $A39E decodes the same bytes differently, and each reading needs
    // its own start.
    EXPECT_TRUE(is_start(26, 0xA39C) && is_start(26, 0xA39D) && is_start(26, 0xA39E) && is_start(26, 0xA3A4));
}

TEST_F(OmbrelUnits, Page27) {
    // A hook site belongs to a page and not just to a CPU address: page 27 shares the $B000 window
    // with page 15, and arming the hooks must not stop it at $B299 or $B300.
    run_cases({
        {"$B3FE falls into the next quarter", 27, 0xB3FE, [] { cyc_cpu.x = 0xB4; }, 0, "RB3FE RB3FF W0051=B4.",
         0xB400, nullptr},
        {"the ANC chain runs into the JAM", 27, 0xB1CE, nullptr, 0,
         "RB1CE RB1CF. RB1D0 RB1D1. RB1D2 RB1D3 RB1D4 R3FFA. RB1D5 RB1D6 RFFFF RFFFE RFFFE", 0xB1D5, jammed},
        {"an armed $B299 is no site here", 27, 0xB299, [] { cyc_hooks_armed = 1; }, 1, "RB299 RB29A W004E=00.", 0xB29B,
         [] { return cyc_hook_stop == 0; }},
        {"nor $B300", 27, 0xB300, [] { cyc_hooks_armed = 1; }, 1, "RB300 RB301 W004F=00.", 0xB302,
         [] { return cyc_hook_stop == 0; }},
    });
    power_on();
    // The bytes are JSR $B59C. Its target is in the second quarter, so the call ends after the JSR
    // with the PC there.
    uint16_t jsr = find_start(27, {0x20, 0x9C, 0xB5});
    call(27, jsr);
    EXPECT_EQ(0xB59C, cyc_cpu.pc) << "a JSR into quarter $B400 leaves";
    for (uint16_t pc : {0xB197, 0xB715}) EXPECT_FALSE(is_start(27, pc));
}

TEST_F(OmbrelUnits, Page28) {
    // The branch at $C3FF has its offset byte at $C400, so it continues from $C401 in the next
    // quarter; taken, it comes back to $C3F4 through a read at $C4F4. A store past $FFFF is tested
    // after the wrap, so $FFF8 + $20 counts as RAM and the handler goes on.
    run_cases({
        {"the branch at $C3FF not taken leaves for the RTS at $C401", 28, 0xC3FF, zero_flag, 0, "RC3FF RC400.",
         0xC401, nullptr},
        {"taken, it crosses back into page $C3 and goes on", 28, 0xC3FF, nullptr, 1, "RC3FF RC400 RC401 RC4F4.",
         0xC3F4, nullptr},
        {"the branch at $CBFF taken leaves for $CC07", 28, 0xCBFF, zero_flag, 0, "RCBFF RCC00 RCC01.", 0xCC07,
         nullptr},
        {"not taken, for $CC01", 28, 0xCBFF, nullptr, 0, "RCBFF RCC00.", 0xCC01, nullptr},
        {"STA ($08),Y into the bank register leaves", 28, 0xC438, [] { cyc_cpu.a = 6, word(0x08, 0xC006); }, 0,
         "RC438 RC439 R0008 R0009 RC006 WC006=06.", 0xC43A, nullptr},
        {"past $FFFF it is tested after the wrap and goes on", 28, 0xC438,
         [] { cyc_cpu.y = 0x20, word(0x08, 0xFFF8); }, 2, "RC438 RC439 R0008 R0009 RFF18 W0018=00. RC43A RC43B RC43C.",
         0xC435, nullptr},
        {"STA $C000,Y always leaves", 28, 0xC34F, [] { cyc_cpu.a = cyc_cpu.y = 3; }, 0,
         "RC34F RC350 RC351 RC003 WC003=03.", 0xC352, nullptr},
        {"STA $C003 always leaves", 28, 0xC393, [] { cyc_cpu.a = 3; }, 0, "RC393 RC394 RC395 WC003=03.", 0xC396,
         nullptr},
        {"a JSR to the bank switch leaves quarter $C800", 28, 0xC81B, nullptr, 0,
         "RC81B RC81C R01FD W01FD=C8 W01FC=1D RC81D.", 0xC34C, [] { return cyc_cpu.s == 0xFB; }},
        {"RTI leaves even for a start of its own quarter", 28, 0xC288,
         [] { cyc_cpu.s = 0xFA, poke(0x01FB, 0x20), word(0x01FC, 0xC289); }, 0, "RC288 RC289 R01FA R01FB R01FC R01FD.",
         0xC289, nullptr},
        {"the frame ends while the frame wait spins", 28, 0xC2EA, [] { poke(0x21, 1); }, 6, "RC2EA RC2EB R0021. ...",
         0xC2EA, nullptr},
        {"an NMI pending in the frame wait", 28, 0xC2EA, [] { poke(0x21, 1), nmi_pending(); }, 0,
         "RC2EA RC2EA W01FD=C2 W01FC=EA W01FB=24 RFFFA RFFFB.", NMI_VECTOR_TARGET, nullptr},
    });
    EXPECT_TRUE(is_start(28, 0xC100));
    // These addresses, some of them in front of or behind compiled code, must be left out of the
    // bitmap.
    for (uint16_t pc : {0xC000, 0xC0FF, 0xC80F, 0xC4E0, 0xCD3A}) EXPECT_FALSE(is_start(28, pc)) << std::hex << pc;
}

TEST_F(OmbrelUnits, Pages29To31) {
    // An instruction belongs to the quarter of its first byte, so the ADC at $D7FF reads its
    // operand at $D800 and then leaves. The BPL at $DFF8 shows the same for pages: it reads $DF54
    // before it lands on $E054.
    run_cases({
        {"ADC at $D7FF reads its operand at $D800 and leaves", 29, 0xD7FF, nullptr, 0, "RD7FF RD800.", 0xD801,
         nullptr},
        {"the JSR at $DFFC pushes $DFFE", 29, 0xDFFC, nullptr, 0, "RDFFC RDFFD R01FD W01FD=DF W01FC=FE RDFFE.", 0xC402,
         nullptr},
        {"JMP ($0000) at $D397 leaves for its own quarter", 29, 0xD397, [] { word(0x00, 0xD3A4); }, 0,
         "RD397 RD398 RD399 R0000 R0001.", 0xD3A4, nullptr},
        {"BPL at $DFF8 taken crosses into page 30", 29, 0xDFF8, nullptr, 0, "RDFF8 RDFF9 RDFFA RDF54.", 0xE054,
         nullptr},
        {"BMI at $D1FF taken reads $D2F9 and goes on at $D1F9", 29, 0xD1FF, negative_flag, 1,
         "RD1FF RD200 RD201 RD2F9.", 0xD1F9, nullptr},
        {"LDA at $E7FE reads two operand bytes, the second in the next quarter", 30, 0xE7FE, nullptr, 0,
         "RE7FE RE7FF RE800 R0455.", 0xE801, nullptr},
        {"BMI at $EFFE taken leaves for $F017", 30, 0xEFFE, negative_flag, 0, "REFFE REFFF RF000.", 0xF017, nullptr},
        {"not taken, for $F000", 30, 0xEFFE, nullptr, 0, "REFFE REFFF.", 0xF000, nullptr},
        {"JMP ($0000) at $EC6A", 30, 0xEC6A, [] { word(0x00, 0xEC6D); }, 0, "REC6A REC6B REC6C R0000 R0001.", 0xEC6D,
         nullptr},
        {"the stub at $FF7E pushes $FF80 and leaves for $F8D7", 31, 0xFF7E, nullptr, 0,
         "RFF7E RFF7F R01FD W01FD=FF W01FC=80 RFF80.", 0xF8D7, [] { return cyc_cpu.s == 0xFB; }},
        {"BNE at $F001 taken leaves for page 30 across a page", 31, 0xF001, nullptr, 0, "RF001 RF002 RF003 RF0FB.",
         0xEFFB, nullptr},
        {"not taken, it goes on at $F003", 31, 0xF001, zero_flag, 1, "RF001 RF002.", 0xF003, nullptr},
        {"the loads from $0700,X never cross", 31, 0xF005, [] { cyc_cpu.x = 0xFF; }, 1, "RF005 RF006 RF007 R07FF.",
         0xF008, nullptr},
    });
    // Indexed accesses of page 29 by their bytes.
    power_on();
    // One indexed access, found by its bytes, with the index registers to use and the cycles
    // expected after the three instruction reads.
    struct indexed {
        std::initializer_list<uint8_t> bytes;
        uint8_t x, y;
        const char* tail;  // the cycles after the opcode and operand reads
    };
    // Loads read the uncorrected address just on a page crossing: $0720 + $E0 reads $0700, then
    // $0800. Stores make that read as well: $072A + $FF reads $0729, then writes $0829.
    const indexed cases[] = {
        {{0xBD, 0x00, 0x07}, 0xFF, 0, "R07FF."},         // LDA $0700,X: four cycles for any X
        {{0xB9, 0x00, 0x80}, 0, 0xFF, "R80FF."},         // LDA $8000,Y
        {{0xB9, 0x20, 0x07}, 0, 0xE0, "R0700 R0800."},   // LDA $0720,Y crosses from Y = $E0
        {{0x9D, 0x2A, 0x07}, 0xFF, 0, "R0729 W0829=00."},  // STA $072A,X reaches a RAM mirror
    };
    for (const indexed& c : cases) {
        // A fresh machine for each row keeps the registers and RAM at zero apart from the two
        // indexes set below.
        power_on();
        uint16_t at = find_start(29, c.bytes);
        cyc_cpu.x = c.x, cyc_cpu.y = c.y;
        call(29, at, 1);
        char head[32];
        // The address is known only after the search, so the first three reads are formatted here
        // and joined with the row's tail.
        std::snprintf(head, sizeof head, "R%04X R%04X R%04X ", at, at + 1, at + 2);
        EXPECT_EQ(head + std::string(c.tail), cycles);
    }
    for (uint16_t pc : {0xD179, 0xD39A, 0xDFFF}) EXPECT_FALSE(is_start(29, pc)) << std::hex << pc;
    EXPECT_FALSE(is_start(30, 0xE053));
    // Page 31 has no start in $F400-$F7FF, so that quarter must have no handler.
    EXPECT_EQ(nullptr, unit_of(31).native_quarter_table[1]);
    for (uint16_t pc : {0xFF0C, 0xFF1E, 0xFFB1, 0xFFFA}) EXPECT_FALSE(is_start(31, pc)) << std::hex << pc;
}

// With the frame done, every start of every unit returns at once: no cycle,
// nothing written.
TEST_F(OmbrelUnits, FrameDoneStopsEveryStartAtOnce) {
    power_on();
    int checked = 0;
    for (unsigned row = 0; row < NATIVE_PAGE_ROWS; row++) {
        const native_page& unit = native_page_table[row];
        if (!unit.native_entry_bitmap) continue;
        // Rows of different pages can share a window, so the page of this row is mapped before its
        // starts are called.
        cyc_cart.prg_off[row & 7] = cyc_cart_prg_page_offset(row >> 3);
        for (unsigned o = 0; o < 4096; o++) {
            if (!(unit.native_entry_bitmap[o >> 3] >> (o & 7) & 1)) continue;
            uint16_t pc = uint16_t(0x8000 + (row & 7) * 0x1000 + o);
            // The copy gets the PC of the start, so the comparison afterwards covers the whole CPU
            // record and would show a PC that moved.
            cyc_cpu_t before = cyc_cpu;
            before.pc = pc;
            cyc_cpu.pc = pc;
            // Set again before each call, so that a start is tested with the frame done whatever
            // happened at the one before.
            cyc_frame_done = 1;
            cycles.clear();
            cyc_trace_observer = observe;
            cyc_trace_enabled = 1;
            unit.native_quarter_table[o >> 10]();
            cyc_trace_enabled = 0;
            cyc_trace_observer = nullptr;
            EXPECT_EQ("", cycles) << std::hex << pc;
            EXPECT_EQ(0, std::memcmp(&before, &cyc_cpu, sizeof before)) << std::hex << pc;
            checked++;
        }
    }
    cyc_frame_done = 0;
    // Guards against an empty table, with which the loops would pass without testing anything.
    EXPECT_GT(checked, 900);
}

// ---------------------------------------------------------------------------
// The whole program through the frame loop.

using run_result = cyc_test::program_outcome;

// Calls of grace_x are counted in element 0 and those of grace_y in element 1. The tests reset
// them before each round.
int plugin_calls[2];
// The result that both plugins return: nonzero claims the site as handled, zero lets the program's
// own branch run.
int plugins_handle;
int grace_x(uint16_t) { return plugin_calls[0]++, plugins_handle; }
int grace_y(uint16_t) { return plugin_calls[1]++, plugins_handle; }

class OmbrelProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registered once for the suite, then bound together. The tests enable the plugins they
        // need, and TearDown disables them again.
        ASSERT_TRUE(cyc_hook_plugin_register("ombrel.terrain-grace-x", 0xB299, grace_x));
        ASSERT_TRUE(cyc_hook_plugin_register("ombrel.terrain-grace-y", 0xB300, grace_y));
        ASSERT_TRUE(cyc_hooks_bind());
    }
    void TearDown() override {
        cyc_hook_plugins_disable_all();
        // Puts native mode back on, so that a later test doesn't depend on the mode in which this
        // one ended.
        cyc_native_mode = 1;
    }

    static run_result run_both() {
        // Runs the program natively and on the interpreter and returns one outcome for the tests
        // to inspect; the shared end on the JAM is checked here for each caller.
        run_result native = cyc_test::run_both_ways("ombrel_fx", 8);
        EXPECT_EQ(0x8EF9, native.pc) << "the program ends on its JAM";
        return native;
    }
};

TEST_F(OmbrelProgram, ToursEveryBankAsOnTheInterpreter) {
    run_result r = run_both();
    // Each station leaves a nonzero byte, so a zero names a part of the tour that was skipped.
    for (uint16_t k = 0; k < STATIONS; k++) EXPECT_NE(0, r.ram[LOG + k]) << "station " << k << " did not run";
    // Two BRKs: page 12's returns to $8333, page 24's to $8EF7; both with B.
    const uint8_t brks[] = {0x10, 0x33, 0x83, 0x10, 0xF7, 0x8E};
    // Each BRK logs three bytes: the B bit of the pushed P, then the return address, low byte
    // first. 10 33 83 reads as B set and $8333.
    for (size_t k = 0; k < sizeof brks; k++) EXPECT_EQ(brks[k], r.ram[IRQ_LOG + k]) << "IRQ log byte " << k;
    EXPECT_EQ(0x11, r.ram[0x34]) << "no plugin: the branch at $B299 runs";
}

// A stop in front of each site hands over to its plugin; a plugin that
// handles the site returns from the routine as if by RTS, one that declines
// lets the branch run. Natively as on the interpreter, once per visit.
TEST_F(OmbrelProgram, HookSitesHandOverToTheirPluginsAndBack) {
    ASSERT_TRUE(cyc_hook_plugin_enable("ombrel.terrain-grace-x", 1));
    ASSERT_TRUE(cyc_hook_plugin_enable("ombrel.terrain-grace-y", 1));
    for (int handles : {1, 0}) {
        // Both plugins answer alike within a round, first handling their sites and then declining
        // them.
        plugins_handle = handles;
        plugin_calls[0] = plugin_calls[1] = 0;
        run_result r = run_both();
        EXPECT_EQ(2, plugin_calls[0]) << "once natively, once on the interpreter";
        EXPECT_EQ(2, plugin_calls[1]);
        // The routine stores $11 behind the branch. A handled site returns before that, so the
        // byte stays 0; a declined one reaches the store.
        EXPECT_EQ(handles ? 0x00 : 0x11, r.ram[0x34]);
        EXPECT_EQ(0x5A, r.ram[0x0480]) << "the program ran on to its end";
    }
}

}  // namespace
