// The unit's private copies of the CPU's per-cycle and arithmetic routines:
// the interpreter's own (cpu_cycle.h), copied word for word, and the opcode
// fetch and known read, which exist only in units, where the instruction
// bytes are constants. A unit carries only the members its handlers call.
#pragma once
#include <string>

// The copies that `handlers` (the unit's generated handler text) calls,
// with the ones those need, in dependency order. Empty when the
// interpreter's header lacks one of them.
std::string tr_helper_copies(const std::string& handlers);
