/*
 * Pairs the mod's registered handlers with the program's declared sites and runs them when the CPU
 * reaches one. Registration fills a registry that never removes entries, and binding then stores
 * registry indexes per site, so a plugin registered later reaches no site until the next bind.
 * Enabling, disabling and suspending all end in recomputing one armed flag once binding has
 * installed that callback. The frame loop tests the flag, asks whether a site is due at the PC and
 * then runs it; the counters gathered on the way are flushed once per frame.
 */
#include "hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../machine/clock.h"
#include "../cpu/cpu.h"
#include "../state/hash.h"
#include "../machine/machine.h"
#include "program_info.h"
#include "../diag/ring.h"

uint8_t cyc_hooks_bound;
uint8_t cyc_hooks_suspended;
uint8_t cyc_hooks_armed;
uint8_t cyc_hook_stop;
// Wider than a PC so that -1 differs from all 65536 addresses.
int32_t cyc_hook_last_pc = -1;

namespace {

struct registry_t {
    cyc_hook_plugin plugins[CYC_HOOK_MAX_PLUGINS];
    int count;
    // How many plugins have enabled set; each change to a flag must adjust it, because arming and
    // the early exit in cyc_hook_plugins_fire read only this count.
    int enabled;
    void (*on_change)();
    uint64_t handled;  // by cyc_hook_plugins_fire
};
registry_t registry;

std::vector<cyc_hook_site_state> sites;  // one per declared site once bound
cyc_hook_counters totals;
// One bit per CPU address, so that most PCs are turned away without a walk over the sites: $8003
// is bit 3 of byte $1000.
uint8_t site_bitmap[8192];

constexpr int MAX_VERIFY = 16;

int find_plugin(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < registry.count; i++)
        if (std::strcmp(registry.plugins[i].name, name) == 0) return i;
    return -1;
}

void changed() {
    if (registry.on_change) registry.on_change();
}

bool has_site_bit(uint16_t pc) { return (site_bitmap[pc >> 3] >> (pc & 7)) & 1; }

// The site's bytes as the program was made from; a mismatch means the code
// there is not what the plugins were written for.
bool site_bytes_match(const cyc_hook_site& site) {
    if (site.verify_length > MAX_VERIFY) return false;
    uint8_t bytes[MAX_VERIFY];
    // The address wraps past $FFFF, and a byte that cannot be peeked counts as a mismatch. A
    // length of 0 reads nothing and passes without a CRC test.
    for (int i = 0; i < site.verify_length; i++)
        if (!cyc_peek(uint16_t(site.address + i), &bytes[i])) return false;
    return site.verify_length == 0 || cyc_crc32(bytes, site.verify_length) == site.crc32;
}

// Returns from the hooked routine: pulls the return address the JSR pushed.
void return_without_cycles() {
    auto& c = cyc_cpu;
    // S points below the last byte pushed, and the 8-bit sums keep the pull inside page one. With
    // S = $FB, $34 at $01FC and $12 at $01FD, S becomes $FD and the PC $1235: JSR pushes the
    // address of its own last byte, hence the 1 added.
    uint8_t lo = cyc_hw.ram[0x100 + uint8_t(c.s + 1)];
    uint8_t hi = cyc_hw.ram[0x100 + uint8_t(c.s + 2)];
    c.s = uint8_t(c.s + 2);
    c.pc = uint16_t((hi << 8 | lo) + 1);
}

void count_fired(cyc_hook_site_state& st) {
    st.fired++;
    st.fired_frame++;
    totals.fired++;
}

void count_handled(cyc_hook_site_state& st) {
    st.handled++;
    st.handled_frame++;
    totals.handled++;
}

