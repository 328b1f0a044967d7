/*
 * Connects an optional game mod to the command line, the start of the run and the frame loop.
 * Parsing only records options; cyc_mods_start later binds the hooks and hands the recorded
 * options to the mod, so parsing has to come first. The descriptor is reached through one cached
 * lookup, and without a mod its callbacks are skipped.
 */
#include "mods.h"

#include <cstring>

#include "hooks.h"
#include "mod_api.h"
#include "present.h"

std::vector<cyc_game_option_arg> cyc_game_option_args;

namespace {

struct cached_mod {
    const cyc_game_mod* mod;
    // Kept apart from mod, since a null descriptor is also a valid answer and must not be fetched
    // again.
    uint8_t fetched;
};
cached_mod cache;

const cyc_game_option_desc* find_option(const cyc_game_mod* m, const char* arg) {
    if (!m || !m->options) return nullptr;
    for (size_t i = 0; i < m->option_count; i++)
        if (m->options[i].name && std::strcmp(arg, m->options[i].name) == 0) return &m->options[i];
    return nullptr;
}

bool apply_options(const cyc_game_mod* m) {
    for (const cyc_game_option_arg& o : cyc_game_option_args) {
        // A missing mod or option_apply counts as a refusal, and the first refusal leaves the
        // later options unapplied.
        if (m && m->option_apply && m->option_apply(m->user, o.name, o.value)) continue;
        std::fprintf(stderr, "%s: invalid value%s%s\n", o.name, o.value ? " " : "", o.value ? o.value : "");
        return false;
    }
    return true;
}

}  // namespace

// A program without a game mod defines no cyc_game_mod_get of its own; the
// linker then takes this one, which says so.
[[gnu::weak]] cyc_game_mod* cyc_game_mod_get() { return nullptr; }

const cyc_game_mod* cyc_mods_game_mod() {
    if (!cache.fetched) cache = {cyc_game_mod_get(), 1};
    return cache.mod;
}

bool cyc_game_option_parse(int argc, char** argv, int* index, bool* error) {
    *error = false;
    const cyc_game_option_desc* option = find_option(cyc_mods_game_mod(), argv[*index]);
    if (!option) return false;
    const char* value = nullptr;
    if (option->takes_value) {
        // With the option as the last argument, say index 3 of argc 4, this returns true with
        // *error set, *index still 3 and nothing recorded.
        if (*index + 1 >= argc) {
            *error = true;
            return true;
        }
        // Leaves *index on the value, not past it.
        value = argv[++*index];
    }
    cyc_game_option_args.push_back({option->name, value});
    return true;
}

void cyc_game_options_usage(FILE* stream) {
    const cyc_game_mod* m = cyc_mods_game_mod();
    if (!m || !m->options || m->option_count == 0) return;
    std::fputs("       game options:\n", stream);
    for (size_t i = 0; i < m->option_count; i++) {
        const cyc_game_option_desc& o = m->options[i];
        std::fprintf(stream, "         %s%s  %s\n", o.name, o.takes_value ? " VALUE" : "", o.help ? o.help : "");
    }
}

bool cyc_mods_load_root(const char* directory, char*, size_t) {
    if (directory) std::fprintf(stderr, "[mods] this program is built without mod support; %s is not read\n", directory);
    return true;
}

bool cyc_mods_load_for_rom(const char*, char*, size_t) { return true; }

bool cyc_mods_start() {
    if (!cyc_hooks_bind()) {
        std::fputs("[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix "
                   "game.toml [[mod_function_hook]] or the plugin\n",
                   stderr);
        return false;
    }
    const cyc_game_mod* m = cyc_mods_game_mod();
    if (!apply_options(m)) return false;
    if (m && m->options_done) m->options_done(m->user);
    cyc_present_bump();
    return true;
}

void cyc_mods_frame_begin() {
    const cyc_game_mod* m = cyc_mods_game_mod();
    if (m && m->frame_begin) m->frame_begin(m->user);
}

void cyc_mods_frame_end() {
    cyc_present_bump();
    const cyc_game_mod* m = cyc_mods_game_mod();
    if (m && m->frame_end) m->frame_end(m->user);
    // Comes last, so that calls made by the mod's frame_end count in this frame.
    cyc_mod_flush_call_stats();
}

void cyc_mods_after_load() { cyc_present_bump(); }
