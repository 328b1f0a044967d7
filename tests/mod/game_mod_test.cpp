// The game mod's descriptor as the runtime reads it, its thirteen options
// (applied in command-line order, the last contradicting one winning, a
// path too long for its buffer refused), and its three config.ini keys:
// read by their exact names with "0" as the only false value, written
// after the host's ViewMode line, and round-tripped through the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/runtime/mods.h"
#include "host/settings.h"
#include "mod/frame.h"
#include "mod/game_mod.h"
#include "mod_fixture.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/testroms.h"

namespace {

// Drives the game mod's entry points in three ways: by calling its option and settings functions
// directly, through the host's config.ini writer and reader, and through the runner with a command
// line. In all three the outcome is read from the mod's global variables, and seen() copies the
// three picture flags into this struct so that they compare as one value. The globals outlive a
// call, so the fixture resets them around a test, and loops reset them again where a row has to
// start from the defaults, {1, 1, 0}.
struct settings_seen {
    int enhanced, background, water;
    bool operator==(const settings_seen&) const = default;
};

// The order is graphics, background, water, as in the tables' braced literals: {1, 0, 0} means
// enhanced graphics on, background artwork off and water still.
settings_seen seen() { return {ombrel_enhanced_graphics, ombrel_background_artwork, ombrel_water_motion}; }

class GameMod : public ::testing::Test {
protected:
    void SetUp() override { ombrel_test::reset_mod_state(); }
    void TearDown() override { ombrel_test::reset_mod_state(); }
};

TEST_F(GameMod, DescriptorAsTheRuntimeReadsIt) {
    const cyc_game_mod* m = cyc_mods_game_mod();
    ASSERT_EQ(&ombrel_game_mod, m);
    EXPECT_EQ(nullptr, m->user);
    EXPECT_NE(nullptr, m->present);
    EXPECT_EQ(nullptr, m->set_view_mode);
    EXPECT_EQ(nullptr, m->options_done);
    EXPECT_EQ(nullptr, m->add_tcp_commands);
    EXPECT_EQ(&ombrel_settings_read, m->settings_read);
    EXPECT_EQ(&ombrel_settings_write, m->settings_write);
    EXPECT_EQ(&ombrel_option_apply, m->option_apply);
    // Fatal on a mismatch, because the loop below indexes the option array up to 12.
    ASSERT_EQ(13u, m->option_count);
    const std::pair<const char*, int> rows[] = {
        {"--no-damage", 0},          {"--normal-damage", 0},       {"--static-water", 0},
        {"--moving-water", 0},       {"--presentation-benchmark", 1}, {"--original-graphics", 0},
        {"--enhanced-graphics", 0},  {"--enhanced-shot", 1},       {"--enhanced-shot-frame", 1},
        {"--capture-infinite-lives", 0}, {"--background-art", 0},  {"--no-background-art", 0},
        {"--background-lines", 1},
    };
    // Compared by position, so reordering the mod's options fails here even if the set of names is
    // unchanged.
    for (size_t i = 0; i < 13; i++) {
        EXPECT_STREQ(rows[i].first, m->options[i].name);
        EXPECT_EQ(rows[i].second, m->options[i].takes_value) << rows[i].first;
        EXPECT_NE(nullptr, m->options[i].help);
    }
    // Counting from 0, index 8 is --enhanced-shot-frame.
    EXPECT_STREQ("Capture frame, one-based (default 301)", m->options[8].help);
}

struct option_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> applied;
    settings_seen settings;
    // Rows that leave this out still check it: their options must not switch damage off.
    int no_damage = 0;
};

TEST_F(GameMod, FlagOptionsApplyInOrder) {
    const option_case cases[] = {
        {"water still then moving", {{"--static-water", nullptr}, {"--moving-water", nullptr}}, {1, 1, 1}},
        {"water moving then still", {{"--moving-water", nullptr}, {"--static-water", nullptr}}, {1, 1, 0}},
        {"original graphics", {{"--original-graphics", nullptr}}, {0, 1, 0}},
        {"original then enhanced", {{"--original-graphics", nullptr}, {"--enhanced-graphics", nullptr}}, {1, 1, 0}},
        {"no background art", {{"--no-background-art", nullptr}}, {1, 0, 0}},
        {"background art back", {{"--no-background-art", nullptr}, {"--background-art", nullptr}}, {1, 1, 0}},
        {"no damage", {{"--no-damage", nullptr}}, {1, 1, 0}, 1},
        {"no damage then normal", {{"--no-damage", nullptr}, {"--normal-damage", nullptr}}, {1, 1, 0}, 0},
    };
    for (const option_case& c : cases) {
        // Without this a row would start from the flags the row before it left, and its expected
        // values would depend on the table's order.
        ombrel_test::reset_mod_state();
        for (const auto& [name, value] : c.applied) EXPECT_TRUE(ombrel_option_apply(nullptr, name, value)) << name;
        EXPECT_EQ(c.settings, seen()) << c.name;
        EXPECT_EQ(c.no_damage, ombrel_no_damage) << c.name;
    }
    EXPECT_TRUE(ombrel_option_apply(nullptr, "--capture-infinite-lives", nullptr));
    EXPECT_EQ(1, ombrel_infinite_lives);
    // A name has to match whole and in its exact case; one extra letter is enough for a refusal.
    EXPECT_FALSE(ombrel_option_apply(nullptr, "--moving-waters", nullptr));
    EXPECT_FALSE(ombrel_option_apply(nullptr, "--NO-DAMAGE", nullptr));
}