// Runs one site's plugins; true when the hooked code is left (handled, or a
// plugin moved the PC).
bool run_site(cyc_hook_site_state& st, uint16_t pc) {
    // Binding order decides who goes first, and the first plugin that handles the site or moves
    // the PC keeps the rest from running. Firings count handler calls, so two plugins that both
    // decline add 2 for one visit.
    for (uint32_t k = 0; k < st.plugin_count; k++) {
        const cyc_hook_plugin& p = registry.plugins[st.plugins[k]];
        if (!p.enabled || !p.handler) continue;
        count_fired(st);
        if (p.handler(pc)) {
            count_handled(st);
            return_without_cycles();
            return true;
        }
        // The plugin chose where to go on, so the stack is left alone and the visit is not counted
        // as handled.
        if (cyc_cpu.pc != pc) return true;
    }
    return false;
}

void print_unmatched(const cyc_hook_plugin& p) {
    std::fprintf(stderr,
                 "[cyc hooks] plugin %s registered at $%04X: this program declares no such "
                 "[[mod_function_hook]] site (game.toml)\n",
                 p.name, p.address);
}

// An unnamed site takes any plugin at its address; a named one needs both name and address to
// agree. A matching name at another address clears ok even if the plugin binds elsewhere.
bool site_accepts(const cyc_hook_site& site, const cyc_hook_plugin& p, bool& ok) {
    if (!site.name) return site.address == p.address;
    if (std::strcmp(site.name, p.name) != 0) return false;
    if (site.address == p.address) return true;
    std::fprintf(stderr, "[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n",
                 p.name, p.address, site.address);
    ok = false;
    return false;
}

// Binds one plugin to every site that takes it; false when it bound none or
// a site was full.
bool bind_plugin(int index, bool& ok) {
    const cyc_hook_plugin& p = registry.plugins[index];
    int matches = 0;
    for (uint32_t s = 0; s < cyc_hook_site_count; s++) {
        const cyc_hook_site& site = cyc_hook_sites[s];
        if (!site_accepts(site, p, ok)) continue;
        cyc_hook_site_state& st = sites[s];
        if (st.plugin_count == CYC_HOOK_SITE_MAX_PLUGINS) {
            std::fprintf(stderr, "[cyc hooks] more than %d plugins at site %s $%04X\n",
                         CYC_HOOK_SITE_MAX_PLUGINS, site.name ? site.name : "", site.address);
            ok = false;
            continue;
        }
        st.plugins[st.plugin_count++] = uint32_t(index);
        matches++;
    }
    return matches > 0;
}

}  // namespace

bool cyc_hook_plugin_register(const char* name, uint16_t address, cyc_hook_handler handler) {
    if (!name || !*name || !handler) return false;
    int i = find_plugin(name);
    // Registering the same plugin again succeeds without a second entry; the same name with
    // another address or handler is refused.
    if (i >= 0) return registry.plugins[i].address == address && registry.plugins[i].handler == handler;
    if (registry.count == CYC_HOOK_MAX_PLUGINS) return false;
    registry.plugins[registry.count++] = {name, address, 0, handler};
    return true;
}

bool cyc_hook_plugin_enable(const char* name, int on) {
    int i = find_plugin(name);
    if (i < 0) return false;
    // Reduced to 0 or 1 so that repeating a request compares equal and does not move the count
    // twice.
    uint32_t want = on != 0;
    cyc_hook_plugin& p = registry.plugins[i];
    if (p.enabled == want) return true;
    registry.enabled += want ? 1 : -1;
    p.enabled = want;
    changed();
    return true;
}

void cyc_hook_plugins_disable_all() {
    for (int i = 0; i < registry.count; i++) registry.plugins[i].enabled = 0;
    registry.enabled = 0;
    changed();
}

int cyc_hook_plugin_enabled(const char* name) {
    int i = find_plugin(name);
    return i < 0 ? 0 : int(registry.plugins[i].enabled);
}

// Works from the registry alone: no site, byte check or suspension is consulted, and returning
// from the routine is left to the caller.
bool cyc_hook_plugins_fire(uint16_t pc) {
    if (registry.enabled == 0) return false;
    for (int i = 0; i < registry.count; i++) {
        const cyc_hook_plugin& p = registry.plugins[i];
        if (p.enabled && p.address == pc && p.handler(pc)) {
            registry.handled++;
            return true;
        }
    }
    return false;
}

