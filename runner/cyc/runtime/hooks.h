// Hook sites and the plugin registry. The program declares sites (generated
// cyc_hook_sites); the game's mod registers plugins, each a named handler for
// one 6502 address; cyc_hooks_bind pairs them. When execution reaches an armed
// site the bound plugins run before the site's instruction: a plugin that
// handles the site makes the runtime return from the hooked routine as if by
// RTS (no bus cycle); otherwise the instruction runs.
//
// Invariants: at most CYC_HOOK_MAX_PLUGINS plugins, registered disabled, each
// with a non-empty name (not copied: the caller keeps it alive) and a handler.
// cyc_hooks_armed = bound, sites declared, not suspended, a plugin enabled;
// cyc_hook_last_pc is -1 whenever the sites are disarmed. A site whose bytes
// no longer match its CRC-32 never runs its plugins.
#pragma once
#include <cstdint>

// Returns nonzero when it handled the site.
using cyc_hook_handler = int (*)(uint16_t pc);

struct cyc_hook_plugin {
    const char* name;
    uint16_t address;
    uint32_t enabled;  // 0 or 1
    cyc_hook_handler handler;
};

constexpr int CYC_HOOK_MAX_PLUGINS = 128;
constexpr int CYC_HOOK_SITE_MAX_PLUGINS = 8;

struct cyc_hook_site_state {
    uint32_t plugins[CYC_HOOK_SITE_MAX_PLUGINS];  // registry indexes, in binding order
    uint32_t plugin_count;
    uint32_t fired_frame;    // since the last flush
    uint32_t handled_frame;  // since the last flush
    uint64_t fired;
    uint64_t handled;
    uint64_t mismatched;
};

struct cyc_hook_counters {
    uint64_t fired;
    uint64_t handled;
    uint64_t mismatched;
};

extern uint8_t cyc_hooks_bound;      // the last binding succeeded
extern uint8_t cyc_hooks_suspended;  // an isolated scope is open
extern uint8_t cyc_hooks_armed;      // sites are served
extern uint8_t cyc_hook_stop;        // a native handler stopped in front of an armed site
extern int32_t cyc_hook_last_pc;     // site just served, whose instruction runs next; -1 none

// Registry.
bool cyc_hook_plugin_register(const char* name, uint16_t address, cyc_hook_handler handler);
bool cyc_hook_plugin_enable(const char* name, int on);
void cyc_hook_plugins_disable_all();
int cyc_hook_plugin_enabled(const char* name);
bool cyc_hook_plugins_fire(uint16_t pc);
uint64_t cyc_hook_plugins_handled();
int cyc_hook_plugin_count();
int cyc_hook_plugins_enabled_count();
bool cyc_hook_plugin_get(int index, const char** name, uint16_t* address, int* enabled,
                         cyc_hook_handler* handler);
void cyc_hook_plugins_on_change(void (*callback)());

// Sites.
bool cyc_hooks_bind();
void cyc_hooks_rearm();
void cyc_hooks_suspend(bool on);
bool cyc_hook_due(uint16_t pc);
void cyc_hook_run(uint16_t pc);
void cyc_hooks_flush_stats();
// index < 0: totals over all sites; a site index: that site; else zeros.
void cyc_hooks_stats(int index, cyc_hook_counters* out);
