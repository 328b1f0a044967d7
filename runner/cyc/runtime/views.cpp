/*
 * Decides when code compiled from RAM contents may run, and runs it. cyc_views_reset builds
 * per-byte indexes of the views' entries and covered bytes; cyc_views_find_entry then compares an
 * unknown view with memory at its first lookup and remembers the verdict. Stores to covered bytes
 * come back through cyc_views_on_store, which makes the verdict unknown again and tells a running
 * view to leave. The reset has to run first, since the indexes are empty before it, and the saved
 * states make sense only against the same set of views.
 */
#include "views.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "../cart/cart.h"
#include "../cpu/cpu.h"
#include "../diag/ring.h"
#include "../machine/bus.h"
#include "../machine/clock.h"
#include "capture.h"
#include "hooks.h"
#include "program_info.h"

// Holds running totals, the tallies that cyc_views_frame_stats clears, and store_hit, the signal
// by which cyc_views_on_store tells generated view code to return.
cyc_view_counters_t cyc_view_counters;
uint8_t cyc_views_present;

namespace {

// One slot more than there are watch indexes, so that start[index + 1] is a valid end for the last
// index too.
constexpr uint32_t STARTS = CYC_WATCH_COUNT + 1;

// Per watch index, the views with an entry there and the views whose bytes
// cover it (with the byte each expects): start offsets into flat lists.
struct view_indexes {
    std::vector<uint8_t> state;  // one per view; empty without views
    std::vector<uint32_t> entry_start, entry_list;
    std::vector<uint32_t> cover_start, cover_list;
    std::vector<uint8_t> expected;  // beside cover_list
    uint32_t usable = 0;
};

view_indexes ix;

bool disk() { return cyc_view_counters.disk_program != 0; }

// A chunk is usable when its bytes are consecutive watch indexes (so it
// stays inside its region) and clear of the stack page.
bool chunk_usable(const ram_view_chunk& c) {
    if (c.length == 0) return false;
    uint32_t last = uint32_t(c.start) + c.length - 1;
    int32_t first_index = cyc_watch_index(c.start, disk()), last_index = cyc_watch_index(last, disk());
    // The distance between the two indexes must equal the distance in bytes: a chunk of 16 needs
    // exactly 15. The unsigned cast turns a backward distance into a huge number, which fails as
    // well.
    if (first_index < 0 || last_index < 0 || uint32_t(last_index - first_index) != c.length - 1u) return false;
    // Rejects a chunk with a byte in $0100-$01FF. Starting at $00F0, 16 bytes end at $00FF and
    // pass; 17 reach $0100 and fail.
    return !(c.start <= 0x01FF && uint32_t(c.start) + c.length >= 0x0101);
}

bool view_usable(const ram_view& v) {
    for (uint16_t k = 0; k < v.entry_count; k++)
        if (cyc_watch_index(v.entries[k], disk()) < 0) return false;
    for (uint16_t k = 0; k < v.chunk_count; k++)
        if (!chunk_usable(v.chunks[k])) return false;
    return true;
}

// Calls visit(watch index) for every entry of a usable view.
template <typename Visit>
void each_entry_index(const ram_view& v, Visit visit) {
    for (uint16_t k = 0; k < v.entry_count; k++) visit(uint32_t(cyc_watch_index(v.entries[k], disk())));
}

// Calls visit(watch index, expected byte) for every byte a usable view covers.
template <typename Visit>
void each_covered_byte(const ram_view& v, Visit visit) {
    const uint8_t* bytes = v.bytes;
    for (uint16_t k = 0; k < v.chunk_count; k++) {
        // One lookup per chunk is enough, because chunk_usable has shown the indexes to be
        // consecutive.
        uint32_t first = uint32_t(cyc_watch_index(v.chunks[k].start, disk()));
        for (uint32_t b = 0; b < v.chunks[k].length; b++) visit(first + b, *bytes++);
    }
}

// Counts per index become start offsets.
void running_sums(std::vector<uint32_t>& starts) {
    uint32_t sum = 0;
    // Counts 2, 0, 3, 0 become starts 0, 2, 2, 5. The last slot is never counted into, so it ends
    // up as the total, which sizes the flat list.
    for (uint32_t& s : starts) sum += std::exchange(s, sum);
}

// Works in two passes: count the items per index, then place them. Both passes must visit the same
// views and bytes, or items would land in a neighbour's range. Views are placed in table order, so
// within one index the lower view number comes first.
void build_indexes() {
    std::vector<uint32_t>& entries = ix.entry_start;
    std::vector<uint32_t>& covers = ix.cover_start;
    for (uint32_t v = 0; v < ram_view_count; v++) {
        const ram_view& r = *ram_view_table[v];
        if (!view_usable(r)) {
            ix.state[v] = CYC_VIEW_UNUSABLE;
            continue;
        }
        ix.usable++;
        each_entry_index(r, [&](uint32_t index) { entries[index]++; });
        each_covered_byte(r, [&](uint32_t index, uint8_t) { covers[index]++; });
    }
    running_sums(entries);
    running_sums(covers);
    ix.entry_list.assign(std::max<uint32_t>(entries.back(), 1), 0);
    ix.cover_list.assign(std::max<uint32_t>(covers.back(), 1), 0);
    ix.expected.assign(ix.cover_list.size(), 0);
    // Write positions, kept apart so that the start offsets survive the filling. If views 0 and 2
    // cover an index whose range starts at 10, they take slots 10 and 11.
    std::vector<uint32_t> entry_at(entries.begin(), entries.end() - 1), cover_at(covers.begin(), covers.end() - 1);
    for (uint32_t v = 0; v < ram_view_count; v++) {
        if (ix.state[v] == CYC_VIEW_UNUSABLE) continue;
        const ram_view& r = *ram_view_table[v];
        each_entry_index(r, [&](uint32_t index) { ix.entry_list[entry_at[index]++] = v; });
        each_covered_byte(r, [&](uint32_t index, uint8_t byte) {
            uint32_t at = cover_at[index]++;
            ix.cover_list[at] = v;
            ix.expected[at] = byte;
            cyc_watch_flags[index] = 1;
        });
    }
}

// Memory at a watch index: CPU RAM, then the disk system's PRG RAM.
const uint8_t* memory_at(uint32_t index) {
    return index < 0x800 ? cyc_hw.ram + index : cyc_cart.prg_ram + (index - 0x800);
}

bool matches_memory(const ram_view& v) {
    const uint8_t* bytes = v.bytes;
    for (uint16_t k = 0; k < v.chunk_count; k++) {
        const ram_view_chunk& c = v.chunks[k];
        if (std::memcmp(memory_at(uint32_t(cyc_watch_index(c.start, disk()))), bytes, c.length) != 0) return false;
        bytes += c.length;
    }
    return true;
}

const char* state_name(uint8_t state) {
    static const char* const names[] = {"unknown", "valid", "invalid", "unusable"};
    return state < 4 ? names[state] : "?";
}

}  // namespace

