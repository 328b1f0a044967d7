// The translator's inputs: the project file and the list of instruction
// starts, each read strictly, with messages that name the file and line.
#include <gtest/gtest.h>

#include <ostream>

#include "project.h"
#include "starts.h"

namespace {

// The two units give their keys in opposite orders and the two hooks leave out different keys, so
// this covers key order and optional keys as well as the values.
TEST(TranslatorProject, ReadsEveryKey) {
    // The raw string passes the backslashes through, so the parser itself has to undo the escaped
    // quotes in the title.
    std::string text = R"(title = "Ombrelant \"deluxe\""   # comment
short_id = "ombrel"
console = "famicom"

[[unit]]
page = 12
window = 0xC000

[[unit]]
window = 0x9000
page = 21

[[hook]]
name = "ombrel.terrain-grace-x"
address = 0xB299
verify = 4

[[hook]]
address = 0xB300
page = 27
)";
    tr_project p;
    std::string error;
    ASSERT_TRUE(tr_project_parse(text, "game.toml", &p, &error)) << error;
    EXPECT_EQ("Ombrelant \"deluxe\"", p.title);
    EXPECT_EQ("ombrel", p.short_id);
    EXPECT_EQ(2, p.console);
    ASSERT_EQ(2u, p.units.size());
    EXPECT_EQ(12u, p.units[0].page);
    // A window is stored as its 4 KB slot above $8000: (0xC000 - 0x8000) / 0x1000 is 4, and 0x9000
    // gives 1.
    EXPECT_EQ(4u, p.units[0].window);
    EXPECT_EQ(21u, p.units[1].page);
    EXPECT_EQ(1u, p.units[1].window);
    ASSERT_EQ(2u, p.hooks.size());
    EXPECT_EQ("ombrel.terrain-grace-x", p.hooks[0].name.value_or(""));
    EXPECT_EQ(0xB299, p.hooks[0].address);
    EXPECT_EQ(4u, p.hooks[0].verify);
    // An omitted page or name stays an empty optional, which differs from a page given as 0; an
    // omitted verify reads as 0.
    EXPECT_FALSE(p.hooks[0].page.has_value());
    EXPECT_FALSE(p.hooks[1].name.has_value());
    EXPECT_EQ(0u, p.hooks[1].verify);
    EXPECT_EQ(27u, p.hooks[1].page.value_or(0));
}

struct bad_input {
    const char* text;
    const char* message;  // the whole message, file and line included
    // GoogleTest finds this by argument-dependent lookup and prints the expected message for a
    // parameter, in place of raw bytes.
    friend void PrintTo(const bad_input& b, std::ostream* os) { *os << b.message; }
};

const char* const head = "title = \"t\"\nshort_id = \"s\"\n";

class TranslatorProjectErrors : public ::testing::TestWithParam<bad_input> {};

