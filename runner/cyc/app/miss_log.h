// The miss log: the translator's feedback of ROM instruction starts that ran
// on the interpreter, as text lines "4k:PAGE:ADDR COUNT" (4 KB PRG page and
// CPU address in hexadecimal, count in decimal), merged across runs. The
// counts already in the file are added to this run's, saturating at
// 4294967295, and the file is replaced whole, so a write that fails leaves
// the previous file as it was. Two older line forms are read and rewritten
// in the current form: "BANK:ADDR COUNT" with 8 KB banks, and "ADDR COUNT",
// which takes the page mapped at that address when the run ended. CPU
// addresses outside ROM that started an instruction are listed as comments.
#pragma once
#include <cstdint>

// This run's counters: counts[page << 15 | (address & $7FFF)] for each 4 KB
// PRG page (pages x 32768 counters); RAM starts per CPU address (65536) and
// their opcode bitmap (256 bits per address), either may be absent.
struct cyc_miss_tables {
    uint32_t* counts;
    uint32_t pages;
    const uint32_t* ram_starts;
    const uint8_t* ram_opcodes;
    const char* writer;                    // named in the header comment
    unsigned (*page_at)(uint16_t address);  // page mapped at an address now
};

// The largest miss log read: far above the lines any cartridge can give.
constexpr uint64_t CYC_MISS_LOG_LIMIT = 256ull << 20;

// The live tables of a headless run with --miss-log (the frame loop counts
// into them), merged into the file at the end of the run.
bool cyc_miss_log_write(const char* path);
// Merges the file's counts into the tables, rewrites the file and prints
// the "miss-log:" line. False after a message on standard error, with the
// file left as it was, when an existing file cannot be read (by the read
// rule of io/read.h) or the new one cannot be written.
bool cyc_miss_log_merge(const char* path, const cyc_miss_tables& tables);
