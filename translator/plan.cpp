#include "plan.h"

#include <algorithm>
#include <cstdio>

#include "cyc/runtime/views.h"
#include "cyc/state/hash.h"

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", v & 0xFFFF);
    return text;
}

bool declare_units(const tr_project& project, const tr_image& image, tr_plan* out,
                   std::string* error) {
    for (const tr_unit_decl& d : project.units) {
        if (d.page >= image.prg_pages) {
            *error = "unit at line " + std::to_string(d.line) + ": page " + std::to_string(d.page) +
                     " is beyond the image's " + std::to_string(image.prg_pages) + " PRG pages";
            return false;
        }
        int same_page = int(std::count_if(project.units.begin(), project.units.end(),
                                          [&](const tr_unit_decl& o) { return o.page == d.page; }));
        tr_unit u;
        u.page = d.page;
        u.window = d.window;
        u.name = "native_p" + std::to_string(d.page);
        if (same_page > 1) u.name += "_w" + std::to_string(d.window);
        u.base = uint16_t(0x8000 + d.window * 0x1000);
        u.rom = image.prg + size_t(d.page) * 4096;
        u.low_prg_registers = out->low_prg_registers;
        out->units.push_back(u);
    }
    return true;
}

tr_unit* unit_for(tr_plan* plan, unsigned page, uint16_t address) {
    for (tr_unit& u : plan->units)
        if (u.page == page && u.window == ((address >> 12) & 7u)) return &u;
    return nullptr;
}

// Lists a start the translation leaves out, once; true when it is new.
bool skip(std::vector<tr_skip>* list, unsigned page, uint16_t address, const char* reason) {
    for (const tr_skip& s : *list)
        if (s.page == page && s.address == address) return false;
    list->push_back({page, address, reason});
    return true;
}

void add_start(tr_plan* plan, tr_unit& u, uint16_t address, bool quiet) {
    unsigned offset = address & 0xFFF;
    if (u.starts[offset]) return;
    if (const char* reason = tr_skip_reason(u, address)) {
        if (skip(&plan->skipped, u.page, address, reason) && !quiet)
            std::fprintf(stderr, "cyc_translate: warning: start %s of page %u %s; left to the interpreter\n",
                         hex4(address).c_str(), u.page, reason);
        return;
    }
    u.starts[offset] = true;
}

bool add_sites(const tr_project& project, const tr_image& image, tr_plan* plan, std::string* error) {
    for (const tr_hook_decl& h : project.hooks) {
        std::string where = "hook at line " + std::to_string(h.line) + " (" + hex4(h.address) + ")";
        unsigned page = 0;
        if (h.page) {
            page = *h.page;
        } else {
            int found = 0;
            for (const tr_unit& u : plan->units)
                if (u.window == ((h.address >> 12) & 7u)) {
                    page = u.page;
                    found++;
                }
            if (found != 1) {
                *error = where + ": " +
                         (found ? "several units share its window" : "no unit covers its window") +
                         "; give the page that holds it";
                return false;
            }
        }
        if (page >= image.prg_pages) {
            *error = where + ": page " + std::to_string(page) + " is beyond the image's PRG ROM";
            return false;
        }
        unsigned offset = h.address & 0xFFF;
        if (offset + h.verify > 4096) {
            *error = where + ": the verified bytes run past the end of its page";
            return false;
        }
        const uint8_t* bytes = image.prg + size_t(page) * 4096 + offset;
        plan->sites.push_back({&h, page, cyc_crc32(bytes, h.verify)});
        // Only the unit of the page that holds the site stops there: another
        // page compiled for the same window runs other code at that address.
        for (tr_unit& u : plan->units)
            if (u.page == page && u.window == ((h.address >> 12) & 7u) && u.starts[offset] &&
                std::find(u.hook_sites.begin(), u.hook_sites.end(), h.address) == u.hook_sites.end())
                u.hook_sites.push_back(h.address);
    }
    for (tr_unit& u : plan->units) std::sort(u.hook_sites.begin(), u.hook_sites.end());
    return true;
}

}  // namespace

unsigned tr_quarter(uint16_t address) { return (address & 0xFFF) >> 10; }

std::vector<uint16_t> tr_starts_in(const tr_unit& unit, unsigned quarter) {
    unsigned from = quarter < 4 ? quarter * 0x400 : 0;
    unsigned to = quarter < 4 ? from + 0x400 : 0x1000;
    std::vector<uint16_t> out;
    for (unsigned o = from; o < to; o++)
        if (unit.starts[o]) out.push_back(uint16_t(unit.base + o));
    return out;
}

std::string tr_handler_name(const tr_unit& unit, unsigned quarter) {
    char text[32];
    std::snprintf(text, sizeof text, "native_p%u_%04x", unit.page, unit.base + quarter * 0x400);
    return text;
}