void cyc_views_reset() {
    auto& k = cyc_view_counters;
    k = {};
    // Must be set before build_indexes, because disk() reads it and the mapping from address to
    // watch index depends on it.
    k.disk_program = cyc_cart.mapper == 20;
    k.view_count = ram_view_count;
    ix = {};
    cyc_views_present = 0;
    std::memset(cyc_watch_flags, 0, sizeof cyc_watch_flags);
    cyc_store_watch = cyc_views_on_store;
    ix.entry_start.assign(STARTS, 0);
    ix.cover_start.assign(STARTS, 0);
    if (ram_view_count == 0) return;
    ix.state.assign(ram_view_count, CYC_VIEW_UNKNOWN);
    build_indexes();
    cyc_views_present = ix.usable != 0;
}

uint32_t cyc_views_usable() { return ix.usable; }

int cyc_views_find_entry(uint16_t pc) {
    int32_t index = cyc_watch_index(pc, disk());
    if (index < 0 || ix.entry_start.empty()) return -1;
    uint32_t first = ix.entry_start[uint32_t(index)], end = ix.entry_start[uint32_t(index) + 1];
    // A view already known to be valid wins without any memory comparison, even over an unknown
    // one with a lower number.
    for (uint32_t k = first; k < end; k++)
        if (ix.state[ix.entry_list[k]] == CYC_VIEW_VALID) return int(ix.entry_list[k]);
    auto& counters = cyc_view_counters;
    for (uint32_t k = first; k < end; k++) {
        uint32_t v = ix.entry_list[k];
        // An invalid view is passed over, so a mismatch costs one comparison until a store to one
        // of its bytes makes it unknown again.
        if (ix.state[v] != CYC_VIEW_UNKNOWN) continue;
        if (matches_memory(*ram_view_table[v])) {
            ix.state[v] = CYC_VIEW_VALID;
            counters.validated++;
            counters.validated_frame++;
            cyc_ring_record(CYC_EV_VIEW_VALID, pc, v);
            return int(v);
        }
        ix.state[v] = CYC_VIEW_INVALID;
        counters.rejected++;
        cyc_ring_record(CYC_EV_VIEW_REJECT, pc, v);
    }
    return -1;
}

