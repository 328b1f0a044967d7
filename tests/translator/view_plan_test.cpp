// RAM-code views from a capture log: which captured starts a view compiles,
// where its code tests for a store that hit a view, and what is emitted.
// (What a view's code does is proven against the interpreter by the view
// tests and the RAM-code program's native check.)
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "emit_descriptor.h"
#include "emit_unit.h"
#include "plan.h"
#include "../support/capture_lines.h"

namespace {

// Two snapshots of chunk 0 and one of chunk 1, parsed as the translator
// reads them.
struct capture {
    std::vector<uint8_t> chunk0 = std::vector<uint8_t>(1026, 0xEA), chunk1 = std::vector<uint8_t>(1026, 0xEA);
    std::string text;
    std::vector<cyc_capture_record> records;

    static void put(std::vector<uint8_t>& data, unsigned offset, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) data[offset++] = b;
    }
    tr_plan plan() {
        std::string error;
        EXPECT_TRUE(cyc_capture_parse(text, false, &records, &error)) << error;
        tr_plan p;
        tr_plan_add_views(records, false, &p);
        return p;
    }
};

capture sample() {
    capture c;
    // $0300: LDA #$01; STA $0300; loop: DEX; BNE loop; RTS. $00FF: LDA $1234
    // (into the stack page). $0310: SHX $0200,Y.
    capture::put(c.chunk0, 0x300, {0xA9, 0x01, 0x8D, 0x00, 0x03, 0xCA, 0xD0, 0xFD, 0x60});
    capture::put(c.chunk0, 0x0FF, {0xAD, 0x34, 0x12});
    capture::put(c.chunk0, 0x310, {0x9E, 0x00, 0x02});
    // $07FE: JMP $1234 runs past CPU RAM; $07FD: NOP.
    capture::put(c.chunk1, 0x3FE, {0x4C, 0x34, 0x12});
    c.text = cyc_test::capture_code("code 0000 HASH 9 0300,0302,0305,0306,0308,00FF,0310", c.chunk0) +
             cyc_test::capture_code("code 0000 HASH 1 00FF", c.chunk0) +
             cyc_test::capture_code("code 0400 HASH 2 07FE,07FD", c.chunk1);
    return c;
}

TEST(TranslatorViews, OneViewPerSnapshotWithStartsItCanCompile) {
    capture c = sample();
    tr_plan p = c.plan();
    ASSERT_EQ(2u, p.views.size()) << "the second snapshot holds no start a view compiles";
    EXPECT_EQ("native_view_0", p.views[0].name);
    EXPECT_EQ("native_view_1", p.views[1].name);
    EXPECT_EQ(c.records[0].hash, p.views[0].image);
    EXPECT_EQ((std::vector<uint16_t>{0x0300, 0x0302, 0x0305, 0x0306, 0x0308}), tr_starts_in(p.views[0], 4));
    EXPECT_EQ((std::vector<uint16_t>{0x07FD}), tr_starts_in(p.views[1], 4));
    ASSERT_EQ(3u, p.view_skipped.size());
    EXPECT_EQ(0x00FF, p.view_skipped[0].address);
    EXPECT_STREQ("has bytes in the stack page", p.view_skipped[0].reason);
    EXPECT_EQ(0x0310, p.view_skipped[1].address);
    EXPECT_STREQ("stores a value that depends on DMA timing", p.view_skipped[1].reason);
    EXPECT_EQ(0x07FE, p.view_skipped[2].address);
    EXPECT_STREQ("runs past the end of its RAM", p.view_skipped[2].reason);
    EXPECT_EQ(1u, p.view_skipped[2].page) << "chunk 1";
}