TEST_P(TranslatorProjectErrors, NameTheLine) {
    tr_project p;
    std::string error;
    EXPECT_FALSE(tr_project_parse(std::string(head) + GetParam().text, "p.toml", &p, &error));
    // The whole message is compared, so rewording one in the parser means changing its case here.
    EXPECT_EQ(GetParam().message, error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranslatorProjectErrors,
    ::testing::Values(
        bad_input{"colour = \"red\"\n", "p.toml:3: unknown key 'colour' in the top level"},
        bad_input{"title = \"again\"\n", "p.toml:3: key 'title' given twice"},
        bad_input{"console = \"pal\"\n", "p.toml:3: console must be \"default\", \"nes\" or \"famicom\""},
        bad_input{"[[unit]]\npage = 1\n", "p.toml:3: missing key 'window' in [[unit]]"},
        bad_input{"[[unit]]\npage = 32\nwindow = 0x8000\n", "p.toml:4: page must be from 0 to 31"},
        bad_input{"[[unit]]\npage = 1\nwindow = 0x8800\n",
                  "p.toml:5: window must be one of 0x8000, 0x9000, ... 0xF000"},
        bad_input{"[[unit]]\npage = 1\nwindow = 0x8000\n[[unit]]\npage = 1\nwindow = 32768\n",
                  "p.toml:6: page 1 at this window is already a unit (line 3)"},
        bad_input{"[[unit]]\npage = \"one\"\n", "p.toml:4: page must be a number"},
        bad_input{"[[unit]]\npage = 0x1G\n", "p.toml:4: unexpected text after the value of page"},
        bad_input{"[[hook]]\naddress = 0x7FFF\n", "p.toml:4: address must be from 32768 to 65535"},
        bad_input{"[[hook]]\naddress = 0x8000\nverify = 17\n", "p.toml:5: verify must be from 0 to 16"},
        bad_input{"[[hook]]\nname = \"x\n", "p.toml:4: string without its closing quote"},
        bad_input{"[[hooks]]\n", "p.toml:3: unknown table [[hooks]] (tables are [[unit]] and [[hook]])"},
        bad_input{"page 1\n", "p.toml:3: expected '=' after page"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TranslatorProject, WantsTitleAndShortId) {
    tr_project p;
    std::string error;
    EXPECT_FALSE(tr_project_parse("short_id = \"s\"\n", "p.toml", &p, &error));
    EXPECT_EQ("p.toml:1: missing key 'title' in the top level", error);
    EXPECT_FALSE(tr_project_parse("title = \"t\"\nshort_id = \"a b\"\n", "p.toml", &p, &error));
    EXPECT_EQ("p.toml:2: short_id may hold only letters, digits, '_', '-' and '.'", error);
}

// Page 3 at $C000 and page 5 at both $8000 and $E000.
const std::vector<tr_unit_decl> units = {{3, 4, 1}, {5, 0, 2}, {5, 6, 3}};

TEST(TranslatorStarts, ReadsTheThreeLogForms) {
    std::vector<tr_start> starts;
    std::string error;
    // The lines also vary in details the parser must accept: a prefix in either case, a page
    // without its leading zero, lower-case hex, a missing count, a blank line and a carriage
    // return before the newline.
    const char* text =
        "# ROM instruction starts executed by the interpreter\n"
        "4k:05:E123 17\n"
        "4K:3:c000\n"
        "\n"
        "02:9FFF 2\n"  // 8 KB bank 2: page 5 by bit 12 of the address
        "C010 4\r\n";  // the one page compiled at $C000
    // The 8 is the number of 4 KB pages in PRG ROM, so pages 0 to 7 and 8 KB banks 0 to 3 exist.
    ASSERT_TRUE(tr_starts_parse(text, "misses.txt", 8, units, &starts, &error)) << error;
    ASSERT_EQ(4u, starts.size());
    EXPECT_EQ(5u, starts[0].page);
    EXPECT_EQ(0xE123, starts[0].address);
    EXPECT_EQ("misses.txt:2", starts[0].where);
    EXPECT_EQ(3u, starts[1].page);
    // Bank 2 holds pages 4 and 5, and $9FFF has bit 12 set, so the page is 2 * 2 + 1 = 5.
    EXPECT_EQ(5u, starts[2].page);
    EXPECT_EQ(0x9FFF, starts[2].address);
    EXPECT_EQ(3u, starts[3].page);
    EXPECT_EQ(0xC010, starts[3].address);
}

// The cases fall into three groups: places outside the address range or the image, bare addresses
// that do not settle on one page, and lines of the wrong shape. With 8 pages, page 8 is the first
// refused, and bank 4 fails likewise because it would start at page 8.
TEST(TranslatorStarts, RefusesWhatTheRunnerWouldDrop) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"4k:05:7FF0 3", "s.txt:1: address 7FF0 is outside $8000-$FFFF"},
        {"4k:08:8000", "s.txt:1: page 08 is beyond the image's PRG ROM"},
        {"04:8000", "s.txt:1: 8 KB bank 4 is beyond the image's PRG ROM"},
        {"8000", "s.txt:1: start 8000: several units are compiled for its window; write it as 4k:PAGE:8000"},
        {"A000", "s.txt:1: start A000 lies in no unit: no page is compiled for its window"},
        {"4k:05:E123 x", "s.txt:1: expected 4k:PAGE:ADDRESS and an optional decimal count"},
        {"5:E123:9", "s.txt:1: expected 4k:PAGE:ADDRESS and an optional decimal count"},
        {"4k:05:E123 1 2", "s.txt:1: expected 4k:PAGE:ADDRESS and an optional decimal count"},
    };
    std::vector<tr_unit_decl> two_at_8000 = units;
    // Page 6 joins page 5 in slot 0, so a bare 8000 becomes ambiguous. Slot 2 stays empty, which
    // is what the A000 case needs.
    two_at_8000.push_back({6, 0, 4});
    for (const auto& c : cases) {
        // Fresh outputs for each case keep one case's message from satisfying the next.
        std::vector<tr_start> starts;
        std::string error;
        EXPECT_FALSE(tr_starts_parse(c.line, "s.txt", 8, two_at_8000, &starts, &error)) << c.line;
        EXPECT_EQ(c.message, error);
    }
}

}  // namespace
