// The C++ of one instruction start: its prologue (frame-done test, hook-site
// test, opcode fetch, pending-interrupt exit), its bus cycles through the
// unit's helper copies with the interpreter's cycle modes, its register and
// flag effects, and its continuation: falling into the next case, a goto to
// another case of the same quarter, or a jump to one of the handler's exit
// blocks, labelled native_exit_frame_done, native_exit_quarter and so on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"

struct tr_case_code {
    std::string text;             // the statements after the case label
    std::vector<uint16_t> jumps;  // cases it reaches by goto
    unsigned exits = 0;           // tr_exit_bits of the exit blocks it jumps to
};

// `next_case` is the address of the case that follows in the handler, or
// -1 when this is the last.
tr_case_code tr_emit_case(const tr_unit& unit, uint16_t address, int32_t next_case, bool hook_site);

// "LDA ($12),Y" and the like, for comments and the report.
std::string tr_disassemble(const tr_insn& insn);
// native_exit_quarter and the like: the exit block of one tr_exit_bits bit.
const char* tr_exit_label(unsigned bit);