namespace {

// A view's bytes must be consecutive watch indexes (CPU RAM, or a disk
// program's PRG RAM, ends in neither) and clear of the stack page, as the
// runtime requires of a usable view.
const char* view_skip_reason(const tr_unit& v, uint16_t address, unsigned length) {
    uint32_t last = uint32_t(address) + length - 1;
    int32_t first_index = cyc_watch_index(address, v.disk), last_index = cyc_watch_index(last, v.disk);
    if (first_index < 0 || last_index < 0 || uint32_t(last_index - first_index) != length - 1)
        return "runs past the end of its RAM";
    if (address <= 0x01FF && last >= 0x0100) return "has bytes in the stack page";
    return nullptr;
}

}  // namespace

const char* tr_skip_reason(const tr_unit& unit, uint16_t address) {
    const cyc_opcode& op = cyc_opcode_table[unit.rom[uint16_t(address - unit.base)]];
    if (unit.view) {
        if (const char* reason = view_skip_reason(unit, address, op.length)) return reason;
    } else if ((address & 0xFFF) + op.length > 4096) {
        return "runs past the end of its page";
    }
    if (op.access == cyc_access::unstable) return "stores a value that depends on DMA timing";
    return nullptr;
}

bool tr_plan_build(const tr_project& project, const std::vector<tr_start>& starts,
                   const tr_plan_options& options, const tr_image& image, tr_plan* out,
                   std::string* error) {
    *out = {};
    if (const cyc_board* board = cyc_cart_board_row(image.mapper))
        out->low_prg_registers = board->low_prg_registers;
    if (!declare_units(project, image, out, error)) return false;
    for (const tr_start& s : starts) {
        tr_unit* u = unit_for(out, s.page, s.address);
        if (!u && options.ignore_outside) {
            skip(&out->skipped, s.page, s.address, "lies in no unit");
            continue;
        }
        if (!u) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "start 4k:%02X:%04X lies in no unit (page %u is not compiled for $%X000)",
                          s.page, s.address, s.page, s.address >> 12);
            *error = s.where + ": " + text;
            return false;
        }
        add_start(out, *u, s.address, false);
    }
    if (options.all_starts)
        for (tr_unit& u : out->units)
            for (unsigned offset = 0; offset < 4096; offset++)
                add_start(out, u, uint16_t(u.base + offset), true);
    std::sort(out->skipped.begin(), out->skipped.end(), [](const tr_skip& a, const tr_skip& b) {
        return a.page != b.page ? a.page < b.page : a.address < b.address;
    });
    return add_sites(project, image, out, error);
}

tr_insn tr_decode(const tr_unit& unit, uint16_t address) {
    unsigned offset = uint16_t(address - unit.base);
    unsigned size = unit.view ? CYC_CAPTURE_DATA : 4096;
    tr_insn i{address, unit.rom[offset], cyc_opcode_table[unit.rom[offset]], 0, 0, 0};
    if (i.info.length >= 2 && offset + 1 < size) i.b1 = unit.rom[offset + 1];
    if (i.info.length >= 3 && offset + 2 < size) i.b2 = unit.rom[offset + 2];
    i.operand = uint16_t(i.b2 << 8 | i.b1);
    return i;
}

bool tr_inside(const tr_unit& unit, uint16_t from, uint16_t to) {
    if (unit.view) return uint16_t(to - unit.base) < 1024 && unit.starts[uint16_t(to - unit.base)];
    return (to >> 12) == (unit.base >> 12) && tr_quarter(to) == tr_quarter(from) &&
           unit.starts[to & 0xFFF];
}

void tr_plan_add_views(const std::vector<cyc_capture_record>& capture, bool disk, tr_plan* out) {
    for (const cyc_capture_record& r : capture) {
        if (r.kind != cyc_capture_record::code) continue;
        tr_unit v{};
        v.view = true;
        v.disk = disk;
        v.page = uint32_t(cyc_watch_index(r.address, disk)) >> 10;
        v.base = r.address;
        v.rom = r.data.data();
        v.image = r.hash;
        v.low_prg_registers = out->low_prg_registers;
        for (uint16_t pc : r.pcs) {
            if (const char* reason = tr_skip_reason(v, pc)) skip(&out->view_skipped, v.page, pc, reason);
            else v.starts[pc - r.address] = true;
        }
        if (v.starts.none()) continue;
        v.name = "native_view_" + std::to_string(out->views.size());
        out->views.push_back(std::move(v));
    }
}

