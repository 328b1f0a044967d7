// nestest's automated mode compared line by line with its reference log:
// PC, A, X, Y, P, S and the CPU cycle count before every instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/cpu/cpu_cycle.h"
#include "cyc/machine/machine.h"
#include "../support/machine_fixture.h"
#include "../support/testroms.h"

namespace {

struct log_line {
    unsigned pc, a, x, y, p, s;
    unsigned long long cycles;
};

bool parse(const std::string& line, log_line& out) {
    size_t regs = line.find("A:");
    size_t cyc = line.find("CYC:");
    if (regs == std::string::npos || cyc == std::string::npos) return false;
    return std::sscanf(line.c_str(), "%4x", &out.pc) == 1 &&
           std::sscanf(line.c_str() + regs, "A:%2x X:%2x Y:%2x P:%2x SP:%2x", &out.a, &out.x,
                       &out.y, &out.p, &out.s) == 5 &&
           std::sscanf(line.c_str() + cyc, "CYC:%llu", &out.cycles) == 1;
}

}  // namespace

TEST(Nestest, MatchesReferenceLog) {
    CYC_REQUIRE_TESTROM(rom, "nestest/nestest.nes");
    CYC_REQUIRE_TESTROM(log_path, "nestest/nestest.log");
    // The program reports errors into $02/$03 and never clears them itself.
    cyc_ram_init_mode = 1;
    ASSERT_TRUE(cyc_test::boot_bytes(cyc_test::read_file(rom)));
    cyc_ram_init_mode = 0;
    cyc_cpu.pc = 0xC000;

    std::ifstream log(log_path);
    std::string text;
    int lines = 0;
    while (std::getline(log, text)) {
        log_line want;
        ASSERT_TRUE(parse(text, want)) << "unreadable log line " << lines + 1;
        // The log shows P with bit 5 set; the B bit never exists in the register.
        unsigned p = cyc_cpu_pack_p(0) & 0xCF;
        ASSERT_EQ(want.pc, cyc_cpu.pc) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.a, cyc_cpu.a) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.x, cyc_cpu.x) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.y, cyc_cpu.y) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.p & 0xCF, p) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.s, cyc_cpu.s) << "line " << lines + 1 << ": " << text;
        ASSERT_EQ(want.cycles, cyc_hw.cycles) << "line " << lines + 1 << ": " << text;
        cyc_cpu_interp_step();
        lines++;
    }
    EXPECT_EQ(8991, lines);
    EXPECT_EQ(0, cyc_hw.ram[2]) << "official opcode error code";
    EXPECT_EQ(0, cyc_hw.ram[3]) << "unofficial opcode error code";
}