void cyc_views_run(int view) {
    auto& k = cyc_view_counters;
    while (view >= 0) {
        k.entries++;
        k.runs_frame++;
        // Cleared before every run, so that a mark found afterwards belongs to this view and not
        // to an earlier one.
        k.store_hit = 0;
        ram_view_table[view]->code();
        if (k.store_hit) {
            k.exits++;
            cyc_ring_record(CYC_EV_VIEW_EXIT, cyc_cpu.pc, uint32_t(view));
        }
        // Tested before the next lookup, so that a finished frame, a hook stop or a jammed CPU
        // ends the chain with the PC left for the caller.
        if (cyc_frame_done || cyc_hook_stop || cyc_cpu.jammed) return;
        view = cyc_views_find(cyc_cpu.pc);
    }
}

// A valid view that loses a byte is unknown again, and so is an invalid one
// (the store may have made it match). A value that no covering view
// expects is a volatile store for the capture log.
void cyc_views_on_store(uint32_t index, uint8_t value) {
    if (index >= CYC_WATCH_COUNT || ix.cover_start.empty()) return;
    auto& k = cyc_view_counters;
    uint16_t address = cyc_watch_address(index);
    uint32_t first = ix.cover_start[index], end = ix.cover_start[index + 1];
    bool expected = false;
    // The state changes whatever the value is; expected matters only to the capture log. Say a
    // valid view expects $A9 here: storing $60 makes it unknown and sets store_hit, and the next
    // lookup finds the mismatch and marks it invalid. Storing $A9 later makes it unknown once
    // more, so a lookup can validate it again.
    for (uint32_t c = first; c < end; c++) {
        uint32_t v = ix.cover_list[c];
        expected |= ix.expected[c] == value;
        uint8_t& state = ix.state[v];
        if (state == CYC_VIEW_INVALID) {
            state = CYC_VIEW_UNKNOWN;
        } else if (state == CYC_VIEW_VALID) {
            state = CYC_VIEW_UNKNOWN;
            k.store_hit = 1;
            k.invalidated++;
            cyc_ring_record(CYC_EV_VIEW_INVALID, address, v);
        }
    }
    // When several views cover the byte, the image of the lowest-numbered one is logged.
    if (first != end && !expected && cyc_capture_enabled())
        cyc_capture_volatile_store(address, value, ram_view_table[ix.cover_list[first]]->image, 1);
}

void cyc_views_frame_stats() {
    auto& k = cyc_view_counters;
    if (k.validated_frame == 0 && k.runs_frame == 0) return;
    // The event's first field has 16 bits, so the validation count stops at 65535 instead of
    // wrapping; the run count goes out in full.
    cyc_ring_record(CYC_EV_VIEW_FRAME, uint16_t(std::min<uint32_t>(k.validated_frame, 0xFFFF)),
                    k.runs_frame);
    k.validated_frame = 0;
    k.runs_frame = 0;
}

uint32_t cyc_views_state_size() { return uint32_t(ix.state.size()); }

void cyc_views_state_save(uint8_t* out) { std::copy(ix.state.begin(), ix.state.end(), out); }

// Copies verdicts only, without rebuilding the indexes or comparing memory, so the memory they
// were reached on has to be restored with them.
void cyc_views_state_load(const uint8_t* in) { std::copy(in, in + ix.state.size(), ix.state.begin()); }

void cyc_views_state_reset() {
    // Unusable is kept because it follows from a view's addresses, not from memory contents. Other
    // views must match memory again before they can run.
    for (uint8_t& s : ix.state)
        if (s != CYC_VIEW_UNUSABLE) s = CYC_VIEW_UNKNOWN;
    cyc_view_counters.store_hit = 0;
}

// A view without entry addresses shows "-" for its first and last.
void cyc_views_list_write(FILE* stream) {
    std::fputs("# RAM views: index hash first-last entries folded-bytes runs state\n", stream);
    for (uint32_t v = 0; v < ram_view_count; v++) {
        const ram_view& r = *ram_view_table[v];
        uint32_t folded = 0;
        for (uint16_t k = 0; k < r.chunk_count; k++) folded += r.chunks[k].length;
        char range[16] = "-";
        if (r.entry_count)
            std::snprintf(range, sizeof range, "%04X-%04X", unsigned(r.entries[0]),
                          unsigned(r.entries[r.entry_count - 1]));
        // The runs column is the number of chunks, not of executions. The state shows "-" when no
        // reset has filled the states yet.
        std::fprintf(stream, "view %u %08X %s %u %u %u %s\n", unsigned(v), unsigned(r.hash), range,
                     unsigned(r.entry_count), unsigned(folded), unsigned(r.chunk_count),
                     ix.state.empty() ? "-" : state_name(ix.state[v]));
    }
}
