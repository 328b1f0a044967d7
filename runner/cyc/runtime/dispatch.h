// Native-code dispatch through the generated page table: a PC runs natively
// when it lies in PRG ROM on a board whose banking allows native code, its
// 4 KB page is at most 31, and that page's row for the PC's window marks an
// instruction start there. Quarter handlers are chained here without going
// back to the frame loop as long as each exit lands on compiled code.
#pragma once
#include <cstdint>

bool cyc_native_covers(uint16_t pc);
void cyc_native_run();
