// The 6502 opcode table: mnemonic, addressing mode, access pattern and
// whether the opcode is unofficial. Defined once; the interpreter, the
// translator, the trace and any disassembly read it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Builds, at compile time, a 256-entry table that tells for each opcode byte its operation,
// addressing mode, access pattern, length and whether it is unofficial. A hand-written row gives
// only the operation, mode and byte; build() derives the other fields through access_of,
// unofficial and length_of, and stops compilation unless the rows cover every byte exactly once.
// The order of the operations matters: the name array follows it, and everything from SLO on
// counts as unofficial, so a new operation must go on the right side of SLO and into both lists.
enum class cyc_op : uint8_t {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI,
    CLV, CMP, CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY,
    LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA,
    STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
    // unofficial
    SLO, RLA, SRE, RRA, DCP, ISC, LAX, SAX, ANC, ALR, ARR, ANE, LXA, SBX, SHA, SHX,
    SHY, TAS, LAS, JAM,
    count
};

// Indexed by the numeric value of cyc_op, so the strings must stand in enum order. The assertion
// below compares only the lengths: two swapped names would still compile and show up as wrong
// text.
inline constexpr const char* cyc_op_names[] = {
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC",
    "BVS", "CLC", "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR",
    "INC", "INX", "INY", "JMP", "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA",
    "PHP", "PLA", "PLP", "ROL", "ROR", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA",
    "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA", "SLO", "RLA", "SRE", "RRA",
    "DCP", "ISC", "LAX", "SAX", "ANC", "ALR", "ARR", "ANE", "LXA", "SBX", "SHA", "SHX",
    "SHY", "TAS", "LAS", "JAM"};
static_assert(std::size(cyc_op_names) == size_t(cyc_op::count));

// Addressing modes. `ind` is JMP ($xxxx); `rel` the branches.
enum class cyc_am : uint8_t { imp, acc, imm, zp, zpx, zpy, abs, absx, absy, indx, indy, ind, rel };

// How an instruction uses its operand: this fixes its cycle pattern.
enum class cyc_access : uint8_t {
    implied,   // register-only work after the dummy operand read
    read,      // reads memory (or the immediate) and computes
    write,     // stores
    rmw,       // read, write back unchanged, write the result
    unstable,  // SHA/SHX/SHY/TAS: a store whose value and address depend on H + 1
    // The eight conditional branches share one pattern, PHA and PHP share push, and PLA and PLP
    // share pull; each of the others here belongs to a single mnemonic.
    branch, jmp, jsr, rts, rti, push, pull, brk, jam
};

// One decoded table entry. Apart from op and mode its fields are derived by build(), so a change
// to them belongs in the helper functions, not in the rows.
struct cyc_opcode {
    cyc_op op;
    cyc_am mode;
    cyc_access access;
    bool unofficial;
    uint8_t length;  // instruction bytes
};

