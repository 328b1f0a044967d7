#include "emit_insn.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cyc/cpu/poll_loop.h"
#include "text.h"

namespace {

using enum cyc_op;
using enum cyc_am;

// Register and flag effects, written as C++ with `@` for the operand (a
// local or, for an immediate, the constant). Lines are separated by '\n'.
struct op_text {
    cyc_op op;
    const char* code;
};

// What a reading instruction does with its operand byte.
constexpr op_text read_ops[] = {
    {ADC, "cyc_cpu_adc(@);"},
    {SBC, "cyc_cpu_sbc(@);"},
    {AND, "cyc_cpu.a = uint8_t(cyc_cpu.a & @);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {ORA, "cyc_cpu.a = uint8_t(cyc_cpu.a | @);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {EOR, "cyc_cpu.a = uint8_t(cyc_cpu.a ^ @);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {LDA, "cyc_cpu.a = @;\ncyc_cpu_set_zn(@);"},
    {LDX, "cyc_cpu.x = @;\ncyc_cpu_set_zn(@);"},
    {LDY, "cyc_cpu.y = @;\ncyc_cpu_set_zn(@);"},
    {CMP, "cyc_cpu.c = cyc_cpu.a - @ >= 0;\ncyc_cpu_set_zn(uint8_t(cyc_cpu.a - @));"},
    {CPX, "cyc_cpu.c = cyc_cpu.x - @ >= 0;\ncyc_cpu_set_zn(uint8_t(cyc_cpu.x - @));"},
    {CPY, "cyc_cpu.c = cyc_cpu.y - @ >= 0;\ncyc_cpu_set_zn(uint8_t(cyc_cpu.y - @));"},
    {BIT, "cyc_cpu.z = (cyc_cpu.a & @) == 0;\ncyc_cpu.v = (@ >> 6) & 1;\ncyc_cpu.n = @ >> 7;"},
    {LAX, "cyc_cpu.a = cyc_cpu.x = @;\ncyc_cpu_set_zn(@);"},
    {LXA, "cyc_cpu.a = cyc_cpu.x = @;\ncyc_cpu_set_zn(@);"},
    {LAS, "cyc_cpu.a = cyc_cpu.x = cyc_cpu.s = uint8_t(@ & cyc_cpu.s);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {ANC, "cyc_cpu.a = uint8_t(cyc_cpu.a & @);\ncyc_cpu_set_zn(cyc_cpu.a);\ncyc_cpu.c = cyc_cpu.n;"},
    {ALR, "cyc_cpu.c = cyc_cpu.a & @ & 1;\ncyc_cpu.a = uint8_t((cyc_cpu.a & @) >> 1);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {ARR, "cyc_cpu.a = uint8_t(cyc_cpu.c << 7 | (cyc_cpu.a & @) >> 1);\ncyc_cpu_set_zn(cyc_cpu.a);\n"
          "cyc_cpu.c = (cyc_cpu.a >> 6) & 1;\ncyc_cpu.v = ((cyc_cpu.a >> 6) ^ (cyc_cpu.a >> 5)) & 1;"},
    {ANE, "cyc_cpu.a = uint8_t(cyc_cpu.x & @);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {SBX, "uint8_t t = cyc_cpu.a & cyc_cpu.x;\ncyc_cpu.c = t - @ >= 0;\ncyc_cpu.x = uint8_t(t - @);\n"
          "cyc_cpu_set_zn(cyc_cpu.x);"},
    {NOP, ""},
};

// The new byte `m` of a read-modify-write from the byte `old` it read, with
// the register effects (also the accumulator shifts).
constexpr op_text modify_ops[] = {
    {ASL, "cyc_cpu.c = old >> 7;\nuint8_t m = uint8_t(old << 1);\ncyc_cpu_set_zn(m);"},
    {LSR, "cyc_cpu.c = old & 1;\nuint8_t m = uint8_t(old >> 1);\ncyc_cpu_set_zn(m);"},
    {ROL, "uint8_t m = uint8_t(old << 1 | cyc_cpu.c);\ncyc_cpu.c = old >> 7;\ncyc_cpu_set_zn(m);"},
    {ROR, "uint8_t m = uint8_t(cyc_cpu.c << 7 | old >> 1);\ncyc_cpu.c = old & 1;\ncyc_cpu_set_zn(m);"},
    {INC, "uint8_t m = uint8_t(old + 1);\ncyc_cpu_set_zn(m);"},
    {DEC, "uint8_t m = uint8_t(old - 1);\ncyc_cpu_set_zn(m);"},
    {SLO, "cyc_cpu.c = old >> 7;\nuint8_t m = uint8_t(old << 1);\ncyc_cpu.a = uint8_t(cyc_cpu.a | m);\n"
          "cyc_cpu_set_zn(cyc_cpu.a);"},
    {RLA, "uint8_t m = uint8_t(old << 1 | cyc_cpu.c);\ncyc_cpu.c = old >> 7;\n"
          "cyc_cpu.a = uint8_t(cyc_cpu.a & m);\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {SRE, "cyc_cpu.c = old & 1;\nuint8_t m = uint8_t(old >> 1);\ncyc_cpu.a = uint8_t(cyc_cpu.a ^ m);\n"
          "cyc_cpu_set_zn(cyc_cpu.a);"},
    {RRA, "uint8_t m = uint8_t(cyc_cpu.c << 7 | old >> 1);\ncyc_cpu.c = old & 1;\ncyc_cpu_adc(m);"},
    {DCP, "uint8_t m = uint8_t(old - 1);\ncyc_cpu.c = cyc_cpu.a >= m;\ncyc_cpu_set_zn(uint8_t(cyc_cpu.a - m));"},
    {ISC, "uint8_t m = uint8_t(old + 1);\ncyc_cpu_sbc(m);"},
};

// Register-only instructions after their dummy read.
constexpr op_text implied_ops[] = {
    {CLC, "cyc_cpu.c = 0;"}, {CLD, "cyc_cpu.d = 0;"}, {CLI, "cyc_cpu.i = 0;"},
    {CLV, "cyc_cpu.v = 0;"}, {SEC, "cyc_cpu.c = 1;"}, {SED, "cyc_cpu.d = 1;"},
    {SEI, "cyc_cpu.i = 1;"},
    {DEX, "cyc_cpu.x = uint8_t(cyc_cpu.x - 1);\ncyc_cpu_set_zn(cyc_cpu.x);"},
    {DEY, "cyc_cpu.y = uint8_t(cyc_cpu.y - 1);\ncyc_cpu_set_zn(cyc_cpu.y);"},
    {INX, "cyc_cpu.x = uint8_t(cyc_cpu.x + 1);\ncyc_cpu_set_zn(cyc_cpu.x);"},
    {INY, "cyc_cpu.y = uint8_t(cyc_cpu.y + 1);\ncyc_cpu_set_zn(cyc_cpu.y);"},
    {TAX, "cyc_cpu.x = cyc_cpu.a;\ncyc_cpu_set_zn(cyc_cpu.x);"},
    {TAY, "cyc_cpu.y = cyc_cpu.a;\ncyc_cpu_set_zn(cyc_cpu.y);"},
    {TSX, "cyc_cpu.x = cyc_cpu.s;\ncyc_cpu_set_zn(cyc_cpu.x);"},
    {TXA, "cyc_cpu.a = cyc_cpu.x;\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {TYA, "cyc_cpu.a = cyc_cpu.y;\ncyc_cpu_set_zn(cyc_cpu.a);"},
    {TXS, "cyc_cpu.s = cyc_cpu.x;"},
    {NOP, ""},
};

constexpr op_text branch_ops[] = {
    {BCC, "!cyc_cpu.c"}, {BCS, "cyc_cpu.c"}, {BNE, "!cyc_cpu.z"}, {BEQ, "cyc_cpu.z"},
    {BPL, "!cyc_cpu.n"}, {BMI, "cyc_cpu.n"}, {BVC, "!cyc_cpu.v"}, {BVS, "cyc_cpu.v"},
};

constexpr op_text store_ops[] = {
    {STA, "cyc_cpu.a"}, {STX, "cyc_cpu.x"}, {STY, "cyc_cpu.y"},
    {SAX, "uint8_t(cyc_cpu.a & cyc_cpu.x)"},
};

template <size_t N>
const char* lookup(const op_text (&table)[N], cyc_op op) {
    for (const op_text& row : table)
        if (row.op == op) return row.code;
    return nullptr;
}

// `cyc_cpu_set_zn(0x80)` with a constant argument becomes the two constant flags.
std::string fold_constant_flags(std::string line) {
    if (line.rfind("cyc_cpu_set_zn(0x", 0) != 0 || line.size() != 21) return line;
    unsigned v = unsigned(std::stoul(line.substr(17, 2), nullptr, 16));
    return tr_format("cyc_cpu.z = %d;\ncyc_cpu.n = %u;", v == 0, v >> 7);
}

std::string word(unsigned v) { return tr_format("0x%04X", v & 0xFFFF); }
std::string byte(unsigned v) { return tr_format("0x%02X", v & 0xFF); }

constexpr const char* stack_top = "uint16_t(0x100 | cyc_cpu.s)";

// The calls of a read and a write cycle in the given mode.
std::string read_of(const std::string& address, const char* mode) {
    return std::string("native_read<") + mode + ">(" + address + ")";
}
std::string write_of(const std::string& address, const std::string& value, const char* mode) {
    return std::string("native_write<") + mode + ">(" + address + ", " + value + ")";
}

std::string stack_at(int k) { return tr_format("uint16_t(0x100 | uint8_t(cyc_cpu.s + %d))", k); }

// Whether a store to `ea` may have switched PRG banks: bit 15 alone where
// the board has no PRG registers below $8000.
std::string bank_switch_test(const cyc_address_range& low) {
    if (low.empty()) return "ea & 0x8000";
    if (low.last == 0x7FFF) return "ea >= " + word(low.first);  // the registers run on into ROM space
    if (low.first == low.last) return "ea == " + word(low.first) + " || (ea & 0x8000)";
    return "(ea >= " + word(low.first) + " && ea <= " + word(low.last) + ") || (ea & 0x8000)";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class case_writer {
public:
    case_writer(const tr_unit& unit, uint16_t address, int32_t next_case)
        : unit_(unit), i_(tr_decode(unit, address)), flow_(tr_flow_of(unit, i_)),
          next_case_(next_case) {}

    tr_case_code run(bool hook_site) {
        hook_site_ = hook_site;
        if (i_.info.access == cyc_access::brk || i_.info.access == cyc_access::jam) {
            prologue(hook_site);
            leave(i_.info.access == cyc_access::brk ? TR_EXIT_BRK : TR_EXIT_JAM, word(i_.address));
            return code_;
        }
        if (counts_branch(hook_site)) {
            counted_branch();
            finish();
            return code_;
        }
        put("{");
        indent_++;
        leading_ = true;
        body();
        indent_--;
        put("}");
        finish();
        // The prologue goes in front, with the operand reads the body left to it.
        tr_case_code rest = std::move(code_);
        code_ = {};
        prologue(hook_site);
        code_.text += rest.text;
        code_.jumps = std::move(rest.jumps);
        return code_;
    }

private:
    const tr_unit& unit_;
    tr_insn i_;
    tr_flow flow_;
    int32_t next_case_;
    tr_case_code code_;
    int indent_ = 2;
    // The operand bytes the instruction's cycles start with: the prologue
    // reads them after the opcode (all in mode none but the last).
    std::vector<uint8_t> operands_;
    std::string operands_mode_ = "NONE";
    bool leading_ = false;  // the body has no statement yet
    bool hook_site_ = false;
    // The RAM address that the operand reads are followed by a read of
    // (zero page, absolute below $2000): the prologue counts that read too.
    std::string ram_read_;

    void put(const std::string& text) {
        leading_ = false;
        for (const std::string& line : lines_of(text)) tr_line(code_.text, indent_, "%s", line.c_str());
    }

    // The effect template with the operand in place of `@`.
    void effect(const char* code, const std::string& operand) {
        std::string s = code;
        for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, operand);
        for (const std::string& line : lines_of(s)) put(fold_constant_flags(line));
    }

    // "native_exit_...(PC); return;", for a line of its own or a block.
    static std::string exit_to(unsigned exit, const std::string& pc) {
        return std::string(tr_exit_name(exit)) + "(" + pc + "); return;";
    }
    void leave(unsigned exit, const std::string& pc) { put(exit_to(exit, pc)); }
    void leave_if(const std::string& condition, unsigned exit, const std::string& pc) {
        put("if (" + condition + ") { " + exit_to(exit, pc) + " }");
    }

    // Control passes to a known address: the next case, a case of this
    // quarter, or out of the handler.
    void go(uint16_t to, bool at_end) {
        if (!tr_inside(unit_, i_.address, to)) {
            leave(TR_EXIT_QUARTER, word(to));
        } else if (at_end && int32_t(to) == next_case_) {
            put("[[fallthrough]];");
        } else {
            put(tr_format("goto insn_%04x;", to));
            code_.jumps.push_back(to);
        }
    }

    // A view fetches its opcode from memory, which holds it while the view is valid.
    void prologue(bool hook_site) {
        if (unit_.view) {
            put(tr_format("if (native_view_enter(%s)) return;", word(i_.address).c_str()));
            return;
        }
        bool idle = !hook_site && i_.info.access == cyc_access::jmp && i_.info.mode == abs &&
                    i_.operand == i_.address;
        std::string enter = hook_site ? "native_enter_site" : idle ? "native_enter_idle" : "native_enter";
        if (!ram_read_.empty()) enter = "native_enter_ram<FINAL>";
        else if (!operands_.empty() && !idle) enter += "<" + operands_mode_ + ">";
        std::string args = word(i_.address) + ", " + byte(i_.opcode);
        if (!ram_read_.empty()) args = ram_read_ + ", " + args;
        for (uint8_t b : operands_) args += ", " + byte(b);
        put("if (" + enter + "(" + args + ")) return;");
    }

    uint16_t at(int k) const { return uint16_t(i_.address + k); }
    // One of the instruction's own bytes: a unit knows it from ROM; a view
    // reads it like the interpreter (memory holds it while the view is
    // valid, and the code uses the byte it was compiled from).
    void known(int k, uint8_t value, const char* mode) {
        if (unit_.view) {
            read(word(at(k)), mode);
        } else if (leading_ && k == int(operands_.size()) + 1 && operands_mode_ == "NONE") {
            operands_.push_back(value);
            operands_mode_ = mode;
        } else {
            put(std::string("native_read_known<") + mode + ">(" + word(at(k)) + ", " + byte(value) + ");");
        }
    }
    // The dummy read of the byte after a one-byte instruction: a unit knows
    // it too where it lies in the unit's page.
    void read_next(const char* mode) {
        unsigned offset = uint16_t(at(1) - unit_.base);
        if (!unit_.view && offset < 4096) known(1, unit_.rom[offset], mode);
        else read(word(at(1)), mode);
    }
    void read(const std::string& address, const char* mode) {
        put(read_of(address, mode) + ";");
    }

    void body() {
        switch (i_.info.access) {
        case cyc_access::read: read_insn(); break;
        case cyc_access::write:
            put(write_of(address_cycles(), lookup(store_ops, i_.info.op), "FINAL") + ";");
            rom_store_test();
            break;
        case cyc_access::rmw: rmw_insn(); break;
        case cyc_access::implied: implied_insn(); break;
        case cyc_access::branch: branch_insn(); break;
        case cyc_access::jmp: jmp_insn(); break;
        case cyc_access::jsr: jsr_insn(); break;
        case cyc_access::rts: rts_insn(); break;
        case cyc_access::rti: rti_insn(); break;
        case cyc_access::push: push_insn(); break;
        case cyc_access::pull: pull_insn(); break;
        default: break;  // brk and jam end in the prologue; unstable stores are never compiled
        }
    }

    // The continuation after the instruction's block.
    void finish() {
        if (flow_.store == tr_store::always) {
            leave(TR_EXIT_ROM_STORE, word(at(i_.info.length)));
        } else if (i_.info.access == cyc_access::branch) {
            go(flow_.way[1].to, true);
        } else if (flow_.ways == 1) {
            go(flow_.way[0].to, true);
        }
    }

    // The addressing cycles of a memory operand; returns its effective address.
    std::string address_cycles() {
        bool always_fix = i_.info.access != cyc_access::read;
        const char* index = i_.info.mode == absx || i_.info.mode == zpx || i_.info.mode == indx
                                ? "cyc_cpu.x"
                                : "cyc_cpu.y";
        known(1, i_.b1, "NONE");
        switch (i_.info.mode) {
        case zp:
            return word(i_.b1);
        case zpx:
        case zpy:
            read(word(i_.b1), "NONE");
            put(tr_format("uint16_t ea = uint8_t(%s + %s);", byte(i_.b1).c_str(), index));
            return "ea";
        case abs:
            known(2, i_.b2, "NONE");
            return word(i_.operand);
        case absx:
        case absy: {
            known(2, i_.b2, "NONE");
            put(tr_format("uint16_t ea = uint16_t(%s + %s);", word(i_.operand).c_str(), index));
            std::string unfixed = tr_format("uint16_t(0x%02X00 | (ea & 0xFF))", i_.b2);
            if (always_fix) read(unfixed, "NONE");
            else if (i_.b1 != 0)  // with a low byte of $00 no index can cross
                put(tr_format("if (%s > 0x%02X) %s;", index, 0xFF - i_.b1, read_of(unfixed, "NONE").c_str()));
            return "ea";
        }
        case indx:
            read(word(i_.b1), "NONE");
            put(tr_format("uint8_t p = uint8_t(%s + cyc_cpu.x);", byte(i_.b1).c_str()));
            put("uint8_t lo = " + read_of("p", "NONE") + ";");
            put("uint16_t ea = uint16_t(" + read_of("uint8_t(p + 1)", "NONE") + " << 8 | lo);");
            return "ea";
        default: {  // (zp),Y
            put("uint8_t lo = " + read_of(word(i_.b1), "NONE") + ";");
            put("uint8_t hi = " + read_of(word(uint8_t(i_.b1 + 1)), "NONE") + ";");
            put("uint16_t ea = uint16_t((hi << 8 | lo) + cyc_cpu.y);");
            std::string unfixed = "uint16_t(hi << 8 | (ea & 0xFF))";
            if (always_fix) read(unfixed, "NONE");
            else put("if (lo + cyc_cpu.y > 0xFF) " + read_of(unfixed, "NONE") + ";");
            return "ea";
        }
        }
    }

    void read_insn() {
        const char* code = lookup(read_ops, i_.info.op);
        if (i_.info.mode == imm) {
            known(1, i_.b1, "FINAL");
            effect(code, byte(i_.b1));
        } else if (counts_ram_read()) {
            ram_read_ = address_cycles();
            if (i_.info.op == NOP) return;
            put("uint8_t m = cyc_hw.ram[" + ram_read_ + " & 0x7FF];");
            effect(code, "m");
        } else if (i_.info.op == NOP) {
            read(address_cycles(), "FINAL");
        } else if (polls_status()) {
            std::string address = address_cycles();
            put("uint8_t m = native_poll_read<FINAL>(" + address + ", " + word(i_.address) + ");");
            effect(code, "m");
        } else {
            put("uint8_t m = " + read_of(address_cycles(), "FINAL") + ";");
            effect(code, "m");
        }
    }

    // The status read of a $2002 poll loop (poll_loop.h), which the runtime
    // may make some turns later.
    bool polls_status() const {
        unsigned offset = uint16_t(i_.address - unit_.base);
        if (unit_.view || i_.info.mode != abs || offset + CYC_POLL_LOOP_BYTES > 4096) return false;
        uint8_t code[CYC_POLL_LOOP_BYTES];
        std::copy_n(unit_.rom + offset, CYC_POLL_LOOP_BYTES, code);
        return cyc_poll_loop_at(i_.address, code).turn != 0;
    }

    // A read of RAM at an address the instruction holds: the prologue counts
    // it with the operand reads, and the byte read is RAM's (nothing but the
    // CPU writes RAM).
    bool counts_ram_read() const {
        return !unit_.view && !hook_site_ && (i_.info.mode == zp || (i_.info.mode == abs && i_.operand < 0x2000));
    }

    void rmw_insn() {
        std::string ea = address_cycles();
        put("uint8_t old = " + read_of(ea, "NONE") + ";");
        put(write_of(ea, "old", "NONE") + ";");
        effect(lookup(modify_ops, i_.info.op), "");
        put(write_of(ea, "m", "FINAL") + ";");
        rom_store_test();
    }

    // A store whose address is known only now leaves when it reached ROM
    // space or one of the board's PRG registers below it; a view's leaves
    // when it changed a byte of a valid view.
    void rom_store_test() {
        if (flow_.store != tr_store::runtime) return;
        if (unit_.view) leave_if("native_view_store_hit()", TR_EXIT_VIEW_STORE, word(at(i_.info.length)));
        else leave_if(bank_switch_test(unit_.low_prg_registers), TR_EXIT_ROM_STORE, word(at(i_.info.length)));
    }

    void implied_insn() {
        read_next("FINAL");
        if (const char* code = lookup(implied_ops, i_.info.op)) {
            effect(code, "");
            return;
        }
        put("uint8_t old = cyc_cpu.a;");  // accumulator shifts
        effect(lookup(modify_ops, i_.info.op), "");
        put("cyc_cpu.a = m;");
    }

    // A branch that stays in its page, in a unit that knows the byte after
    // it: each way has its own prologue, which counts all its cycles (the
    // taken way's read of that byte too).
    bool counts_branch(bool hook_site) const {
        return i_.info.access == cyc_access::branch && !unit_.view && !hook_site && !flow_.crosses_page &&
               uint16_t(at(2) - unit_.base) < 4096;
    }
    void counted_branch() {
        std::string bytes = word(i_.address) + ", " + byte(i_.opcode) + ", " + byte(i_.b1);
        put(tr_format("if (%s) {", lookup(branch_ops, i_.info.op)));
        indent_++;
        std::string after = byte(unit_.rom[uint16_t(at(2) - unit_.base)]);
        put("if (native_enter_taken(" + bytes + ", " + after + ")) return;");
        if (flow_.spin_cycles) {
            put(tr_format("native_spin_turn<%u>(spin, %s, %s);", flow_.spin_cycles, word(at(2)).c_str(),
                          after.c_str()));
            code_.spins = true;
        }
        go(flow_.way[0].to, false);
        indent_--;
        put("}");
        if (flow_.spin_cycles) put("native_spin_forget(spin);");
        put("if (native_enter<FINAL>(" + bytes + ")) return;");
    }

    void branch_insn() {
        uint16_t from = at(2);
        put(tr_format("if (%s) {", lookup(branch_ops, i_.info.op)));
        indent_++;
        known(1, i_.b1, "POLL");
        if (flow_.crosses_page) {
            read(word(from), "NONE");
            read(word((from & 0xFF00) | (flow_.way[0].to & 0xFF)), "FINAL_KEEP_IRQ");
        } else {
            read(word(from), "LAST");
        }
        go(flow_.way[0].to, false);
        indent_--;
        put("}");
        known(1, i_.b1, "FINAL");
    }

    void jmp_insn() {
        if (i_.info.mode == abs) {
            known(1, i_.b1, "NONE");
            known(2, i_.b2, "FINAL");
            return;
        }
        known(1, i_.b1, "NONE");
        known(2, i_.b2, "NONE");
        uint16_t pointer = i_.operand;
        uint16_t high = uint16_t((pointer & 0xFF00) | uint8_t(pointer + 1));  // no carry into the page
        put("uint8_t lo = " + read_of(word(pointer), "NONE") + ";");
        put("uint8_t hi = " + read_of(word(high), "FINAL") + ";");
        leave(TR_EXIT_INDIRECT, "uint16_t(hi << 8 | lo)");
    }

    void jsr_insn() {
        uint16_t ret = at(2);
        known(1, i_.b1, "NONE");
        read(stack_top, "NONE");
        put(write_of(stack_top, byte(ret >> 8), "NONE") + ";");
        put(write_of(stack_at(-1), byte(ret), "NONE") + ";");
        known(2, i_.b2, "FINAL");
        put("cyc_cpu.s = uint8_t(cyc_cpu.s - 2);");
    }

    void rts_insn() {
        read_next("NONE");
        read(stack_top, "NONE");
        put("uint8_t lo = " + read_of(stack_at(1), "NONE") + ";");
        put("uint8_t hi = " + read_of(stack_at(2), "NONE") + ";");
        put("uint16_t ret = uint16_t(hi << 8 | lo);");
        read("ret", "FINAL");
        put("cyc_cpu.s = uint8_t(cyc_cpu.s + 2);");
        leave(TR_EXIT_INDIRECT, "uint16_t(ret + 1)");
    }

    void rti_insn() {
        read_next("NONE");
        read(stack_top, "NONE");
        put("cyc_cpu_unpack_p(" + read_of(stack_at(1), "NONE") + ");");
        put("uint8_t lo = " + read_of(stack_at(2), "NONE") + ";");
        put("uint8_t hi = " + read_of(stack_at(3), "FINAL") + ";");
        put("cyc_cpu.s = uint8_t(cyc_cpu.s + 3);");
        leave(TR_EXIT_INDIRECT, "uint16_t(hi << 8 | lo)");
    }

    void push_insn() {
        read_next("NONE");
        const char* value = i_.info.op == PHA ? "cyc_cpu.a" : "cyc_cpu_pack_p(1)";
        put(write_of(stack_top, value, "FINAL") + ";");
        put("cyc_cpu.s = uint8_t(cyc_cpu.s - 1);");
    }

    void pull_insn() {
        read_next("NONE");
        read(stack_top, "NONE");
        put("cyc_cpu.s = uint8_t(cyc_cpu.s + 1);");
        put("uint8_t v = " + read_of(stack_top, "FINAL") + ";");
        if (i_.info.op == PLA) effect(lookup(read_ops, LDA), "v");
        else put("cyc_cpu_unpack_p(v);");
    }
};

}  // namespace

tr_case_code tr_emit_case(const tr_unit& unit, uint16_t address, int32_t next_case, bool hook_site) {
    return case_writer(unit, address, next_case).run(hook_site);
}

const char* tr_exit_name(unsigned bit) {
    static const char* const names[] = {"native_exit_frame_done", "native_exit_hook",
                                        "native_exit_interrupt",  "native_exit_quarter",
                                        "native_exit_indirect",   "native_exit_rom_store",
                                        "native_exit_brk",        "native_exit_jam",
                                        "native_exit_view_store"};
    for (unsigned k = 0; k < 9; k++)
        if (bit == 1u << k) return names[k];
    return "?";
}

std::string tr_disassemble(const tr_insn& i) {
    std::string name = cyc_op_name(i.info.op);
    switch (i.info.mode) {
    case imm: return name + tr_format(" #$%02X", i.b1);
    case zp: return name + tr_format(" $%02X", i.b1);
    case zpx: return name + tr_format(" $%02X,X", i.b1);
    case zpy: return name + tr_format(" $%02X,Y", i.b1);
    case cyc_am::abs: return name + tr_format(" $%04X", i.operand);
    case absx: return name + tr_format(" $%04X,X", i.operand);
    case absy: return name + tr_format(" $%04X,Y", i.operand);
    case indx: return name + tr_format(" ($%02X,X)", i.b1);
    case indy: return name + tr_format(" ($%02X),Y", i.b1);
    case ind: return name + tr_format(" ($%04X)", i.operand);
    case rel: return name + tr_format(" $%04X", uint16_t(i.address + 2 + int8_t(i.b1)));
    case acc: return name + " A";
    default: return name;
    }
}
