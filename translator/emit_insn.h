// The C++ of one instruction start: its prologue (frame-done test, hook-site
// test, opcode fetch, pending-interrupt exit, then the reads of the operand
// bytes its cycles start with), its other bus cycles through the unit's
// cycle helpers with the interpreter's cycle modes, its register and
// flag effects, and its continuation: falling into the next case, a goto to
// another case of the same quarter, or one of the exits (native_unit.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"

struct tr_case_code {
    std::string text;             // the statements after the case label
    std::vector<uint16_t> jumps;  // cases it reaches by goto
    bool spins = false;           // it closes a spin loop, whose state the handler keeps
};

// `next_case` is the address of the case that follows in the handler, or
// -1 when this is the last.
tr_case_code tr_emit_case(const tr_unit& unit, uint16_t address, int32_t next_case, bool hook_site);

// "LDA ($12),Y" and the like, for comments and the report.
std::string tr_disassemble(const tr_insn& insn);
// native_exit_quarter and the like: the exit of one tr_exit_bits bit.
const char* tr_exit_name(unsigned bit);
