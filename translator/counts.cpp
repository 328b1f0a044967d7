/*
 * Turns a finished plan into the counts section of the report. For a unit with starts, count_unit
 * decodes the starts of one quarter at a time, tallies them into a handler scope, measures that
 * scope's stretches and adds it to the unit's scope. Runs, covered bytes and overlaps of the unit
 * are then measured over its whole start list, and the unit is printed before its handlers. The
 * gap and overlap tests rely on starts in ascending address order.
 */
#include "counts.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "text.h"

namespace {

using enum cyc_am;

// What one scope counts. `per_start` sums into the unit; `own` holds what
// is measured over the scope's starts as a whole.
struct scope {
    std::string name;
    std::vector<std::pair<std::string, std::string>> facts;  // in report order
    std::map<std::string, size_t> per_start;
    // Not merged by add: a three-byte start at $83FE overlaps one at $8400, which neither quarter
    // sees alone, so runs measures the unit afresh.
    std::map<std::string, size_t> own;
    // Sets rather than numbers, so that a target reached from two handlers counts once in their
    // unit.
    std::map<std::string, std::set<uint16_t>> targets;
    std::set<uint8_t> opcodes;

    void add(const scope& handler) {
        for (const auto& [key, n] : handler.per_start) per_start[key] += n;
        for (const auto& [key, set] : handler.targets) targets[key].insert(set.begin(), set.end());
        opcodes.insert(handler.opcodes.begin(), handler.opcodes.end());
    }
};

std::string hex(unsigned v) { return tr_format("$%04X", v & 0xFFFF); }

// An instruction's bytes by its addressing mode: BRK's padding byte is no
// part of it.
unsigned bytes_of(const tr_insn& i) { return i.info.access == cyc_access::brk ? 1u : i.info.length; }

// By bit of tr_exit_bits.
constexpr const char* exit_keys[] = {"exit frame done", "exit hook",      "exit interrupt", "exit quarter",
                                     "exit indirect",   "exit rom store", "exit brk",       "exit jam"};

const char* transfer_kind(const tr_insn& i) {
    switch (i.info.access) {
    case cyc_access::jsr: return "JSR";
    case cyc_access::jmp: return "JMP";
    case cyc_access::branch: return "branch";
    default: return "fall-through";
    }
}

// A way that leaves can still name the handler's own quarter, when its target there is no start.
// From base $8000, $8412 gives "quarter $8400" and $C123 gives "window $C000".
std::string destination(const tr_unit& u, uint16_t to) {
    if ((to >> 12) == (u.base >> 12)) return "quarter " + hex(to & 0xFC00);
    return "window " + hex(to & 0xF000);
}

void count_start(const tr_unit& u, uint16_t address, scope& s) {
    tr_insn i = tr_decode(u, address);
    tr_flow f = tr_flow_of(u, i);
    auto& c = s.per_start;
    c["starts"]++;
    s.opcodes.insert(i.opcode);
    c["unofficial starts"] += i.info.unofficial;
    c[std::string("form ") + tr_mode_name(i.info.mode) + " " + tr_access_name(i.info.access)]++;
    c[std::string("mode ") + tr_mode_name(i.info.mode)]++;
    c[std::string("op ") + cyc_op_name(i.info.op)]++;
    bool indexed = i.info.mode == absx || i.info.mode == absy;
    // With a low operand byte of 0 the largest index stays on the page ($0300 + $FF = $03FF),
    // while $0301 + $FF reaches $0400. The base of (zero page),Y is known only at run time, so it
    // always counts.
    c["indexed reads that can cross a page"] +=
        i.info.access == cyc_access::read && ((indexed && i.b1 != 0) || i.info.mode == indy);
    c["branches that cross a page"] += f.crosses_page;
    bool site = std::find(u.hook_sites.begin(), u.hook_sites.end(), address) != u.hook_sites.end();
    // Frame-done and interrupt exits are counted for every start, whatever its flow says.
    unsigned exits = f.exits | TR_EXIT_FRAME_DONE | TR_EXIT_INTERRUPT | (site ? TR_EXIT_HOOK : 0u);
    // Bit k is reported under exit_keys[k], so the two orders must agree.
    for (unsigned k = 0; k < 8; k++) c[exit_keys[k]] += (exits >> k) & 1;
    bool goes_on = false;
    // A set counts a start once per key even when both its ways leave. A branch at $83FE to $8402
    // falls through to $8400: one leave to quarter $8400, but two targets.
    std::set<std::string> leaves;
    for (int w = 0; w < f.ways; w++) {
        goes_on |= f.way[w].inside;
        if (f.way[w].inside) continue;
        std::string kind = std::string("leave ") + transfer_kind(i);
        std::string to = kind + " to " + destination(u, f.way[w].to);
        leaves.insert(kind);
        leaves.insert(to);
        s.targets[to + ", targets"].insert(f.way[w].to);
    }
    c["go on"] += goes_on;
    for (const std::string& key : leaves) c[key]++;
}

// Stretches of a handler's starts: a new one wherever a start lies past the
// bytes of those before it. Starts inside those bytes overlap.
void stretches(const tr_unit& u, const std::vector<uint16_t>& starts, scope& s) {
    size_t count = 0, n = 0;
    uint32_t first = 0, reach = 0;  // reach: one past the last byte so far
    std::string bounds;
    auto close = [&] {
        std::string range = hex(first) + "-" + hex(reach - 1);
        s.facts.push_back({"stretch " + range, std::to_string(count)});
        bounds += (n++ ? ", " : "") + range;
    };
    for (uint16_t a : starts) {
        // A start exactly at reach continues the stretch. Two bytes at $8000, one at $8002 and a
        // next start at $8005 close $8000-$8002 with 2 starts.
        if (count && a > reach) {
            close();
            count = 0;
        }
        // Setting reach to the start itself keeps the first start of a stretch from counting as
        // overlapping.
        if (count == 0) first = reach = a;
        s.own["overlapping starts"] += a < reach;
        count++;
        reach = std::max<uint32_t>(reach, a + bytes_of(tr_decode(u, a)));
    }
    // The loop closes a stretch only on meeting a later start, so the last one is closed here.
    if (count) close();
    s.facts.push_back({"stretch bounds", bounds});
    s.own["stretches"] = n;
}

// Runs of a unit's starts in address order, each start at the one before
// plus its length; the bytes the starts cover and the starts inside them.
void runs(const tr_unit& u, const std::vector<uint16_t>& starts, scope& s) {
    std::vector<bool> covered(4096);
    size_t begin = 0, n = 0;
    uint32_t reach = 0;
    for (size_t k = 0; k < starts.size(); k++) {
        unsigned length = bytes_of(tr_decode(u, starts[k]));
        s.own["overlapping starts"] += k && starts[k] < reach;
        reach = std::max<uint32_t>(reach, starts[k] + length);
        for (unsigned b = 0; b < length; b++) covered[(starts[k] - u.base + b) & 0xFFF] = true;
        // Stricter than a stretch: an overlapping start also ends the run. After three bytes at
        // $8000, a start at $8001 is not $8003, so the run $8000-$8000 holds 1.
        if (k + 1 < starts.size() && starts[k + 1] == starts[k] + length) continue;
        s.facts.push_back({"run " + hex(starts[begin]) + "-" + hex(starts[k]), std::to_string(k + 1 - begin)});
        n++;
        begin = k + 1;
    }
    s.own["runs"] = n;
    s.own["bytes covered"] = size_t(std::count(covered.begin(), covered.end(), true));
}

void print(std::string& out, const scope& s) {
    auto line = [&](const std::string& key, const std::string& value) {
        out += s.name + ": " + key + " = " + value + "\n";
    };
    // at() throws when the key is absent, so a scope must have counted a start before it is
    // printed.
    line("starts", std::to_string(s.per_start.at("starts")));
    for (const auto& [key, value] : s.facts) line(key, value);
    for (const auto& [key, n] : s.own)
        if (n) line(key, std::to_string(n));
    line("opcodes", std::to_string(s.opcodes.size()));
    for (const auto& [key, n] : s.per_start)
        if (n && key != "starts") line(key, std::to_string(n));
    for (const auto& [key, set] : s.targets) line(key, std::to_string(set.size()));
}

void count_unit(std::string& out, const tr_unit& u) {
    scope unit;
    unit.name = u.name;
    std::string table;
    std::vector<scope> handlers;
    for (unsigned q = 0; q < 4; q++) {
        std::vector<uint16_t> starts = tr_starts_in(u, q);
        // A quarter without starts has no handler and shows as "-", which keeps the four positions
        // in place.
        table += (q ? ", " : "") + (starts.empty() ? std::string("-") : tr_handler_name(u, q));
        if (starts.empty()) continue;
        scope h;
        h.name = tr_handler_name(u, q);
        h.facts = {{"first start", hex(starts.front())}, {"last start", hex(starts.back())}};
        for (uint16_t a : starts) count_start(u, a, h);
        stretches(u, starts, h);
        unit.add(h);
        handlers.push_back(std::move(h));
    }
    // This assignment replaces the list, so it must precede runs, which appends to it. Page 1 at
    // window 6 gives row 14.
    unit.facts = {{"row", std::to_string(u.page * 8 + u.window)}, {"quarter table", table}};
    // Quarter 4 asks for the starts of all four quarters, so a run may cross a quarter boundary.
    runs(u, tr_starts_in(u, 4), unit);
    print(out, unit);
    for (const scope& h : handlers) print(out, h);
}

}  // namespace

// Indexed by the enumerator's value, so the names must keep the order of cyc_am; they become part
// of the "form" and "mode" keys.
const char* tr_mode_name(cyc_am mode) {
    static const char* const names[] = {"implied",       "accumulator",   "immediate", "zero page",
                                        "zero page,X",   "zero page,Y",   "absolute",  "absolute,X",
                                        "absolute,Y",    "(zero page,X)", "(zero page),Y", "indirect",
                                        "relative"};
    return names[size_t(mode)];
}

const char* tr_access_name(cyc_access access) {
    static const char* const names[] = {"register", "read", "write", "read-modify-write",
                                        "unstable store", "branch", "jump", "call", "return",
                                        "return from interrupt", "push", "pull", "break", "jam"};
    return names[size_t(access)];
}

std::string tr_counts_text(const tr_plan& plan) {
    std::string s =
        "\n## Counts\n\nOne count a line, `scope: key = value`, for each unit with starts and each of its "
        "quarter handlers; a count that is not listed is 0. A program's expected statistics are lines of the "
        "same form.\n\n```text\n";
    for (const tr_unit& u : plan.units)
        if (u.starts.any()) count_unit(s, u);
    return s + "```\n";
}
