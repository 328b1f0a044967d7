/*
 * Builds the report by passing one string through the table writers in turn, each of which appends
 * its own section. The writers only read the plan, and they decode instructions afresh wherever
 * they need a form or an exit. Rows go through tr_line with no indent, since Markdown would take
 * four leading blanks for a code block.
 */
#include "stats.h"

#include <map>
#include <vector>

#include "counts.h"
#include "emit_insn.h"
#include "text.h"

namespace {

void units_table(std::string& s, const tr_plan& plan) {
    s += "\n## Units\n\n| unit | PRG page | CPU window | row | quarter handlers (quarters 0-3) | instruction starts |\n"
         "|---|---|---|---|---|---|\n";
    // Units without starts get no row; they are only counted, for the closing line.
    size_t empty = 0;
    for (const tr_unit& u : plan.units) {
        if (u.starts.none()) {
            empty++;
            continue;
        }
        std::string handlers;
        for (unsigned q = 0; q < 4; q++)
            handlers += (q ? ", " : "") + (tr_starts_in(u, q).empty() ? std::string("none")
                                                                       : "`" + tr_handler_name(u, q) + "`");
        // The row number sets eight windows side by side for each page: page 5 in window 3 is 5 *
        // 8 + 3 = 43.
        tr_line(s, 0, "| `%s` | %u | $%04X-$%04X | %u | %s | %zu |", u.name.c_str(), u.page, u.base,
                u.base + 0xFFF, u.page * 8 + u.window, handlers.c_str(), u.starts.count());
    }
    if (empty) tr_line(s, 0, "\n%zu further units got no starts; their pages run on the interpreter there.", empty);
}

void handlers_table(std::string& s, const tr_plan& plan) {
    s += "\n## Quarter handlers\n\n| quarter handler | quarter | instruction starts | first start | last start |\n"
         "|---|---|---|---|---|\n";
    for (const tr_unit& u : plan.units)
        for (unsigned q = 0; q < 4; q++) {
            std::vector<uint16_t> starts = tr_starts_in(u, q);
            // An empty quarter must be passed over, since front() and back() below need at least
            // one start.
            if (starts.empty()) continue;
            // A quarter covers $400 bytes: quarter 2 of a unit at $8000 runs from $8800 to $8BFF.
            uint16_t first = uint16_t(u.base + q * 0x400);
            tr_line(s, 0, "| `%s` | $%04X-$%04X | %zu | $%04X | $%04X |", tr_handler_name(u, q).c_str(), first,
                    first + 0x3FF, starts.size(), starts.front(), starts.back());
        }
}

// Groups the starts by addressing mode and access class, then prints one row per pair. Counts sit
// at the unit's index in plan.units, and the header is built from the same list in the same order,
// so columns and counts match. Units without starts keep their column, filled with zeros.
void forms_table(std::string& s, const tr_plan& plan) {
    // (mode, access) -> opcodes seen and starts per unit
    std::map<std::pair<int, int>, std::pair<std::map<int, bool>, std::vector<size_t>>> forms;
    for (size_t k = 0; k < plan.units.size(); k++) {
        const tr_unit& u = plan.units[k];
        // Quarter 4 asks for the starts of the whole unit.
        for (uint16_t a : tr_starts_in(u, 4)) {
            tr_insn i = tr_decode(u, a);
            auto& row = forms[{int(i.info.mode), int(i.info.access)}];
            // The inner map serves as a sorted set of opcodes; its bool is not read.
            row.first[i.opcode] = true;
            // A new row has no counts yet, so it must be sized before it is indexed; resize fills
            // it with zeros and changes nothing on later visits.
            row.second.resize(plan.units.size());
            row.second[k]++;
        }
    }
    s += "\n## Forms\n\n| addressing mode | class | opcodes |";
    std::string rule = "|---|---|---|";
    for (const tr_unit& u : plan.units) {
        s += " `" + u.name + "` |";
        rule += "---|";
    }
    s += " total |\n" + rule + "---|\n";
    for (const auto& [key, row] : forms) {
        std::string opcodes;
        for (const auto& [op, seen] : row.first)
            opcodes += tr_format("%s$%02X %s", opcodes.empty() ? "" : ", ", op,
                                 cyc_op_name(cyc_opcode_table[op].op));
        std::string counts;
        size_t total = 0;
        for (size_t n : row.second) {
            counts += tr_format(" %zu |", n);
            total += n;
        }
        tr_line(s, 0, "| %s | %s | %s |%s %zu |", tr_mode_name(cyc_am(key.first)),
                tr_access_name(cyc_access(key.second)), opcodes.c_str(), counts.c_str(), total);
    }
}

void sites_tables(std::string& s, const tr_plan& plan) {
    // One walk over the starts fills both lists, so an instruction is decoded once for the two
    // sections; the text is appended afterwards.
    std::string crossing, stores;
    for (const tr_unit& u : plan.units)
        for (uint16_t a : tr_starts_in(u, 4)) {
            tr_insn i = tr_decode(u, a);
            tr_flow f = tr_flow_of(u, i);
            if (f.crosses_page)
                crossing += tr_format("| `%s` | $%04X | %s |\n", u.name.c_str(), a, tr_disassemble(i).c_str());
            if (f.store != tr_store::none)
                stores += tr_format("| `%s` | $%04X | %s | %s |\n", u.name.c_str(), a, tr_disassemble(i).c_str(),
                                    f.store == tr_store::always ? "always leaves" : "tested at run time");
        }
    s += "\n## Branches that cross a page when taken\n\n";
    s += crossing.empty() ? "None.\n" : "| unit | branch | instruction |\n|---|---|---|\n" + crossing;
    s += "\n## Stores that can reach $8000-$FFFF";
    const cyc_address_range& low = plan.low_prg_registers;
    if (!low.empty()) s += tr_format(" or the board's PRG registers at $%04X-$%04X", low.first, low.last);
    s += "\n\n";
    s += stores.empty() ? "None.\n" : "| unit | start | instruction | exit |\n|---|---|---|---|\n" + stores;
    s += "\n## Starts left to the interpreter\n\n";
    if (plan.skipped.empty()) s += "None.\n";
    else s += "| PRG page | address | reason |\n|---|---|---|\n";
    for (const tr_skip& k : plan.skipped) tr_line(s, 0, "| %u | $%04X | %s |", k.page, k.address, k.reason);
    s += "\n## Hook sites\n\n";
    if (plan.sites.empty()) s += "None.\n";
    else s += "| name | address | verify | CRC-32 | page | stops in |\n|---|---|---|---|---|---|\n";
    for (const tr_site& site : plan.sites) {
        std::string units;
        // A site is matched to units by address alone, and each unit that lists the address is
        // named; a site no unit lists gets the frame loop note.
        for (const tr_unit& u : plan.units)
            for (uint16_t a : u.hook_sites)
                if (a == site.decl->address) units += (units.empty() ? "`" : ", `") + u.name + "`";
        tr_line(s, 0, "| %s | $%04X | %u | %08X | %u | %s |", site.decl->name ? site.decl->name->c_str() : "(any)",
                site.decl->address, site.decl->verify, site.crc32, site.page,
                units.empty() ? "no unit (the frame loop serves it)" : units.c_str());
    }
}

// Without views and skipped captures the section is left out altogether, heading included. Views
// are held as tr_unit too, with the chunk in `page` and the snapshot in `image`.
void views_table(std::string& s, const tr_plan& plan) {
    if (plan.views.empty() && plan.view_skipped.empty()) return;
    s += "\n## RAM views\n\nOne view per code snapshot of the capture that holds a start it can compile.\n\n";
    if (!plan.views.empty())
        s += "| view | chunk | snapshot | instruction starts | first start | last start | leaves after a store |\n"
             "|---|---|---|---|---|---|---|\n";
    // A view must hold at least one start, because its front() and back() are taken without a
    // check.
    for (const tr_unit& v : plan.views) {
        std::vector<uint16_t> starts = tr_starts_in(v, 4);
        size_t stores = 0;
        // The comparison adds 1 for a start with a store that may leave the view, and 0 otherwise.
        for (uint16_t a : starts) stores += tr_flow_of(v, tr_decode(v, a)).store != tr_store::none;
        tr_line(s, 0, "| `%s` | %u at $%04X | %08X | %zu | $%04X | $%04X | %zu |", v.name.c_str(), v.page, v.base,
                v.image, starts.size(), starts.front(), starts.back(), stores);
    }
    s += "\n## Captured starts no view compiles\n\n";
    if (plan.view_skipped.empty()) s += "None.\n";
    else s += "| chunk | address | reason |\n|---|---|---|\n";
    for (const tr_skip& k : plan.view_skipped) tr_line(s, 0, "| %u | $%04X | %s |", k.page, k.address, k.reason);
}

}  // namespace

// The total covers plan.units, not the RAM views. The image name is printed as a C literal, so a
// line break in it shows as \012 and cannot split the paragraph.
std::string tr_stats(const tr_project& project, const tr_plan& plan, const tr_identity& id) {
    size_t total = 0;
    for (const tr_unit& u : plan.units) total += u.starts.count();
    std::string s;
    tr_line(s, 0, "# %s (`%s`)", project.title.c_str(), project.short_id.c_str());
    tr_line(s, 0, "\nTranslated from %s: PRG ROM hash %08X, metadata hash %08X; %zu units, %zu instruction "
                  "starts, %zu starts left to the interpreter.",
            tr_c_string(id.image_name).c_str(), id.prg_hash, id.meta_hash, plan.units.size(), total, plan.skipped.size());
    units_table(s, plan);
    handlers_table(s, plan);
    forms_table(s, plan);
    sites_tables(s, plan);
    views_table(s, plan);
    s += tr_counts_text(plan);
    return s;
}