namespace cyc_opcode_detail {

// One source line of the table. The byte is stored explicitly, because one operation and mode pair
// may own several bytes, as SBC imm does with 0xE9 and 0xEB.
struct row {
    cyc_op op;
    cyc_am mode;
    uint8_t code;
};

using enum cyc_op;
using enum cyc_am;

// Row order has no effect, since build() places each row by its code; the grouping is for reading.
// Adding, removing or retyping a row must leave all 256 bytes covered once, or the build fails.
// That check can't notice a wrong mode or two codes exchanged between rows.
inline constexpr row rows[] = {
    {ADC, imm, 0x69}, {ADC, zp, 0x65}, {ADC, zpx, 0x75}, {ADC, abs, 0x6D}, {ADC, absx, 0x7D}, {ADC, absy, 0x79}, {ADC, indx, 0x61}, {ADC, indy, 0x71},
    {AND, imm, 0x29}, {AND, zp, 0x25}, {AND, zpx, 0x35}, {AND, abs, 0x2D}, {AND, absx, 0x3D}, {AND, absy, 0x39}, {AND, indx, 0x21}, {AND, indy, 0x31},
    {ASL, acc, 0x0A}, {ASL, zp, 0x06}, {ASL, zpx, 0x16}, {ASL, abs, 0x0E}, {ASL, absx, 0x1E},
    {BCC, rel, 0x90}, {BCS, rel, 0xB0}, {BEQ, rel, 0xF0}, {BMI, rel, 0x30}, {BNE, rel, 0xD0}, {BPL, rel, 0x10}, {BVC, rel, 0x50}, {BVS, rel, 0x70},
    {BIT, zp, 0x24}, {BIT, abs, 0x2C},
    {BRK, imp, 0x00},
    {CLC, imp, 0x18}, {CLD, imp, 0xD8}, {CLI, imp, 0x58}, {CLV, imp, 0xB8},
    {CMP, imm, 0xC9}, {CMP, zp, 0xC5}, {CMP, zpx, 0xD5}, {CMP, abs, 0xCD}, {CMP, absx, 0xDD}, {CMP, absy, 0xD9}, {CMP, indx, 0xC1}, {CMP, indy, 0xD1},
    {CPX, imm, 0xE0}, {CPX, zp, 0xE4}, {CPX, abs, 0xEC},
    {CPY, imm, 0xC0}, {CPY, zp, 0xC4}, {CPY, abs, 0xCC},
    {DEC, zp, 0xC6}, {DEC, zpx, 0xD6}, {DEC, abs, 0xCE}, {DEC, absx, 0xDE},
    {INC, zp, 0xE6}, {INC, zpx, 0xF6}, {INC, abs, 0xEE}, {INC, absx, 0xFE},
    {DEX, imp, 0xCA}, {DEY, imp, 0x88}, {INX, imp, 0xE8}, {INY, imp, 0xC8},
    {EOR, imm, 0x49}, {EOR, zp, 0x45}, {EOR, zpx, 0x55}, {EOR, abs, 0x4D}, {EOR, absx, 0x5D}, {EOR, absy, 0x59}, {EOR, indx, 0x41}, {EOR, indy, 0x51},
    {JMP, abs, 0x4C}, {JMP, ind, 0x6C}, {JSR, abs, 0x20},
    {LDA, imm, 0xA9}, {LDA, zp, 0xA5}, {LDA, zpx, 0xB5}, {LDA, abs, 0xAD}, {LDA, absx, 0xBD}, {LDA, absy, 0xB9}, {LDA, indx, 0xA1}, {LDA, indy, 0xB1},
    {LDX, imm, 0xA2}, {LDX, zp, 0xA6}, {LDX, zpy, 0xB6}, {LDX, abs, 0xAE}, {LDX, absy, 0xBE},
    {LDY, imm, 0xA0}, {LDY, zp, 0xA4}, {LDY, zpx, 0xB4}, {LDY, abs, 0xAC}, {LDY, absx, 0xBC},
    {LSR, acc, 0x4A}, {LSR, zp, 0x46}, {LSR, zpx, 0x56}, {LSR, abs, 0x4E}, {LSR, absx, 0x5E},
    {ORA, imm, 0x09}, {ORA, zp, 0x05}, {ORA, zpx, 0x15}, {ORA, abs, 0x0D}, {ORA, absx, 0x1D}, {ORA, absy, 0x19}, {ORA, indx, 0x01}, {ORA, indy, 0x11},
    {PHA, imp, 0x48}, {PHP, imp, 0x08}, {PLA, imp, 0x68}, {PLP, imp, 0x28}, {RTI, imp, 0x40}, {RTS, imp, 0x60},
    {ROL, acc, 0x2A}, {ROL, zp, 0x26}, {ROL, zpx, 0x36}, {ROL, abs, 0x2E}, {ROL, absx, 0x3E},
    {ROR, acc, 0x6A}, {ROR, zp, 0x66}, {ROR, zpx, 0x76}, {ROR, abs, 0x6E}, {ROR, absx, 0x7E},
    {SBC, imm, 0xE9}, {SBC, imm, 0xEB}, {SBC, zp, 0xE5}, {SBC, zpx, 0xF5}, {SBC, abs, 0xED}, {SBC, absx, 0xFD}, {SBC, absy, 0xF9}, {SBC, indx, 0xE1}, {SBC, indy, 0xF1},
    {SEC, imp, 0x38}, {SED, imp, 0xF8}, {SEI, imp, 0x78},
    {STA, zp, 0x85}, {STA, zpx, 0x95}, {STA, abs, 0x8D}, {STA, absx, 0x9D}, {STA, absy, 0x99}, {STA, indx, 0x81}, {STA, indy, 0x91},
    {STX, zp, 0x86}, {STX, zpy, 0x96}, {STX, abs, 0x8E},
    {STY, zp, 0x84}, {STY, zpx, 0x94}, {STY, abs, 0x8C},
    {TAX, imp, 0xAA}, {TAY, imp, 0xA8}, {TSX, imp, 0xBA}, {TXA, imp, 0x8A}, {TXS, imp, 0x9A}, {TYA, imp, 0x98},
    {NOP, imp, 0xEA}, {NOP, imp, 0x1A}, {NOP, imp, 0x3A}, {NOP, imp, 0x5A}, {NOP, imp, 0x7A}, {NOP, imp, 0xDA}, {NOP, imp, 0xFA},
    {NOP, imm, 0x80}, {NOP, imm, 0x82}, {NOP, imm, 0x89}, {NOP, imm, 0xC2}, {NOP, imm, 0xE2},
    {NOP, zp, 0x04}, {NOP, zp, 0x44}, {NOP, zp, 0x64},
    {NOP, zpx, 0x14}, {NOP, zpx, 0x34}, {NOP, zpx, 0x54}, {NOP, zpx, 0x74}, {NOP, zpx, 0xD4}, {NOP, zpx, 0xF4},
    {NOP, abs, 0x0C},
    {NOP, absx, 0x1C}, {NOP, absx, 0x3C}, {NOP, absx, 0x5C}, {NOP, absx, 0x7C}, {NOP, absx, 0xDC}, {NOP, absx, 0xFC},
    {SLO, zp, 0x07}, {SLO, zpx, 0x17}, {SLO, abs, 0x0F}, {SLO, absx, 0x1F}, {SLO, absy, 0x1B}, {SLO, indx, 0x03}, {SLO, indy, 0x13},
    {RLA, zp, 0x27}, {RLA, zpx, 0x37}, {RLA, abs, 0x2F}, {RLA, absx, 0x3F}, {RLA, absy, 0x3B}, {RLA, indx, 0x23}, {RLA, indy, 0x33},
    {SRE, zp, 0x47}, {SRE, zpx, 0x57}, {SRE, abs, 0x4F}, {SRE, absx, 0x5F}, {SRE, absy, 0x5B}, {SRE, indx, 0x43}, {SRE, indy, 0x53},
    {RRA, zp, 0x67}, {RRA, zpx, 0x77}, {RRA, abs, 0x6F}, {RRA, absx, 0x7F}, {RRA, absy, 0x7B}, {RRA, indx, 0x63}, {RRA, indy, 0x73},
    {DCP, zp, 0xC7}, {DCP, zpx, 0xD7}, {DCP, abs, 0xCF}, {DCP, absx, 0xDF}, {DCP, absy, 0xDB}, {DCP, indx, 0xC3}, {DCP, indy, 0xD3},
    {ISC, zp, 0xE7}, {ISC, zpx, 0xF7}, {ISC, abs, 0xEF}, {ISC, absx, 0xFF}, {ISC, absy, 0xFB}, {ISC, indx, 0xE3}, {ISC, indy, 0xF3},
    {LAX, zp, 0xA7}, {LAX, zpy, 0xB7}, {LAX, abs, 0xAF}, {LAX, absy, 0xBF}, {LAX, indx, 0xA3}, {LAX, indy, 0xB3},
    {SAX, zp, 0x87}, {SAX, zpy, 0x97}, {SAX, abs, 0x8F}, {SAX, indx, 0x83},
    {ANC, imm, 0x0B}, {ANC, imm, 0x2B}, {ALR, imm, 0x4B}, {ARR, imm, 0x6B}, {ANE, imm, 0x8B}, {LXA, imm, 0xAB}, {SBX, imm, 0xCB},
    {SHA, absy, 0x9F}, {SHA, indy, 0x93}, {SHX, absy, 0x9E}, {SHY, absx, 0x9C}, {TAS, absy, 0x9B}, {LAS, absy, 0xBB},
    {JAM, imp, 0x02}, {JAM, imp, 0x12}, {JAM, imp, 0x22}, {JAM, imp, 0x32}, {JAM, imp, 0x42}, {JAM, imp, 0x52},
    {JAM, imp, 0x62}, {JAM, imp, 0x72}, {JAM, imp, 0x92}, {JAM, imp, 0xB2}, {JAM, imp, 0xD2}, {JAM, imp, 0xF2},
};

// Derives the cycle pattern from the operation, and looks at the mode only where one operation has
// two patterns. A new operation that stores, or reads and writes back, needs a case of its own,
// because the default would class it as a read.
constexpr cyc_access access_of(cyc_op op, cyc_am mode) {
    switch (op) {
    case BCC: case BCS: case BEQ: case BMI: case BNE: case BPL: case BVC: case BVS:
        return cyc_access::branch;
    case JMP: return cyc_access::jmp;
    case JSR: return cyc_access::jsr;
    case RTS: return cyc_access::rts;
    case RTI: return cyc_access::rti;
    case PHA: case PHP: return cyc_access::push;
    case PLA: case PLP: return cyc_access::pull;
    case BRK: return cyc_access::brk;
    case JAM: return cyc_access::jam;
    case STA: case STX: case STY: case SAX: return cyc_access::write;
    case SHA: case SHX: case SHY: case TAS: return cyc_access::unstable;
    case ASL: case LSR: case ROL: case ROR:
        // Shifts and rotates on the accumulator touch no operand in memory: ASL 0x0A is implied,
        // while ASL 0x06 on the zero page is rmw.
        return mode == acc ? cyc_access::implied : cyc_access::rmw;
    case INC: case DEC: case SLO: case RLA: case SRE: case RRA: case DCP: case ISC:
        return cyc_access::rmw;
    default:
        // Covers loads, arithmetic, compares, transfers, flag changes and NOP. TAX is implied and
        // LDA immediate a read; NOP 0xEA is implied, but NOP 0x1C, mode absx, is a read although
        // its value goes unused.
        return mode == imp ? cyc_access::implied : cyc_access::read;
    }
}

// Opcode byte plus operand: none for imp and acc, a 16-bit address for the absolute modes and ind,
// and one byte for the rest, including rel. The mode alone can't describe BRK, which build()
// corrects afterwards.
constexpr uint8_t length_of(cyc_am mode) {
    switch (mode) {
    case imp: case acc: return 1;
    case abs: case absx: case absy: case ind: return 3;
    default: return 2;
    }
}

// NOP and SBC have official and unofficial encodings under one name, so the byte decides for them:
// 0xEA is the official NOP and 0xEB the unofficial SBC. For other operations the position in the
// enum decides.
constexpr bool unofficial(cyc_op op, uint8_t code) {
    if (op == NOP) return code != 0xEA;
    if (op == SBC) return code == 0xEB;
    return op >= SLO;
}

// Runs during constant evaluation, where reaching a throw is a compile error; the two throws are
// therefore build-time checks and never run in the program.
constexpr std::array<cyc_opcode, 256> build() {
    std::array<cyc_opcode, 256> table{};
    std::array<bool, 256> seen{};
    // Tracks coverage separately, because a value-initialized entry looks like a real one: its op
    // is 0, which is ADC.
    for (const row& r : rows) {
        if (seen[r.code]) throw "opcode listed twice";
        seen[r.code] = true;
        table[r.code] = {r.op, r.mode, access_of(r.op, r.mode), unofficial(r.op, r.code),
                         length_of(r.mode)};
    }
    for (bool s : seen)
        if (!s) throw "opcode missing";
    // BRK skips a padding byte after the opcode.
    table[0x00].length = 2;
    return table;
}

}  // namespace cyc_opcode_detail

// Index it with the opcode byte; no lookup can miss. For example, entry 0xBD is LDA, absx, read,
// official, 3 bytes long.
inline constexpr std::array<cyc_opcode, 256> cyc_opcode_table = cyc_opcode_detail::build();

// The operation must be below cyc_op::count, as the index isn't checked.
inline const char* cyc_op_name(cyc_op op) { return cyc_op_names[size_t(op)]; }
