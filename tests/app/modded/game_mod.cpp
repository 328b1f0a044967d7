// The test mod: a game mod for the mod_scene program that shows on standard
// output what the runtime does with it. It prints each option as it is
// applied and the end of the options; with --test-frames it prints each
// frame callback with the frame count and the program's tick count ($10);
// with --test-skip-tick its plugin returns from `tick` before the count;
// with --test-calls it makes, before each frame, one scope with a call of
// `adds` (which returns) and one of `forever_loop` (which runs out of a
// small budget); --test-view sets the view mode by its name.
#include "game_mod.h"

#include <cstdio>
#include <cstring>

#include "cyc/diag/ring.h"
#include "cyc/runtime/hooks.h"
#include "cyc/runtime/mod_api.h"
#include "cyc/runtime/mods.h"
#include "cyc/runtime/present.h"

namespace {

struct test_mod_state {
    bool frames;
    bool skip_tick;
    bool calls;
};
test_mod_state state;

constexpr uint16_t TICK_SITE = 0xF040;
constexpr uint16_t CALL_TABLE = 0xF000;  // words: adds, forever_loop, ...

uint16_t routine(int index) {
    uint16_t at = uint16_t(CALL_TABLE + 2 * index);
    return uint16_t(cyc_mod_read(at) | cyc_mod_read(uint16_t(at + 1)) << 8);
}

int tick_plugin(uint16_t) { return state.skip_tick ? 1 : 0; }

bool view_mode(const char* word) {
    for (int mode = CYC_VIEW_STOCK; mode <= CYC_VIEW_FIT; mode++) {
        if (std::strcmp(word, cyc_view_mode_name(mode)) != 0) continue;
        cyc_view_set_mode(mode);
        return true;
    }
    return false;
}

bool apply(void*, const char* name, const char* value) {
    std::printf("[test mod] apply %s%s%s\n", name, value ? " " : "", value ? value : "");
    if (std::strcmp(name, "--test-view") == 0) return view_mode(value);
    if (std::strcmp(name, "--test-frames") == 0) state.frames = true;
    if (std::strcmp(name, "--test-skip-tick") == 0) state.skip_tick = true;
    if (std::strcmp(name, "--test-calls") == 0) state.calls = true;
    return true;
}

void options_done(void*) { std::printf("[test mod] options done\n"); }

void isolated_calls() {
    cyc_mod_set_call_budget(1000);
    if (!cyc_mod_isolate_begin()) return;
    cyc_mod_regs regs{};
    cyc_mod_get_regs(&regs);
    regs.a = 5;
    regs.x = 7;
    cyc_mod_call(routine(0), &regs);
    cyc_mod_call(routine(1), &regs);
    cyc_mod_isolate_end();
}

void frame_begin(void*) {
    if (state.frames) std::printf("[test mod] begin %u\n", unsigned(cyc_frame_counter));
    if (state.calls) isolated_calls();
}

void frame_end(void*) {
    if (state.frames) std::printf("[test mod] end %u ticks=%u\n", unsigned(cyc_frame_counter), cyc_mod_read(0x10));
}

constexpr cyc_game_option_desc options[] = {
    {"--test-note", 1, "printed when applied"},
    {"--test-flag", 0, nullptr},
    {"--test-view", 1, "stock, 16:9, 21:9, 32:9 or fit"},
    {"--test-frames", 0, "print the frame callbacks"},
    {"--test-skip-tick", 0, "the tick plugin handles its site"},
    {"--test-calls", 0, "isolated calls before each frame"},
};

cyc_game_mod test_mod = {
    .user = nullptr,
    .present = nullptr,
    .unread_after_present = {},
    .set_view_mode = nullptr,
    .unread_after_view_mode = {},
    .settings_read = nullptr,
    .settings_write = nullptr,
    .options_done = options_done,
    .frame_begin = frame_begin,
    .frame_end = frame_end,
    .options = options,
    .option_count = std::size(options),
    .option_apply = apply,
    .add_tcp_commands = nullptr,
};

}  // namespace

cyc_game_mod* cyc_game_mod_get() { return &test_mod; }

bool test_mod_register_hook_plugins() {
    return cyc_hook_plugin_register("test.tick", TICK_SITE, tick_plugin) && cyc_hook_plugin_enable("test.tick", 1);
}