namespace {

// A write there may change what the unit's window maps: it lands in
// $8000-$FFFF or on one of the board's PRG registers below.
bool may_switch_banks(const tr_unit& u, uint16_t address) {
    return address >= 0x8000 || u.low_prg_registers.holds(address);
}

// A store there may change a byte that a view covers: CPU RAM (in any
// mirror) outside the stack page, or a disk program's PRG RAM.
bool may_hit_view(const tr_unit& u, uint16_t address) {
    if (address < 0x2000) return (address & 0x7FF) < 0x100 || (address & 0x7FF) >= 0x200;
    return cyc_watch_index(address, u.disk) >= 0;
}

// A unit leaves after a store that may switch banks, at once when every
// address it can reach may; a view tests after one that may hit a view.
tr_store store_kind(const tr_unit& u, const tr_insn& i) {
    using enum cyc_am;
    if (i.info.access != cyc_access::write && i.info.access != cyc_access::rmw) return tr_store::none;
    auto reaches = u.view ? may_hit_view : may_switch_banks;
    switch (i.info.mode) {
    case abs:
        if (!reaches(u, i.operand)) return tr_store::none;
        return u.view ? tr_store::runtime : tr_store::always;
    case absx:
    case absy: {
        // The index reaches base to base + 255; past $FFFF it wraps to page zero.
        unsigned reached = 0;
        for (unsigned x = 0; x < 256; x++) reached += reaches(u, uint16_t(i.operand + x));
        if (reached == 0) return tr_store::none;
        return reached == 256 && !u.view ? tr_store::always : tr_store::runtime;
    }
    case zp:
    case zpx:
    case zpy:
        return u.view ? tr_store::runtime : tr_store::none;
    case indx:
    case indy:
        return tr_store::runtime;
    default:
        return tr_store::none;
    }
}

// Whether an instruction moves a register by a constant step: a loop that
// does so repeats no turn (unless something else sets the register, rare
// enough to leave aside), and testing its turns would only cost time.
bool steps_register(const tr_insn& i) {
    using enum cyc_op;
    switch (i.info.op) {
    case INX:
    case INY:
    case DEX:
    case DEY: return true;
    case ADC:
    case SBC: return i.info.mode == cyc_am::imm && i.b1 != 0 && i.b1 != 0xFF;
    default: return false;
    }
}

// The cycles of an instruction that a spin loop may hold, or 0: a read of
// its own byte or of RAM at an address it holds (or indexed within page
// zero), or a register operation, with timing its bytes fix; not CLI or
// SEI, which would change what the turn's polls find.
unsigned spin_step_cycles(const tr_insn& i) {
    using enum cyc_am;
    if (steps_register(i)) return 0;
    if (i.info.access == cyc_access::implied) return i.info.op == cyc_op::CLI || i.info.op == cyc_op::SEI ? 0 : 2;
    if (i.info.access != cyc_access::read) return 0;
    switch (i.info.mode) {
    case imm: return 2;
    case zp: return 3;
    case zpx:
    case zpy: return 4;
    case abs: return i.operand < 0x2000 ? 4 : 0;
    default: return 0;
    }
}

// The cycles of a turn of the loop that a branch to `target` closes, or 0
// when it is no spin loop: the branch stays in its page and quarter, goes
// back over compiled starts that follow one another up to it, none a hook
// site, and the unit knows the byte after it (read by the taken branch).
unsigned spin_cycles(const tr_unit& u, const tr_insn& branch, uint16_t target) {
    auto site = [&](uint16_t a) {
        return std::find(u.hook_sites.begin(), u.hook_sites.end(), a) != u.hook_sites.end();
    };
    uint16_t after = uint16_t(branch.address + 2);
    if (u.view || target > branch.address || ((target ^ after) & 0xFF00) || !tr_inside(u, branch.address, target) ||
        uint16_t(after - u.base) >= 4096 || site(branch.address))
        return 0;
    unsigned cycles = 3;
    for (uint16_t pc = target; pc != branch.address;) {
        tr_insn i = tr_decode(u, pc);
        unsigned step = spin_step_cycles(i);
        if (!u.starts[pc & 0xFFF] || site(pc) || !step || pc > branch.address) return 0;
        cycles += step;
        pc = uint16_t(pc + i.info.length);
    }
    return cycles;
}

}  // namespace

tr_flow tr_flow_of(const tr_unit& unit, const tr_insn& i) {
    tr_flow f{};
    auto way = [&](uint16_t to) {
        bool inside = tr_inside(unit, i.address, to);
        f.way[f.ways++] = {to, inside};
        if (!inside) f.exits |= TR_EXIT_QUARTER;
    };
    uint16_t next = uint16_t(i.address + i.info.length);
    switch (i.info.access) {
    case cyc_access::branch: {
        uint16_t from = uint16_t(i.address + 2);
        uint16_t target = uint16_t(from + int8_t(i.b1));
        f.crosses_page = (target ^ from) & 0xFF00;
        f.spin_cycles = spin_cycles(unit, i, target);
        way(target);
        way(from);
        break;
    }
    case cyc_access::jmp:
        if (i.info.mode == cyc_am::ind) f.exits = TR_EXIT_INDIRECT;
        else way(i.operand);
        break;
    case cyc_access::jsr:
        way(i.operand);
        break;
    case cyc_access::rts:
    case cyc_access::rti:
        f.exits = TR_EXIT_INDIRECT;
        break;
    case cyc_access::brk:
        f.exits = TR_EXIT_BRK;
        break;
    case cyc_access::jam:
        f.exits = TR_EXIT_JAM;
        break;
    default:
        f.store = store_kind(unit, i);
        if (f.store != tr_store::none) f.exits |= unit.view ? TR_EXIT_VIEW_STORE : TR_EXIT_ROM_STORE;
        if (f.store != tr_store::always) way(next);
        break;
    }
    return f;
}
