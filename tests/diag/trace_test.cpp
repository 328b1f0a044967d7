// The instruction and bus trace: its text lines, its running hash and the
// observer, on hand-made cycles and on the first frame of nestest.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/diag/trace.h"
#include "cyc/runtime/frame.h"
#include "../support/testroms.h"

namespace {

// Collects the trace lines written while alive.
class trace_text {
public:
    // The trace writes through globals, so their values have to be set here: with the count at 0
    // the first cycle line is numbered 0, and with the hash at 0 the final hash depends on nothing
    // but the cycles traced while this object lives. Two of these objects alive at once would
    // share and disturb the same globals.
    trace_text() {
        file = std::tmpfile();
        cyc_trace_file = file;
        cyc_trace_hash = 0;
        cyc_trace_cycle_count = 0;
    }
    ~trace_text() {
        // The global goes back to null before the file is closed, so that a later trace call
        // cannot write through a dead stream.
        cyc_trace_file = nullptr;
        std::fclose(file);
    }
    std::string str() {
        // The flush is required before a stream changes from writing to reading. The write
        // position is then the length of the text, which sizes the buffer before the rewind, and
        // the resize cuts it to what was really read.
        std::fflush(file);
        std::string text(size_t(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        return text;
    }

private:
    FILE* file;
};

// The observer is a free function with no context argument, so its records go to a vector outside
// the test, which has to be cleared before use.
std::vector<cyc_trace_observation> observed;
void observe(const cyc_trace_observation& o) { observed.push_back(o); }

TEST(Trace, CyclesPrintAndHashAsTheirKindSays) {
    trace_text text;
    observed.clear();
    cyc_trace_observer = observe;
    // An instruction line takes the number of the cycle still to come and does not advance it:
    // both this line and the first cycle print 0.
    cyc_trace_insn(0x8000, 1, 2, 3, 0xFD, 0x24);
    // A bus access prints nothing by itself. It is kept until cyc_trace_cycle ends the cycle,
    // whose arguments are the done flag and the data bus value.
    cyc_trace_bus_access(0x8000, 0xA9, false);
    cyc_trace_cycle(false, 0xA9);
    cyc_trace_bus_access(0x8001, 0x05, false);
    cyc_trace_bus_access(0x2002, 0x80, false);  // a second access in the cycle is not traced
    cyc_trace_cycle(true, 0x05);
    cyc_trace_cycle(true, 0x05);  // idle: letter -, address and value 0
    // The argument picks the kind of DMA cycle: false prints the access with a lower-case letter,
    // true prints a halt line with just the address in brackets.
    cyc_trace_mark_dma(false);
    cyc_trace_bus_access(0x2004, 0x11, true);
    cyc_trace_cycle(true, 0x11);  // a DMA cycle is never marked done
    cyc_trace_mark_dma(true);
    cyc_trace_bus_access(0xC123, 0x42, false);
    cyc_trace_cycle(false, 0x42);
    cyc_trace_observer = nullptr;

    EXPECT_EQ("0 INSN PC=8000 A=01 X=02 Y=03 S=FD P=24\n"
              "0 R 8000 A9 db=A9\n"
              "1 R 8001 05 db=05 done\n"
              "2 - 0000 00 db=05 done\n"
              "3 w 2004 11 db=11\n"
              "4 H (C123)\n",
              text.str());
    // The hash runs on from the 0 set by trace_text, so this constant belongs to exactly this
    // sequence of calls.
    EXPECT_EQ(0xA9637A5F80E4C43Bull, cyc_trace_hash);
    EXPECT_EQ(5u, cyc_trace_cycle_count);
    // One observation for each of the five cycle calls; the instruction line neither counts as a
    // cycle nor reaches the observer.
    ASSERT_EQ(5u, observed.size());
    EXPECT_EQ('W', observed[3].letter) << "the observer sees no DMA lower-casing";
    EXPECT_EQ(1, observed[3].dma);
    EXPECT_EQ('H', observed[4].letter);
    EXPECT_EQ(0xC123, observed[4].address);
}

TEST(Trace, HaltCyclesHashTheSameWhateverTheirAddress) {
    uint64_t hashes[2];
    for (uint16_t i = 0; i < 2; i++) {
        // Both rounds start from the same hash. They differ in address (0x4000 and 0x4001), in bus
        // value and in the done flag, so equal results show that none of these enters the hash of
        // a halt cycle.
        cyc_trace_hash = 7;
        cyc_trace_mark_dma(true);
        cyc_trace_bus_access(uint16_t(0x4000 + i), uint8_t(i), false);
        cyc_trace_cycle(i, uint8_t(i));
        hashes[i] = cyc_trace_hash;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

struct cycle_line {
    unsigned number;
    bool insn;
};

// Every line in one of the two formats; cycles numbered from 0 without a gap;
// an INSN line carries the number of the cycle line that follows it.
std::vector<cycle_line> parse(const std::string& text) {
    // Only the form of each line is checked here; the numbering is left to the caller, which needs
    // the lines in order.
    std::vector<cycle_line> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned n, pc, a, x, y, s, p, address, value, db;
        char letter, rest[8] = "";
        // Seven conversions are the number and six registers. A cycle line stops after its number,
        // where INSN is missing, and falls through to the second format.
        if (std::sscanf(line.c_str(), "%u INSN PC=%4X A=%2X X=%2X Y=%2X S=%2X P=%2X", &n, &pc, &a, &x,
                        &y, &s, &p) == 7) {
            // The machine has to pass P with bits 4 and 5 clear. The printing does not mask them:
            // the hand-made 0x24 above comes out as 24.
            EXPECT_EQ(0u, p & 0x30) << line;
            lines.push_back({n, true});
        } else if (std::sscanf(line.c_str(), "%u %c %4X %2X db=%2X%7s", &n, &letter, &address, &value,
                               &db, rest) >= 5) {
            // H is left out on purpose of the set: a halt line has a bracket where the address
            // should start, so it ends up as unreadable and the traced frame must not contain one.
            EXPECT_NE(std::string::npos, std::string("RW-rw").find(letter)) << line;
            lines.push_back({n, false});
        } else {
            ADD_FAILURE() << "unreadable trace line: " << line;
        }
    }
    return lines;
}

TEST(Trace, FirstFrameOfNestest) {
    CYC_REQUIRE_TESTROM(rom, "nestest/nestest.nes");
    std::vector<uint8_t> bytes = cyc_test::read_file(rom);
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size()));
    cyc_power_on(0);
    cyc_runner_reset();
    std::string text;
    {
        // Tracing is on for this one frame only. The text is copied out before the brace closes
        // the file, while the cycle count stays in its global and is compared further down.
        trace_text trace;
        cyc_trace_enabled = 1;
        cyc_run_frame();
        cyc_trace_enabled = 0;
        text = trace.str();
    }
    // The reset sequence (an idle cycle, then reads where the pushes would
    // be), then nestest's own start: SEI, CLD, LDX #$FF, TXS, LDA $2002.
    EXPECT_EQ(0u, text.find("0 - 0000 00 db=00\n"
                            "1 R 0000 F0 db=F0\n"
                            "2 R 0100 F0 db=F0\n"
                            "3 R 01FF F0 db=F0\n"
                            "4 R 01FE F0 db=F0\n"
                            "5 R FFFC 04 db=04\n"
                            "6 R FFFD C0 db=C0 done\n"
                            "7 INSN PC=C004 A=00 X=00 Y=00 S=FD P=04\n"
                            "7 R C004 78 db=78\n"
                            "8 R C005 D8 db=D8 done\n"
                            "9 INSN PC=C005 A=00 X=00 Y=00 S=FD P=04\n"
                            "9 R C005 D8 db=D8\n"
                            "10 R C006 A2 db=A2 done\n"
                            "11 INSN PC=C006 A=00 X=00 Y=00 S=FD P=04\n"
                            "11 R C006 A2 db=A2\n"
                            "12 R C007 FF db=FF done\n"
                            "13 INSN PC=C008 A=00 X=FF Y=00 S=FD P=84\n"
                            "13 R C008 9A db=9A\n"
                            "14 R C009 AD db=AD done\n"
                            "15 INSN PC=C009 A=00 X=FF Y=00 S=FF P=84\n"
                            "15 R C009 AD db=AD\n"
                            "16 R C00A 02 db=02\n"
                            "17 R C00B 20 db=20\n"));

    std::vector<cycle_line> lines = parse(text);
    // next is the number the coming cycle line must have. In the listing above, "7 INSN" is
    // followed by "7 R C004", and only the latter moves next to 8.
    unsigned next = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].insn) {
            // An instruction line may not be the last one, or the look-ahead would read past the
            // vector.
            ASSERT_LT(i + 1, lines.size());
            ASSERT_FALSE(lines[i + 1].insn);
            ASSERT_EQ(lines[i + 1].number, lines[i].number) << "line " << i + 1;
        } else {
            ASSERT_EQ(next++, lines[i].number) << "line " << i + 1;
        }
    }
    EXPECT_EQ(next, cyc_trace_cycle_count);
    EXPECT_EQ(cyc_cycles(), uint64_t(next)) << "every cycle of the frame is traced";
}

}  // namespace
