#include "views.h"

#include <algorithm>
#include <cstring>

#include "../cart/cart.h"
#include "../machine/bus.h"
#include "../machine/clock.h"
#include "../cpu/cpu.h"
#include "hooks.h"
#include "program_info.h"
#include "../diag/ring.h"

cyc_view_counters_t cyc_view_counters;

void cyc_views_reset() {
    cyc_view_counters = {};
    cyc_view_counters.disk_program = cyc_cart.mapper == 20;
    cyc_view_counters.view_count = ram_view_count;
    std::memset(cyc_watch_flags, 0, sizeof cyc_watch_flags);
    cyc_store_watch = cyc_store_watch_none;
}

// Without per-view states only the store-hit flag is left to forget.
void cyc_views_state_reset() { cyc_view_counters.store_hit = 0; }

uint32_t cyc_views_usable() { return 0; }

int cyc_views_find(uint16_t) { return -1; }

void cyc_views_run(int view) {
    auto& k = cyc_view_counters;
    while (view >= 0) {
        k.entries++;
        k.runs_frame++;
        k.store_hit = 0;
        ram_view_table[view]->code();
        if (k.store_hit) {
            k.exits++;
            cyc_ring_record(CYC_EV_VIEW_EXIT, cyc_cpu.pc, uint32_t(view));
        }
        if (cyc_frame_done || cyc_hook_stop || cyc_cpu.jammed) return;
        view = cyc_views_find(cyc_cpu.pc);
    }
}

void cyc_views_frame_stats() {
    auto& k = cyc_view_counters;
    if (k.validated_frame == 0 && k.runs_frame == 0) return;
    cyc_ring_record(CYC_EV_VIEW_FRAME, uint16_t(std::min<uint32_t>(k.validated_frame, 0xFFFF)),
                    k.runs_frame);
    k.validated_frame = 0;
    k.runs_frame = 0;
}
