// The control port's JSON readers and string writer: escapes both ways,
// cutting at the buffer's end, and the text search that finds a member.
#include "host/json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

std::string quote(const char* text, size_t size) {
    std::string out(size, '#');
    cyc_json_quote(text, out.data(), size);
    return out.c_str();
}

TEST(JsonQuote, EscapesAndCuts) {
    struct row {
        const char* text;
        size_t size;
        const char* quoted;
    } rows[] = {
        {"plain", 64, "\"plain\""},
        {"a\nb\"c\\d", 64, "\"a\\nb\\\"c\\\\d\""},
        {"tab\there\x01", 64, "\"tab\\u0009here\\u0001\""},
        {"caf\xc3\xa9", 64, "\"caf\xc3\xa9\""},  // bytes above 0x7F pass unchanged
        {"abcdefghijkl", 16, "\"abcdefgh\""},      // characters while fewer than size - 7 are used
        {"abc", 8, "\"\""},                         // below 9: the two marks alone
        {nullptr, 64, "\"\""},
        {"abc", 2, ""},
    };
    for (const row& r : rows) EXPECT_EQ(r.quoted, quote(r.text, r.size)) << r.size;
    // The longest escape still leaves room for the closing mark.
    std::string controls(600, '\x02');
    std::string cut = quote(controls.c_str(), 512);
    EXPECT_LT(cut.size(), 512u);
    EXPECT_EQ('"', cut.back());
    EXPECT_EQ(0u, (cut.size() - 2) % 6);
}

TEST(JsonFind, FirstQuotedKeyFollowedByAColon) {
    EXPECT_STREQ("12}", cyc_json_find("{\"cmd\":\"id\",\"id\":12}", "id"));
    EXPECT_STREQ("5}", cyc_json_find("{\"id\" \t:\t 5}", "id"));
    EXPECT_EQ(nullptr, cyc_json_find("{\"idx\":5}", "id"));
    EXPECT_EQ(nullptr, cyc_json_find("{\"id\" 5}", "id"));
    // A string equal to the key and followed by a colon counts wherever it
    // stands: the search does not tell strings from keys.
    EXPECT_STREQ("1,\"id\":2}", cyc_json_find("{\"a\":\"id\":1,\"id\":2}", "id"));
}

TEST(JsonGetString, DecodesTheEscapes) {
    struct row {
        const char* value;
        const char* text;
    } rows[] = {
        {R"("a\nb")", "a\nb"},
        {R"("a\tb\rc\bd\fe")", "a\tb\rc\bd\fe"},
        {R"("\/tmp\/x")", "/tmp/x"},
        {R"("say \"hi\" \\o/")", "say \"hi\" \\o/"},
        {R"("caf\u00e9 \u0041")", "caf\xc3\xa9 A"},
        {R"("\u20AC")", "\xe2\x82\xac"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\ud800x")", "\xef\xbf\xbdx"},  // a lone surrogate
        {R"("\uzz")", "uzz"},               // no digits: the letter itself
        {R"("\q")", "q"},
        {R"("open)", "open"},               // no closing mark: to the line's end
        {R"("end\)", "end\\"},              // a backslash at the very end is copied
    };
    for (const row& r : rows) {
        std::string line = std::string("{\"k\":") + r.value;
        char out[64];
        ASSERT_TRUE(cyc_json_get_string(line.c_str(), "k", out, sizeof out)) << line;
        EXPECT_STREQ(r.text, out) << line;
    }
}

TEST(JsonGetString, RefusalsAndCutting) {
    char out[8] = "keep";
    EXPECT_FALSE(cyc_json_get_string("{\"k\":5}", "k", out, sizeof out));
    EXPECT_FALSE(cyc_json_get_string("{\"j\":\"x\"}", "k", out, sizeof out));
    EXPECT_FALSE(cyc_json_get_string("{\"k\":\"x\"}", "k", out, 0));
    EXPECT_FALSE(cyc_json_get_string("{\"k\":\"a\\u0000b\"}", "k", out, sizeof out));  // no text carries NUL
    ASSERT_TRUE(cyc_json_get_string("{\"k\":\"abcdefghij\"}", "k", out, sizeof out));
    EXPECT_STREQ("abcdefg", out);
    // A character is never cut in half at the end of the buffer.
    ASSERT_TRUE(cyc_json_get_string("{\"k\":\"abcdef\\u20ac\"}", "k", out, sizeof out));
    EXPECT_STREQ("abcdef", out);
}

TEST(JsonGetInt, BasesQuotesAndRange) {
    struct row {
        const char* line;
        int value;
    } rows[] = {
        {"{\"n\":42}", 42},       {"{\"n\":-7}", -7},     {"{\"n\":\"17\"}", 17},
        {"{\"n\":\"0x1f\"}", 31}, {"{\"n\":010}", 8},     {"{\"n\": 3.9}", 3},
        {"{\"n\":99999999999}", INT_MAX}, {"{\"n\":-99999999999}", INT_MIN},
    };
    for (const row& r : rows) {
        int out = 0;
        ASSERT_TRUE(cyc_json_get_int(r.line, "n", &out)) << r.line;
        EXPECT_EQ(r.value, out) << r.line;
    }
    int out = 5;
    EXPECT_FALSE(cyc_json_get_int("{\"n\":\"abc\"}", "n", &out));
    EXPECT_FALSE(cyc_json_get_int("{\"m\":1}", "n", &out));
    EXPECT_EQ(5, out);
}

TEST(JsonGetBool, WordsAndDigits) {
    bool out = false;
    EXPECT_TRUE(cyc_json_get_bool("{\"b\":true}", "b", &out) && out);
    EXPECT_TRUE(cyc_json_get_bool("{\"b\":0}", "b", &out) && !out);
    EXPECT_TRUE(cyc_json_get_bool("{\"b\":1}", "b", &out) && out);
    EXPECT_TRUE(cyc_json_get_bool("{\"b\":false}", "b", &out) && !out);
    EXPECT_FALSE(cyc_json_get_bool("{\"b\":\"true\"}", "b", &out));
    EXPECT_FALSE(cyc_json_get_bool("{\"c\":true}", "b", &out));
}

}  // namespace
