// Hook sites and the plugin registry, over the dispatch program whose
// descriptor declares four sites: "test.check" at $8037 (verifies EA E6 01),
// an unnamed site at $8038 (verifies nothing), "test.long" at $803A (asks
// for 17 bytes, so it never matches) and "test.moved" at $8000, which no
// plugin of this process binds. check's body counts in $01; the
// RAM routine called right after check counts the main loop's passes in $02.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/hooks.h"
#include "cyc/runtime/mod_api.h"
#include "cyc/diag/ring.h"
#include "cyc/state/dump.h"
#include "../support/hook_plugins.h"
#include "../support/program_run.h"

namespace {

int answer;  // what the test plugins return
int calls;
bool isolate;          // the plugins first call the hooked routine in an isolated scope
int isolated_returns;  // such calls that returned

int plugin(uint16_t pc) {
    calls++;
    if (isolate && cyc_mod_isolate_begin()) {
        cyc_mod_regs r{};
        cyc_mod_get_regs(&r);
        isolated_returns += cyc_mod_call(pc, &r);  // its site is not served inside the scope
        cyc_mod_isolate_end();
    }
    return answer;
}

// The plugins this process keeps registered; binding pairs every registered
// plugin, so tests that register others do so in a child process.
void register_plugins() {
    ASSERT_TRUE(cyc_hook_plugin_register("test.check", 0x8037, plugin));
    ASSERT_TRUE(cyc_hook_plugin_register("test.inc", 0x8038, plugin));
    ASSERT_TRUE(cyc_hook_plugin_register("test.long", 0x803A, plugin));
}

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        register_plugins();
        cyc_hook_plugins_disable_all();
        answer = 0;
        calls = 0;
        isolate = false;
        isolated_returns = 0;
        ASSERT_TRUE(cyc_test::start_program("dispatch"));
    }
    void TearDown() override {
        cyc_hook_plugins_disable_all();
        cyc_native_mode = 1;
    }
};

uint8_t ran_count() { return cyc_hw.ram[0x01]; }
uint8_t passes() { return cyc_hw.ram[0x02]; }

TEST_F(Hooks, RegistryKeepsOneEntryPerName) {
    int count = cyc_hook_plugin_count();
    EXPECT_TRUE(cyc_hook_plugin_register("test.check", 0x8037, plugin));
    EXPECT_EQ(count, cyc_hook_plugin_count());
    EXPECT_FALSE(cyc_hook_plugin_register("test.check", 0x8038, plugin));
    EXPECT_FALSE(cyc_hook_plugin_register("test.check", 0x8037, [](uint16_t) { return 1; }));
    EXPECT_FALSE(cyc_hook_plugin_register(nullptr, 0x8037, plugin));
    EXPECT_FALSE(cyc_hook_plugin_register("", 0x8037, plugin));
    EXPECT_FALSE(cyc_hook_plugin_register("test.none", 0x8037, nullptr));
    EXPECT_EQ(count, cyc_hook_plugin_count());

    EXPECT_FALSE(cyc_hook_plugin_enable("test.unknown", 1));
    EXPECT_TRUE(cyc_hook_plugin_enable("test.check", 1));
    EXPECT_TRUE(cyc_hook_plugin_enable("test.check", 7));
    EXPECT_EQ(1, cyc_hook_plugins_enabled_count());
    EXPECT_EQ(1, cyc_hook_plugin_enabled("test.check"));
    EXPECT_EQ(0, cyc_hook_plugin_enabled("test.unknown"));

    std::vector<cyc_test::hook_plugin_row> rows = cyc_test::hook_plugins_named("test.check");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0x8037, rows[0].address);
    EXPECT_EQ(1, rows[0].enabled);
    EXPECT_EQ(&plugin, rows[0].handler);
    const char* name = nullptr;
    EXPECT_FALSE(cyc_hook_plugin_get(count, &name, nullptr, nullptr, nullptr));
    EXPECT_FALSE(cyc_hook_plugin_get(-1, &name, nullptr, nullptr, nullptr));
}

TEST_F(Hooks, FireCallsEnabledPluginsAtThePc) {
    answer = 1;
    EXPECT_FALSE(cyc_hook_plugins_fire(0x8037));
    cyc_hook_plugin_enable("test.check", 1);
    uint64_t handled = cyc_hook_plugins_handled();
    EXPECT_FALSE(cyc_hook_plugins_fire(0x8038));
    EXPECT_TRUE(cyc_hook_plugins_fire(0x8037));
    EXPECT_EQ(handled + 1, cyc_hook_plugins_handled());
    EXPECT_EQ(1, calls);
}