// Numbers as atoi reads them: leading blanks, a sign, digits up to the
// first other character, 0 without any.
TEST_F(GameMod, NumberValuesAreReadAsAtoiReadsThem) {
    // Text without digits is accepted and stored as 0, not refused. "x12" comes right after "-3",
    // so its 0 has to be written and cannot be a leftover.
    const std::pair<const char*, int32_t> numbers[] = {
        {"12", 12}, {"  +7 frames", 7}, {"-3", -3}, {"x12", 0}, {"", 0}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : numbers) {
        EXPECT_TRUE(ombrel_option_apply(nullptr, "--presentation-benchmark", text));
        EXPECT_EQ(value, ombrel_benchmark_renders) << text;
        EXPECT_TRUE(ombrel_option_apply(nullptr, "--enhanced-shot-frame", text));
        EXPECT_EQ(value, ombrel_shot_frame) << text;
    }
}

// A path that fills the buffer but for its NUL is taken; one more
// character is refused, and the previous path stays.
TEST_F(GameMod, PathsLongerThanTheirBufferAreRefused) {
    for (const char* option : {"--enhanced-shot", "--background-lines"}) {
        // Points into the mod's own buffer, so the later comparisons see whatever the last call
        // left there.
        char* path = std::string(option) == "--enhanced-shot" ? ombrel_shot_path : ombrel_lines_path;
        // With its NUL this string occupies exactly OMBREL_PATH_BUFFER bytes.
        std::string longest(OMBREL_PATH_BUFFER - 1, 'p');
        // A value may begin with a dash; it is still taken as a path.
        EXPECT_TRUE(ombrel_option_apply(nullptr, option, "-x.png"));
        EXPECT_STREQ("-x.png", path);
        EXPECT_TRUE(ombrel_option_apply(nullptr, option, longest.c_str()));
        EXPECT_EQ(longest, path);
        // Stores a known short path over the longest one, so that the refused call after it can be
        // seen to leave the buffer alone. The comparison also shows that no tail of p's remains.
        EXPECT_TRUE(ombrel_option_apply(nullptr, option, "short.png"));
        EXPECT_FALSE(ombrel_option_apply(nullptr, option, (longest + "q").c_str()));
        EXPECT_STREQ("short.png", path);
    }
}

TEST_F(GameMod, SettingsKeysByExactNameWithZeroTheOnlyFalse) {
    struct row {
        const char* key;
        const char* value;
        settings_seen after;
    };
    // What a row can prove depends on the reset state {1, 1, 0}. "WaterMotion" = "yes" moves a 0
    // to 1, so values other than "0" are really written as true; for "EnhancedGraphics", already
    // 1, only "0" is visible. Keys in another case or with a blank inside must change nothing.
    const row rows[] = {
        {"EnhancedGraphics", "0", {0, 1, 0}},    {"EnhancedGraphics", "false", {1, 1, 0}},
        {"EnhancedGraphics", "", {1, 1, 0}},     {"EnhancedGraphics", "00", {1, 1, 0}},
        {"EnhancedGraphics", "no", {1, 1, 0}},   {"enhancedgraphics", "0", {1, 1, 0}},
        {"BackgroundArtwork", "0", {1, 0, 0}},   {"WaterMotion", "1", {1, 1, 1}},
        {"WaterMotion", "yes", {1, 1, 1}},       {"ViewMode", "0", {1, 1, 0}},
        {"Water Motion", "1", {1, 1, 0}},
    };
    for (const row& r : rows) {
        ombrel_test::reset_mod_state();
        ombrel_settings_read(nullptr, r.key, r.value);
        EXPECT_EQ(r.after, seen()) << r.key << " = " << r.value;
    }
    ombrel_test::reset_mod_state();
    ombrel_settings_read(nullptr, "WaterMotion", "1");
    ombrel_settings_read(nullptr, "WaterMotion", "0");
    EXPECT_EQ(0, ombrel_water_motion) << "the later line wins";
}