// A view leaves after a store that may have changed a byte of a view
// (RAM outside the stack page, in any mirror), never for bank switches.
TEST(TranslatorViews, StoresThatMayHitAViewAreTested) {
    struct store_case {
        std::vector<uint8_t> bytes;
        tr_store store;
    };
    const store_case cases[] = {
        {{0x85, 0x01}, tr_store::runtime},        // STA $01
        {{0x95, 0xF0}, tr_store::runtime},        // STA $F0,X
        {{0x8D, 0x00, 0x03}, tr_store::runtime},  // STA $0300
        {{0x8D, 0x00, 0x1B}, tr_store::runtime},  // STA $1B00, a mirror of $0300
        {{0xEE, 0x50, 0x01}, tr_store::none},     // INC $0150, the stack page
        {{0x8D, 0x00, 0x20}, tr_store::none},     // STA $2000
        {{0x8D, 0x00, 0x80}, tr_store::none},     // STA $8000: banks do not matter to RAM code
        {{0x9D, 0x00, 0x1F}, tr_store::runtime},  // STA $1F00,X
        {{0x9D, 0x00, 0x21}, tr_store::none},     // STA $2100,X
        {{0x91, 0x10}, tr_store::runtime},        // STA ($10),Y
        {{0x48}, tr_store::none},                 // PHA
    };
    for (const store_case& k : cases) {
        capture c;
        for (size_t i = 0; i < k.bytes.size(); i++) c.chunk0[0x300 + i] = k.bytes[i];
        c.text = cyc_test::capture_code("code 0000 HASH 1 0300", c.chunk0);
        tr_plan p = c.plan();
        ASSERT_EQ(1u, p.views.size());
        tr_flow f = tr_flow_of(p.views[0], tr_decode(p.views[0], 0x0300));
        EXPECT_EQ(k.store, f.store) << int(k.bytes[0]) << " " << int(k.bytes[1]);
        EXPECT_EQ(k.store != tr_store::none, (f.exits & TR_EXIT_VIEW_STORE) != 0);
        EXPECT_EQ(0u, f.exits & TR_EXIT_ROM_STORE);
    }
}

TEST(TranslatorViews, EmittedViewsReadTheirBytesFromMemory) {
    capture c = sample();
    tr_plan p = c.plan();
    tr_identity id{"ram.nes", 1, 2};
    std::string views = tr_emit_views(p, id);
    EXPECT_NE(std::string::npos, views.find("if (native_view_enter(0x0300)) return;"));
    EXPECT_NE(std::string::npos, views.find("native_read<FINAL>(0x0301);"));
    EXPECT_NE(std::string::npos, views.find("if (native_view_store_hit()) { native_exit_view_store(0x0305); return; }"));
    EXPECT_NE(std::string::npos, views.find("goto insn_0305;")) << "the loop stays in the view";
    EXPECT_EQ(std::string::npos, views.find("native_read_known"));
    EXPECT_NE(std::string::npos, views.find("const ram_view_chunk native_view_0_chunks[1] = {{0x0300, 9}};"));
    EXPECT_NE(std::string::npos, views.find("const ram_view_chunk native_view_1_chunks[1] = {{0x07FD, 1}};"));
    EXPECT_NE(std::string::npos, views.find("native_view_0, native_view_0_entries, native_view_0_chunks, "
                                            "native_view_0_bytes, 5, 1, 0x"));

    tr_project project;
    std::string descriptor = tr_emit_descriptor(project, p, id);
    EXPECT_NE(std::string::npos,
              descriptor.find("const ram_view* const ram_view_table[2] = {&native_view_0_record, &native_view_1_record};"));
    EXPECT_NE(std::string::npos, descriptor.find("const uint32_t ram_view_count = 2;"));
}

TEST(TranslatorViews, WithoutViewsTheTableHoldsOneNullEntry) {
    tr_plan p;
    tr_project project;
    std::string descriptor = tr_emit_descriptor(project, p, {"x.nes", 0, 0});
    EXPECT_NE(std::string::npos, descriptor.find("const ram_view* const ram_view_table[1] = {nullptr};"));
    EXPECT_NE(std::string::npos, descriptor.find("const uint32_t ram_view_count = 0;"));
}

}  // namespace
