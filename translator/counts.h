// The translation's counts, one line each: `scope: key = value`, where the
// scope is a unit (native_p15) or one of its quarter handlers
// (native_p15_b000). They end the statistics report, and a program's
// expected statistics are lines of the same form (scripts check them).
//
// Keys, for a handler and summed (targets: joined) for its unit:
//   starts; first start, last start (handlers)
//   stretch $A-$B = n: starts whose bytes follow one another without a gap,
//     from the first start to the last byte (handlers); stretch bounds, the
//     list of them; stretches
//   run $A-$B = n: starts each at the one before plus its length, in
//     address order across the quarters, from the first start to the last
//     start (units), and runs
//   bytes covered (units), overlapping starts (inside an earlier start's
//     bytes), opcodes (distinct), unofficial starts
//   form MODE ACCESS, mode MODE, op MNEMONIC: starts by instruction form
//   indexed reads that can cross a page, branches that cross a page
//   exit frame done | interrupt | hook | quarter | indirect | rom store |
//     brk | jam: starts that take that exit on some path; go on: starts
//     that continue inside the handler on some path
//   leave KIND [to quarter $Q | to window $W[, targets]]: starts whose
//     transfer of that kind (JSR, JMP, branch, fall-through) leaves the
//     handler, by destination, and the distinct targets
//   row, quarter table (units)
// Lengths by addressing mode: BRK counts its opcode only.
#pragma once
#include <string>

#include "plan.h"

const char* tr_mode_name(cyc_am mode);
const char* tr_access_name(cyc_access access);

// The "## Counts" section of the report.
std::string tr_counts_text(const tr_plan& plan);