uint64_t cyc_hook_plugins_handled() { return registry.handled; }
int cyc_hook_plugin_count() { return registry.count; }
int cyc_hook_plugins_enabled_count() { return registry.enabled; }

bool cyc_hook_plugin_get(int index, const char** name, uint16_t* address, int* enabled,
                         cyc_hook_handler* handler) {
    if (index < 0 || index >= registry.count) return false;
    const cyc_hook_plugin& p = registry.plugins[index];
    if (name) *name = p.name;
    if (address) *address = p.address;
    if (enabled) *enabled = int(p.enabled);
    if (handler) *handler = p.handler;
    return true;
}

void cyc_hook_plugins_on_change(void (*callback)()) { registry.on_change = callback; }

bool cyc_hooks_bind() {
    // Binding again starts from empty sites, which also drops their counters and the totals.
    sites.assign(cyc_hook_site_count, cyc_hook_site_state{});
    totals = {};
    std::memset(site_bitmap, 0, sizeof site_bitmap);
    for (uint32_t s = 0; s < cyc_hook_site_count; s++) {
        uint16_t a = cyc_hook_sites[s].address;
        site_bitmap[a >> 3] |= uint8_t(1 << (a & 7));
    }
    bool ok = true;
    // Goes on after a failure so that every plugin that does not fit is reported in one run.
    for (int i = 0; i < registry.count; i++) {
        if (!bind_plugin(i, ok)) {
            print_unmatched(registry.plugins[i]);
            ok = false;
        }
    }
    cyc_hooks_bound = ok;
    // Replaces any callback set before. The direct call that follows picks up plugins enabled
    // before binding.
    registry.on_change = cyc_hooks_rearm;
    cyc_hooks_rearm();
    return ok;
}

void cyc_hooks_rearm() {
    cyc_hooks_armed = cyc_hooks_bound && cyc_hook_site_count != 0 && !cyc_hooks_suspended &&
                      registry.enabled > 0;
    if (!cyc_hooks_armed) cyc_hook_last_pc = -1;
}

void cyc_hooks_suspend(bool on) {
    cyc_hooks_suspended = on;
    cyc_hooks_rearm();
}

// A site just served is not due again, which lets its own instruction run instead of looping on
// the hook. With an interrupt or reset pending the site waits.
bool cyc_hook_due(uint16_t pc) {
    const auto& c = cyc_cpu;
    return has_site_bit(pc) && int32_t(pc) != cyc_hook_last_pc &&
           !(c.nmi_pending | c.irq_pending | c.reset_pending);
}

void cyc_hook_run(uint16_t pc) {
    // Several sites may share an address, so the walk goes on until one leaves the hooked code.
    // Sites without plugins have their bit set too and are skipped here.
    for (uint32_t s = 0; s < sites.size(); s++) {
        const cyc_hook_site& site = cyc_hook_sites[s];
        cyc_hook_site_state& st = sites[s];
        if (site.address != pc || st.plugin_count == 0) continue;
        if (!site_bytes_match(site)) {
            st.mismatched++;
            totals.mismatched++;
            continue;
        }
        if (run_site(st, pc)) return;
    }
}

void cyc_hooks_flush_stats() {
    for (uint32_t s = 0; s < sites.size(); s++) {
        cyc_hook_site_state& st = sites[s];
        if (st.fired_frame == 0) continue;
        // Handled count and site index share one word, 16 bits each: 2 handled at site 3 gives
        // $00020003. The cap keeps a large count from losing its top bits in the shift.
        uint32_t handled = std::min<uint32_t>(st.handled_frame, 0xFFFF);
        cyc_ring_record_ex(CYC_EV_MOD_HOOK, cyc_hook_sites[s].address, handled << 16 | (s & 0xFFFF),
                           st.fired_frame);
        st.fired_frame = 0;
        st.handled_frame = 0;
    }
}

void cyc_hooks_stats(int index, cyc_hook_counters* out) {
    if (index < 0) *out = totals;
    else if (size_t(index) < sites.size())
        *out = {sites[size_t(index)].fired, sites[size_t(index)].handled, sites[size_t(index)].mismatched};
    else *out = {};
}
