// What the translator decides from the instruction bytes alone: which starts
// it compiles, where each continues, which exits it takes, which stores may
// switch banks, and the hook sites' checks. (What the compiled code does is
// proven against the interpreter by the lockstep and fixture tests.)
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "cyc/state/hash.h"
#include "emit_descriptor.h"
#include "plan.h"

namespace {

// Two 4 KB pages: page 0 compiled for $8000, page 1 for $C000 and $E000;
// an NROM image unless a case names another board.
struct fixture {
    std::vector<uint8_t> prg = std::vector<uint8_t>(8192, 0xEA);
    uint32_t mapper = 0;
    tr_project project;
    std::vector<tr_start> starts;
    tr_plan_options options;

    fixture() {
        project.title = "t";
        project.short_id = "t";
        project.units = {{0, 0, 1}, {1, 4, 2}, {1, 6, 3}};
    }
    void put(unsigned page, uint16_t address, std::initializer_list<uint8_t> bytes) {
        size_t at = page * 4096 + (address & 0xFFF);
        for (uint8_t b : bytes) prg[at++] = b;
    }
    void start(unsigned page, uint16_t address) { starts.push_back({page, address, "s.txt:1"}); }
    tr_plan plan(std::string* error = nullptr) {
        tr_plan p;
        std::string e;
        bool ok = tr_plan_build(project, starts, options, {prg.data(), 2, mapper}, &p, &e);
        if (error) *error = e;
        else EXPECT_TRUE(ok) << e;
        return p;
    }
};

tr_flow flow_at(const tr_plan& p, size_t unit, uint16_t address) {
    return tr_flow_of(p.units[unit], tr_decode(p.units[unit], address));
}

TEST(TranslatorPlan, NamesUnitsByPageAndWindow) {
    fixture f;
    tr_plan p = f.plan();
    ASSERT_EQ(3u, p.units.size());
    EXPECT_EQ("native_p0", p.units[0].name);
    EXPECT_EQ("native_p1_w4", p.units[1].name);
    EXPECT_EQ("native_p1_w6", p.units[2].name);
    EXPECT_EQ(0xE000, p.units[2].base);
    EXPECT_EQ("native_p1_e400", tr_handler_name(p.units[2], 1));
}

TEST(TranslatorPlan, SkipsStartsItCannotFix) {
    fixture f;
    f.put(0, 0x8FFE, {0xAD, 0x00});  // LDA abs whose last byte is on the next page
    f.put(0, 0x8100, {0x9E, 0x00, 0x02});  // SHX $0200,Y
    f.put(0, 0x8FFF, {0x60});              // RTS fits
    for (uint16_t a : {0x8FFE, 0x8100, 0x8FFF, 0x8FFE}) f.start(0, a);
    tr_plan p = f.plan();
    EXPECT_EQ(1u, p.units[0].starts.count());
    EXPECT_TRUE(p.units[0].starts[0xFFF]);
    ASSERT_EQ(2u, p.skipped.size());
    EXPECT_EQ(0x8100, p.skipped[0].address);
    EXPECT_STREQ("stores a value that depends on DMA timing", p.skipped[0].reason);
    EXPECT_EQ(0x8FFE, p.skipped[1].address);
    EXPECT_STREQ("runs past the end of its page", p.skipped[1].reason);
}

TEST(TranslatorPlan, RefusesAStartOutsideTheUnits) {
    fixture f;
    f.start(0, 0xC000);  // page 0 is compiled for $8000 only
    std::string error;
    f.plan(&error);
    EXPECT_EQ("s.txt:1: start 4k:00:C000 lies in no unit (page 0 is not compiled for $C000)", error);
    f.options.ignore_outside = true;
    tr_plan p = f.plan();
    ASSERT_EQ(1u, p.skipped.size());
    EXPECT_STREQ("lies in no unit", p.skipped[0].reason);
}

TEST(TranslatorPlan, ContinuesInsideOnlyAtStartsOfTheSameQuarter) {
    fixture f;
    f.put(0, 0x83FC, {0xD0, 0x02});  // BNE $8400: the next quarter
    f.put(0, 0x83FE, {0xF0, 0xFC});  // BEQ $83FC, falls through to $8400
    f.put(0, 0x8400, {0x20, 0x00, 0x84});  // JSR $8400, its own start
    f.put(0, 0x80E0, {0x90, 0x10});  // BCC $80F2: the same page, no start there
    for (uint16_t a : {0x83FC, 0x83FE, 0x8400, 0x80E0}) f.start(0, a);
    tr_plan p = f.plan();
    tr_flow bne = flow_at(p, 0, 0x83FC);
    ASSERT_EQ(2, bne.ways);
    EXPECT_FALSE(bne.way[0].inside);  // taken: another quarter
    EXPECT_TRUE(bne.way[1].inside);   // not taken: $83FE
    EXPECT_EQ(TR_EXIT_QUARTER, bne.exits);
    EXPECT_TRUE(bne.crosses_page);  // from $83FE to $8400
    tr_flow beq = flow_at(p, 0, 0x83FE);
    EXPECT_TRUE(beq.way[0].inside);
    EXPECT_FALSE(beq.way[1].inside);
    EXPECT_TRUE(beq.crosses_page);  // from $8400 back to $83FC
    EXPECT_TRUE(flow_at(p, 0, 0x8400).way[0].inside);
    tr_flow bcc = flow_at(p, 0, 0x80E0);
    EXPECT_FALSE(bcc.crosses_page);
    EXPECT_FALSE(bcc.way[0].inside);
}

// A loop at $8100 of the body's bytes and a BNE back to $8100, every
// instruction a start: the cycles of a turn when native code may count its
// repeating turns in one step, 0 when a turn can do what a repeat cannot.
unsigned spin_of(std::initializer_list<uint8_t> body, bool body_starts = true) {
    fixture f;
    f.put(0, 0x8100, body);
    uint16_t branch = uint16_t(0x8100 + body.size());
    f.put(0, branch, {0xD0, uint8_t(0x100 - 2 - body.size())});
    for (uint16_t a = 0x8100; a < branch; a += cyc_opcode_table[f.prg[a & 0xFFF]].length)
        if (a == 0x8100 || body_starts) f.start(0, a);
    f.start(0, branch);
    tr_plan p = f.plan();
    tr_flow flow = flow_at(p, 0, branch);
    EXPECT_EQ(0x8100, flow.way[0].to);
    return flow.spin_cycles;
}

TEST(TranslatorPlan, FindsSpinLoopsThatOnlyReadRamAndRegisters) {
    struct spin_case {
        std::initializer_list<uint8_t> body;
        unsigned cycles;
    };
    const spin_case cases[] = {
        {{}, 3},                             // a branch to itself
        {{0xC5, 0x10}, 6},                   // CMP $10
        {{0xA5, 0x10, 0x29, 0x80}, 8},       // LDA $10; AND #$80
        {{0xAD, 0x00, 0x03}, 7},             // LDA $0300
        {{0xB5, 0x10, 0x0A}, 9},             // LDA $10,X; ASL A
        {{0xCA}, 0},                         // DEX: no turn repeats the one before
        {{0xE9, 0x07, 0xC9, 0x07}, 0},       // SBC #$07; CMP #$07
        {{0x69, 0x00}, 5},                   // ADC #$00 may repeat
        {{0xAD, 0x02, 0x20}, 0},             // LDA $2002: a register
        {{0xAD, 0x00, 0x80}, 0},             // LDA $8000: the board may watch it
        {{0xBD, 0x00, 0x03}, 0},             // LDA $0300,X: a page crossing adds a cycle
        {{0xB1, 0x10}, 0},                   // LDA ($10),Y
        {{0x85, 0x10}, 0},                   // STA $10
        {{0xE6, 0x10}, 0},                   // INC $10
        {{0x58}, 0},                         // CLI: the polls would change within a turn
        {{0x78}, 0},                         // SEI
        {{0x68}, 0},                         // PLA
        {{0xF0, 0x00}, 0},                   // BEQ: another way out
    };
    for (const spin_case& c : cases) {
        std::vector<uint8_t> bytes(c.body);
        EXPECT_EQ(c.cycles, spin_of(c.body)) << "body of " << bytes.size() << " bytes, first $" << std::hex
                                              << (bytes.empty() ? 0 : unsigned(bytes[0]));
    }
    EXPECT_EQ(0u, spin_of({0xC5, 0x10, 0xEA}, false)) << "an instruction of the body is no start";

    fixture f;
    f.put(0, 0x8200, {0xA5, 0x10, 0xD0, 0x04});  // a branch forward
    f.put(0, 0x80FE, {0xA5, 0x10, 0xD0, 0xFC});  // back over a page boundary
    f.put(0, 0x82FC, {0xA5, 0x10, 0xD0, 0xFC});  // the byte after it on the next page
    for (uint16_t a : {0x8200, 0x8202, 0x80FE, 0x8100, 0x82FC, 0x82FE}) f.start(0, a);
    f.put(1, 0xE010, {0xA5, 0x10, 0xD0, 0xFC});  // over a hook site
    for (uint16_t a : {0xE010, 0xE012}) f.start(1, a);
    f.project.hooks = {{std::string("mod.site"), 0xE010, 2, std::nullopt, 9}};
    tr_plan p = f.plan();
    EXPECT_EQ(0u, flow_at(p, 0, 0x8202).spin_cycles);
    EXPECT_EQ(0u, flow_at(p, 0, 0x8100).spin_cycles);
    EXPECT_EQ(0u, flow_at(p, 0, 0x82FE).spin_cycles);
    ASSERT_EQ(1u, p.units[2].hook_sites.size());
    EXPECT_EQ(0u, flow_at(p, 2, 0xE012).spin_cycles);
}

TEST(TranslatorPlan, ExitsAfterStoresThatCanReachRom) {
    struct store_case {
        std::initializer_list<uint8_t> bytes;
        tr_store store;
    };
    const store_case cases[] = {
        {{0x8D, 0x00, 0x80}, tr_store::always},   // STA $8000
        {{0x8D, 0xFF, 0x7F}, tr_store::none},     // STA $7FFF
        {{0x9D, 0x00, 0x80}, tr_store::always},   // STA $8000,X
        {{0x99, 0x00, 0x7F}, tr_store::none},     // STA $7F00,Y: at most $7FFF
        {{0x99, 0x01, 0x7F}, tr_store::runtime},  // STA $7F01,Y: up to $8000
        {{0x9D, 0x80, 0xFF}, tr_store::runtime},  // STA $FF80,X: wraps to page zero
        {{0xFE, 0x00, 0xC0}, tr_store::always},   // INC $C000,X
        {{0x91, 0x10}, tr_store::runtime},        // STA ($10),Y
        {{0x03, 0x10}, tr_store::runtime},        // SLO ($10,X)
        {{0x95, 0x10}, tr_store::none},           // STA $10,X
        {{0xAD, 0x00, 0x80}, tr_store::none},     // LDA $8000: reads never exit
    };
    for (const store_case& c : cases) {
        fixture f;
        f.put(0, 0x8000, c.bytes);
        f.start(0, 0x8000);
        tr_flow flow = flow_at(f.plan(), 0, 0x8000);
        EXPECT_EQ(c.store, flow.store) << int(*c.bytes.begin());
        EXPECT_EQ(c.store != tr_store::none, (flow.exits & TR_EXIT_ROM_STORE) != 0);
        EXPECT_EQ(c.store == tr_store::always ? 0 : 1, flow.ways);
    }
}

// Boards that switch PRG banks through registers below $8000: stores that
// can land on those registers exit like stores into ROM space, and only
// those; the board table says where the registers lie.
TEST(TranslatorPlan, ExitsAfterStoresThatCanReachLowBankRegisters) {
    struct board_case {
        uint32_t mapper;
        std::initializer_list<uint8_t> bytes;
        tr_store store;
    };
    const board_case cases[] = {
        {0, {0x8D, 0xFD, 0x7F}, tr_store::none},      // NROM, STA $7FFD: work RAM
        {34, {0x8D, 0xFD, 0x7F}, tr_store::always},   // NINA-001, STA $7FFD: its PRG register
        {34, {0x8D, 0xFE, 0x7F}, tr_store::none},     // STA $7FFE: a CHR register
        {34, {0xEE, 0xFD, 0x7F}, tr_store::always},   // INC $7FFD
        {34, {0x9D, 0x00, 0x7F}, tr_store::runtime},  // STA $7F00,X: $7FFD with X = $FD
        {34, {0x9D, 0x00, 0x7E}, tr_store::none},     // STA $7E00,X: at most $7EFF
        {34, {0x99, 0xFE, 0x7F}, tr_store::runtime},  // STA $7FFE,Y: then ROM space
        {34, {0x91, 0x10}, tr_store::runtime},        // STA ($10),Y
        {34, {0x95, 0xFD}, tr_store::none},           // STA $FD,X: page zero only
        {80, {0x8D, 0xF0, 0x7E}, tr_store::none},     // Taito X1-005, STA $7EF0: CHR
        {80, {0x8D, 0xFF, 0x7E}, tr_store::always},   // STA $7EFF: PRG at $C000
        {82, {0x8D, 0xFF, 0x7E}, tr_store::none},     // Taito X1-017: $7EFF is no register
        {5, {0x8D, 0x14, 0x51}, tr_store::always},    // MMC5, STA $5114
        {5, {0x8D, 0x20, 0x51}, tr_store::none},      // STA $5120: CHR
        {16, {0x9D, 0x80, 0x7F}, tr_store::always},   // Bandai FCG, STA $7F80,X: registers, then ROM
        {16, {0x9D, 0x80, 0x5F}, tr_store::runtime},  // STA $5F80,X: from $6000 on
        {79, {0x8D, 0x00, 0x41}, tr_store::always},   // NINA-003, STA $4100
        {41, {0x8D, 0x00, 0x68}, tr_store::none},     // Caltron, STA $6800: past its register
    };
    for (const board_case& c : cases) {
        fixture f;
        f.mapper = c.mapper;
        f.put(0, 0x8000, c.bytes);
        f.start(0, 0x8000);
        tr_flow flow = flow_at(f.plan(), 0, 0x8000);
        EXPECT_EQ(c.store, flow.store) << "mapper " << c.mapper << ", opcode " << int(*c.bytes.begin());
        EXPECT_EQ(c.store != tr_store::none, (flow.exits & TR_EXIT_ROM_STORE) != 0);
    }
}

TEST(TranslatorPlan, ChecksHookSitesAgainstTheBytesOfTheirPage) {
    fixture f;
    f.put(1, 0xE010, {0xA5, 0x10, 0x60});
    f.start(1, 0xE010);
    tr_hook_decl site{std::string("mod.site"), 0xE010, 3, std::nullopt, 9};
    f.project.hooks = {site};
    tr_plan p = f.plan();
    ASSERT_EQ(1u, p.sites.size());
    const uint8_t bytes[] = {0xA5, 0x10, 0x60};
    EXPECT_EQ(cyc_crc32(bytes, 3), p.sites[0].crc32);
    EXPECT_EQ(1u, p.sites[0].page);
    EXPECT_TRUE(p.units[1].hook_sites.empty());  // $C000 holds no start there
    ASSERT_EQ(1u, p.units[2].hook_sites.size());

    // With page 0 compiled for $E000 too, only the unit of the page that
    // holds the site stops there.
    f.project.units.push_back({0, 6, 4});
    f.start(0, 0xE010);
    f.project.hooks[0].page = 1;
    p = f.plan();
    ASSERT_EQ(4u, p.units.size());
    EXPECT_TRUE(p.units[3].starts[0x010]);
    EXPECT_TRUE(p.units[3].hook_sites.empty());
    EXPECT_EQ(std::vector<uint16_t>{0xE010}, p.units[2].hook_sites);

    f.project.hooks[0].page = std::nullopt;
    f.project.units.pop_back();
    f.starts.pop_back();
    f.project.hooks[0].address = 0xA000;  // no unit covers $A000 and no page is given
    std::string error;
    f.plan(&error);
    EXPECT_EQ("hook at line 9 ($A000): no unit covers its window; give the page that holds it", error);
    f.project.hooks[0].address = 0x8FFE;
    f.plan(&error);
    EXPECT_EQ("hook at line 9 ($8FFE): the verified bytes run past the end of its page", error);
}

TEST(TranslatorPlan, DescriptorRowsOnlyForUnitsWithStarts) {
    fixture f;
    f.start(1, 0xE000);
    tr_plan p = f.plan();
    std::string text = tr_emit_descriptor(f.project, p, {"x.nes", 0x12345678u, 0x9ABCDEF0u});
    EXPECT_NE(std::string::npos, text.find("{native_p1_w6_entry_bitmap, native_p1_w6_quarter_table},  // 14:"));
    EXPECT_EQ(std::string::npos, text.find("native_p1_w4_entry_bitmap"));
    EXPECT_NE(std::string::npos, text.find(".meta_hash = 0x12345678u"));
    EXPECT_NE(std::string::npos, text.find(".prg_hash = 0x9ABCDEF0u"));
    EXPECT_NE(std::string::npos, text.find(".short_id = \"t\""));
}

}  // namespace