// Takes the text from the last "[Game]" to the end, so the comparison also fails if anything
// follows that section. If the section is absent, substr throws and the test fails.
std::string game_section(const std::string& text) { return text.substr(text.rfind("[Game]")); }

// Written after the host's ViewMode line; read back by the host's reader
// into the mod; the host's defaults file carries the values of the moment.
TEST_F(GameMod, GameKeysRoundTripThroughConfigIni) {
    cyc_test::scratch_folder scratch;
    std::string path = (scratch.path / "config.ini").string();
    // Registers the mod with the host for this test; the call with nullptr at the end undoes it.
    host_settings_use_game_mod(cyc_mods_game_mod());
    host_settings_t settings;
    host_settings_defaults(&settings);

    // Any two of the flags differ in at least one of these sets, so two swapped keys would show.
    for (settings_seen values : {settings_seen{0, 1, 1}, settings_seen{1, 0, 0}, settings_seen{0, 0, 1}}) {
        ombrel_enhanced_graphics = uint8_t(values.enhanced);
        ombrel_background_artwork = uint8_t(values.background);
        ombrel_water_motion = uint8_t(values.water);
        ASSERT_TRUE(host_settings_write(settings, path.c_str(), &host_settings_ext));
        char want[160];
        std::snprintf(want, sizeof want,
                      "[Game]\nViewMode = 0\nEnhancedGraphics = %d\nBackgroundArtwork = %d\nWaterMotion = %d\n",
                      values.enhanced, values.background, values.water);
        EXPECT_EQ(want, game_section(cyc_test::read_text(path)));

        // Back to {1, 1, 0}, which is none of the three sets written, so a match below can come
        // only from the file.
        ombrel_test::reset_mod_state();
        host_settings_t back;
        host_settings_defaults(&back);
        ASSERT_EQ(host_settings_status::read, host_settings_read(&back, path.c_str(), stderr, &host_settings_ext));
        EXPECT_EQ(values, seen());
    }

    // Untrimmed, " 0 " would not equal "0" and would count as true. The lower-case watermotion is
    // ignored and water stays 0; "false" leaves the background at 1.
    cyc_test::write_bytes(scratch.path / "config.ini",
                          std::string("[game]\n  EnhancedGraphics =  0 \nwatermotion = 1\nBackgroundArtwork=false\n"));
    ombrel_test::reset_mod_state();
    host_settings_read(&settings, path.c_str(), stderr, &host_settings_ext);
    EXPECT_EQ((settings_seen{0, 1, 0}), seen()) << "section name in any case, key and value trimmed, key exact";
    host_settings_use_game_mod(nullptr);
}

// The options through the runner: matched, recorded and applied after
// power-on, in command-line order.
TEST_F(GameMod, RunnerAppliesTheOptionsInOrder) {
    std::string image = cyc_test::program("terrain_grace").string();
    // Still water wins because it comes after --moving-water. --enhanced-shot consumes
    // "--no-damage" as its path, so that flag is not applied.
    cyc_test::run_result r = ombrel_test::run_runner(
        {image, "--headless", "--frames", "1", "--moving-water", "--original-graphics", "--static-water",
         "--enhanced-shot", "--no-damage", "--presentation-benchmark", "0"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ((settings_seen{0, 1, 0}), seen());
    EXPECT_STREQ("--no-damage", ombrel_shot_path) << "a value option takes the next argument whatever it is";
    EXPECT_EQ(0, ombrel_no_damage);
}

TEST_F(GameMod, RunnerRefusesOptionErrorsWithItsMessages) {
    std::string image = cyc_test::program("terrain_grace").string();
    // Exactly one character more than the longest path accepted.
    std::string too_long(OMBREL_PATH_BUFFER, 's');
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{image, "--headless", "--enhanced-shot"}, "--enhanced-shot needs a value\n"},
        {{image, "--headless", "--Static-water"}, "unknown argument: --Static-water\n"},
        {{image, "--headless", "--frames", "1", "--enhanced-shot", too_long},
         "--enhanced-shot: invalid value " + too_long + "\n"},
        {{image, "--headless", "--frames", "1", "--background-lines", too_long},
         "--background-lines: invalid value " + too_long + "\n"},
    };
    for (const auto& [args, message] : rows) {
        cyc_test::run_result r = ombrel_test::run_runner(args);
        // A missing value, an unknown name and a value the mod refuses all end with the same code;
        // only the message tells them apart.
        EXPECT_EQ(2, r.code) << message;
        EXPECT_EQ(message, r.err);
        EXPECT_EQ(0, ombrel_frame_count) << "no frame ran: " << message;
    }
}

}  // namespace