TEST_F(Hooks, ArmedOnlyWhileBoundEnabledAndNotSuspended) {
    ASSERT_TRUE(cyc_hooks_bind());
    EXPECT_EQ(0, cyc_hooks_armed) << "no plugin enabled";
    cyc_hook_plugin_enable("test.check", 1);
    EXPECT_EQ(1, cyc_hooks_armed);
    cyc_hook_last_pc = 0x8037;
    cyc_hooks_suspend(true);
    EXPECT_EQ(0, cyc_hooks_armed);
    EXPECT_EQ(-1, cyc_hook_last_pc);
    cyc_hooks_suspend(false);
    EXPECT_EQ(1, cyc_hooks_armed);
    cyc_hook_plugin_enable("test.check", 0);
    EXPECT_EQ(0, cyc_hooks_armed);
}

// A handled site returns from the hooked routine as if by RTS, with no bus cycle.
TEST_F(Hooks, HandledSiteReturnsWithoutBusCycles) {
    ASSERT_TRUE(cyc_hooks_bind());
    cyc_hook_plugin_enable("test.check", 1);
    answer = 1;
    cyc_cpu.reset_pending = 0;
    cyc_cpu.pc = 0x8037;
    cyc_cpu.s = 0xFD;
    cyc_hw.ram[0x1FE] = 0x27;  // pushed by the JSR at $8025
    cyc_hw.ram[0x1FF] = 0x80;
    uint64_t cycles = cyc_hw.cycles;
    ASSERT_TRUE(cyc_hook_due(0x8037));
    cyc_hook_run(0x8037);
    EXPECT_EQ(cycles, cyc_hw.cycles);
    EXPECT_EQ(0x8028, cyc_cpu.pc);
    EXPECT_EQ(0xFF, cyc_cpu.s);
    EXPECT_EQ(1, calls);
}

TEST_F(Hooks, NotDueWhileAnInterruptIsPendingOrJustServed) {
    ASSERT_TRUE(cyc_hooks_bind());
    cyc_hook_plugin_enable("test.check", 1);
    cyc_cpu.reset_pending = 0;
    EXPECT_TRUE(cyc_hook_due(0x8037));
    EXPECT_FALSE(cyc_hook_due(0x8036)) << "no site there";
    cyc_cpu.nmi_pending = 1;
    EXPECT_FALSE(cyc_hook_due(0x8037));
    cyc_cpu.nmi_pending = 0;
    cyc_hook_last_pc = 0x8037;
    EXPECT_FALSE(cyc_hook_due(0x8037));
}

// The machine after each of eight frames with check's plugin declining.
std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> declined_site_trail() {
    EXPECT_TRUE(cyc_test::start_program("dispatch"));
    EXPECT_TRUE(cyc_hooks_bind());
    cyc_hook_plugin_enable("test.check", 1);
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> trail;
    for (int f = 0; f < 8; f++) {
        cyc_test::run_frames(1);
        trail.emplace_back(cyc_hash_hw(), cyc_hash_memory(), cyc_hw.cycles);
    }
    return trail;
}

// A plugin may run the game's code in an isolated scope in the middle of a
// frame, natively or not: the frame goes on as if it had not.
TEST_F(Hooks, IsolatedCallInsideAPluginLeavesTheFrameAsItWas) {
    for (int native : {0, 1}) {
        cyc_native_mode = uint8_t(native);
        isolate = false;
        auto plain = declined_site_trail();
        isolate = true;
        calls = 0;
        auto with_calls = declined_site_trail();
        EXPECT_EQ(plain, with_calls) << native;
        EXPECT_GE(calls, 6);
        EXPECT_EQ(calls, isolated_returns);
        isolated_returns = 0;
    }
}

struct site_case {
    const char* name;
    const char* plugin;  // the one enabled
    int site;            // its site index
    int answer;
    int patch_offset;    // PRG byte replaced before the run, -1 none
    uint8_t patch_value;
    bool body_runs;      // check's body runs on each pass
    bool plugin_runs;    // the plugin runs on each pass
    bool mismatches;     // the site counts a mismatch on each pass
    friend void PrintTo(const site_case& c, std::ostream* os) { *os << c.name; }
};

const site_case site_cases[] = {
    {"handled", "test.check", 0, 1, -1, 0, false, true, false},
    {"declined", "test.check", 0, 0, -1, 0, true, true, false},
    // $1A is a NOP as well, so the program runs on unchanged.
    {"patched", "test.check", 0, 1, 0x37, 0x1A, true, false, true},
    {"unverified", "test.inc", 1, 1, 0x38, 0x00, false, true, false},
    {"too_long", "test.long", 2, 1, -1, 0, true, false, true},
};

class HookSiteRun : public Hooks, public ::testing::WithParamInterface<std::tuple<site_case, int>> {};

