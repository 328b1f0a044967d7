// The terrain-grace plugins: registered and enabled under the game's names
// at the game's addresses; the handler's truth table (X against the
// player's byte); and, on the terrain_grace program, whose two tests sit at
// the game's addresses, the branch each test takes with the plugins bound
// and with them disabled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cyc/cpu/cpu.h"
#include "cyc/machine/clock.h"
#include "cyc/runtime/hooks.h"
#include "mod/terrain_grace.h"
#include "mod_fixture.h"
#include "support/hook_plugins.h"
#include "support/program_run.h"

namespace {

constexpr uint8_t VALUES[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};

struct plugin_row {
    const char* name;
    uint16_t address;
};
constexpr plugin_row PLUGINS[] = {{"ombrel.terrain-grace-x", 0xB299}, {"ombrel.terrain-grace-y", 0xB300}};

bool grace_applies(int x, uint8_t value) { return x < 2 && value >= 0x01 && value <= 0x7F; }

class TerrainGrace : public ::testing::Test {
protected:
    void SetUp() override {
        ombrel_register_hook_plugins();
        ombrel_test::boot_with_tile({});
    }
    void TearDown() override { cyc_hook_plugins_disable_all(); }
};

TEST_F(TerrainGrace, BothPluginsAreRegisteredEnabledOnce) {
    int count = cyc_hook_plugin_count();
    ombrel_register_hook_plugins();
    EXPECT_EQ(count, cyc_hook_plugin_count()) << "registering again adds nothing";
    for (const plugin_row& want : PLUGINS) {
        std::vector<cyc_test::hook_plugin_row> rows = cyc_test::hook_plugins_named(want.name);
        ASSERT_EQ(1u, rows.size()) << want.name;
        EXPECT_EQ(want.address, rows[0].address) << want.name;
        EXPECT_EQ(1, rows[0].enabled) << want.name;
        EXPECT_EQ(&ombrel_terrain_grace_hook, rows[0].handler) << want.name;
    }
}

// X of 0, 1, 2 and 3 against the byte at $5A + X, with Z clear and set
// before: Z ends set when it was, or when X < 2 and the byte is $01-$7F;
// every other register and flag keeps its value, and the result is 0.
TEST_F(TerrainGrace, TruthTable) {
    for (int x = 0; x < 4; x++) {
        for (uint8_t value : VALUES) {
            for (uint8_t z : {0, 1}) {
                std::memset(cyc_hw.ram + 0x5A, 0, 4);
                cyc_hw.ram[0x5A + x] = value;
                cyc_cpu_t before = cyc_cpu;
                before.pc = 0xB299;
                before.a = value;
                before.x = uint8_t(x);
                before.y = 0x44;
                before.s = 0xE7;
                before.c = 1, before.z = z, before.i = 1, before.d = 0, before.v = 1, before.n = 1;
                cyc_cpu = before;
                SCOPED_TRACE("X=" + std::to_string(x) + " value=" + std::to_string(value) + " Z=" + std::to_string(z));
                EXPECT_EQ(0, ombrel_terrain_grace_hook(0xB299));
                cyc_cpu_t want = before;
                want.z = z || grace_applies(x, value);
                EXPECT_EQ(0, std::memcmp(&want, &cyc_cpu, sizeof want));
            }
        }
    }
}

// Case n of the program is X = n / 5 with VALUES[n % 5] in $5A + X.
TEST_F(TerrainGrace, TurnsBothBranchesForAPositiveByte) {
    for (bool bound : {false, true}) {
        ombrel_test::boot_with_tile({});
        ASSERT_TRUE(cyc_hooks_bind());
        if (!bound) cyc_hook_plugins_disable_all();
        cyc_test::run_frames(2);
        ASSERT_EQ(1, cyc_hw.ram[0x10]) << "the tour ended";
        for (int n = 0; n < 15; n++) {
            int x = n / 5;
            uint8_t value = VALUES[n % 5];
            bool graced = bound && grace_applies(x, value);
            SCOPED_TRACE("plugins " + std::string(bound ? "bound" : "disabled") + ", X=" + std::to_string(x) +
                         " value=" + std::to_string(value));
            EXPECT_EQ(value != 0 && !graced, cyc_hw.ram[0x300 + n]) << "BNE at $B299 taken";
            EXPECT_EQ(value == 0 || graced, cyc_hw.ram[0x320 + n]) << "BEQ at $B300 taken";
        }
        cyc_hook_counters sites{};
        cyc_hooks_stats(-1, &sites);
        EXPECT_EQ(bound ? 30u : 0u, sites.fired);
        EXPECT_EQ(0u, sites.handled) << "the handler never handles a site";
        ombrel_register_hook_plugins();
    }
}

}  // namespace
