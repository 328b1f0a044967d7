// The capture log of RAM code that ran on the interpreter. Only the count
// and the "ram.interp" event that every run records exist so far; the log
// itself (instruction variants, code snapshots, volatile stores) does not,
// so nothing is collected.
#pragma once
#include <cstdint>

void cyc_capture_insn(uint16_t pc);