TEST_P(HookSiteRun, ServesTheSiteOncePerVisit) {
    const auto& [c, native] = GetParam();
    cyc_native_mode = uint8_t(native);
    if (c.patch_offset >= 0) cyc_cart.prg_rom[c.patch_offset] = c.patch_value;
    answer = c.answer;
    ASSERT_TRUE(cyc_hooks_bind());
    ASSERT_TRUE(cyc_hook_plugin_enable(c.plugin, 1));
    ASSERT_EQ(1, cyc_hooks_armed);

    cyc_test::run_frames(8);
    int visits = passes();
    ASSERT_GE(visits, 6);
    cyc_hook_counters site;
    cyc_hooks_stats(c.site, &site);
    EXPECT_EQ(c.body_runs ? visits : 0, ran_count());
    EXPECT_EQ(c.plugin_runs ? visits : 0, calls);
    EXPECT_EQ(c.plugin_runs ? uint64_t(visits) : 0, site.fired);
    EXPECT_EQ(c.plugin_runs && c.answer ? uint64_t(visits) : 0, site.handled);
    EXPECT_EQ(c.mismatches ? uint64_t(visits) : 0, site.mismatched);
    if (native) {
        EXPECT_GT(native_cycles, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, HookSiteRun,
                         ::testing::Combine(::testing::ValuesIn(site_cases), ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_native" : "_interp");
                         });

TEST_F(Hooks, FlushRecordsTheFramesInWhichASiteFired) {
    answer = 1;
    ASSERT_TRUE(cyc_hooks_bind());
    cyc_hook_plugin_enable("test.check", 1);
    cyc_test::run_frames(6);
    std::vector<cyc_event> records = cyc_test::ring_records(CYC_EV_MOD_HOOK);
    EXPECT_EQ(size_t(passes()), records.size());
    for (const cyc_event& e : records) {
        EXPECT_EQ(0x8037, e.a);
        EXPECT_EQ(0u, e.b & 0xFFFF) << "site index";
        EXPECT_EQ(1u, e.b >> 16) << "handled";
        EXPECT_EQ(1u, e.c) << "fired";
    }
}

TEST_F(Hooks, FlushClampsTheHandledCountOfABusyFrame) {
    answer = 1;
    ASSERT_TRUE(cyc_hooks_bind());
    cyc_hook_plugin_enable("test.inc", 1);
    cyc_cpu.reset_pending = 0;
    for (int i = 0; i < 70000; i++) {
        cyc_cpu.pc = 0x8038;
        cyc_hook_run(0x8038);
    }
    cyc_hooks_flush_stats();
    cyc_hooks_flush_stats();  // nothing fired since: no second record
    std::vector<cyc_event> records = cyc_test::ring_records(CYC_EV_MOD_HOOK);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0xFFFFu, records[0].b >> 16);
    EXPECT_EQ(1u, records[0].b & 0xFFFF) << "site index";
    EXPECT_EQ(70000u, records[0].c);
}

// Binding failures leave plugins in the registry, so each runs in a child.
TEST_F(Hooks, TheHundredTwentyNinthRegistrationFails) {
    EXPECT_EXIT(
        {
            static std::vector<std::string> names;
            for (int i = cyc_hook_plugin_count(); i < CYC_HOOK_MAX_PLUGINS; i++)
                names.push_back("test.fill" + std::to_string(i));
            for (const std::string& n : names)
                if (!cyc_hook_plugin_register(n.c_str(), 0x9000, plugin)) std::exit(1);
            bool refused = !cyc_hook_plugin_register("test.extra", 0x9000, plugin);
            std::exit(refused && cyc_hook_plugin_count() == CYC_HOOK_MAX_PLUGINS ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

int bind_exit_code() { return cyc_hooks_bind() || cyc_hooks_bound ? 1 : 0; }

TEST_F(Hooks, PluginAtAnUndeclaredSiteFailsTheBinding) {
    EXPECT_EXIT(
        {
            cyc_hook_plugin_register("test.nowhere", 0x9000, plugin);
            std::exit(bind_exit_code());
        },
        ::testing::ExitedWithCode(0),
        "\\[cyc hooks\\] plugin test.nowhere registered at \\$9000: this program declares no such "
        "\\[\\[mod_function_hook\\]\\] site \\(game.toml\\)");
}

TEST_F(Hooks, NamedPluginAtAnotherAddressFailsTheBinding) {
    EXPECT_EXIT(
        {
            cyc_hook_plugin_register("test.moved", 0x8001, plugin);
            std::exit(bind_exit_code());
        },
        ::testing::ExitedWithCode(0),
        "plugin test.moved registered at \\$8001, but game.toml declares that site at \\$8000");
}

TEST_F(Hooks, NinthPluginAtOneSiteFailsTheBinding) {
    EXPECT_EXIT(
        {
            static std::vector<std::string> names;
            for (int i = 0; i < 8; i++) names.push_back("test.many" + std::to_string(i));
            for (const std::string& n : names) cyc_hook_plugin_register(n.c_str(), 0x8038, plugin);
            std::exit(bind_exit_code());
        },
        ::testing::ExitedWithCode(0), "\\[cyc hooks\\] more than 8 plugins at site  \\$8038");
}

}  // namespace
