/*
 * Merges the interpreter's ROM start counts into a text log that grows over runs.
 * cyc_miss_log_write wraps the live counters in a cyc_miss_tables and calls cyc_miss_log_merge,
 * which adds the old file's counts into those same counters, builds the whole new text in memory
 * and replaces the file in one atomic write. Because the merge changes the counters, a second call
 * in the same run would add the file's counts again, so it belongs once at the end.
 */
#include "miss_log.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "../cart/cart.h"
#include "../io/atomic.h"
#include "../io/read.h"
#include "../runtime/frame.h"
#include "../runtime/program_info.h"

namespace {

constexpr uint32_t PAGE_COUNTERS = 32768;
constexpr uint32_t RAM_ADDRESSES = 65536;
constexpr uint32_t OPCODE_BYTES = 32;  // 256 bits per address
constexpr size_t MISS_LOG_PIECE = 127;  // characters read as one line at most

// One call adds at most 255 characters: vsnprintf returns the full length even when it cut the
// text, so the length is capped here. Longer text must be split over several calls.
void append(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

// The page and address of one line in any of the three forms; false for a
// line of none of them.
bool parse_line(const char* line, const cyc_miss_tables& t, unsigned* page, unsigned* address,
                unsigned* count) {
    unsigned bank = 0;
    *count = 0;
    // The forms are tried from the strictest down, and count stays 0 when the line has none. A
    // line such as "4k:zz" ends up in the last form as address 4, which merge_file drops as below
    // ROM.
    if (std::sscanf(line, "4k:%x:%x %u", page, address, count) >= 2) return true;
    if (std::sscanf(line, "%x:%x %u", &bank, address, count) >= 2) {
        // Bank 3 at $B123 has bit 12 set, so it becomes page 7. With a single page the mask folds
        // both halves of bank 0 to page 0.
        if (bank >= (t.pages + 1) / 2) return false;
        *page = (bank * 2 + ((*address >> 12) & 1)) & (t.pages - 1);
        return true;
    }
    if (std::sscanf(line, "%x %u", address, count) >= 1) {
        *page = *address >= 0x8000 && *address <= 0xFFFF ? t.page_at(uint16_t(*address)) : 0;
        return true;
    }
    return false;
}

// Adds the counts of an earlier file; a missing file adds nothing, and
// lines outside ROM or beyond the cartridge's pages are dropped. False
// (after its message) for a file that exists but cannot be read: its counts
// would be lost if it were replaced.
bool merge_file(const char* path, const cyc_miss_tables& t) {
    std::string text, reason;
    cyc_read_status status = cyc_read_file(path, CYC_MISS_LOG_LIMIT, &text, &reason);
    if (status == cyc_read_status::refused) {
        std::fprintf(stderr, "cannot read %s: %s; it is left as it was\n", path, reason.c_str());
        return false;
    }
    cyc_text_pieces<MISS_LOG_PIECE>(text.data(), text.size(), [&t](const char* line) {
        unsigned page = 0, address = 0, count = 0;
        if (line[0] == '#' || !parse_line(line, t, &page, &address, &count)) return true;
        if (address < 0x8000 || address > 0xFFFF || page >= t.pages) return true;
        // Page 7 at $B123 lands at index $3B123.
        uint32_t& c = t.counts[page << 15 | (address & 0x7FFF)];
        // A missing or zero count stands for one start.
        uint32_t add = count ? count : 1;
        // The room left is tested before the addition, since the sum itself would wrap.
        c = c > UINT32_MAX - add ? UINT32_MAX : c + add;
        return true;
    });
    return true;
}

void ram_block(std::string& out, const cyc_miss_tables& t) {
    uint32_t addresses = 0;
    for (uint32_t a = 0; a < RAM_ADDRESSES; a++) addresses += t.ram_starts[a] != 0;
    if (addresses == 0) return;
    append(out,
           "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
           "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
           "# there; 1 means only operands change at that address.\n# address count opcodes\n",
           addresses);
    uint32_t one = 0, several = 0;
    for (uint32_t a = 0; a < RAM_ADDRESSES; a++) {
        if (!t.ram_starts[a]) continue;
        unsigned opcodes = 0;
        // With no bitmap the loop is skipped and the address shows 0 opcodes, which puts it in the
        // "one opcode" total.
        for (uint32_t i = 0; t.ram_opcodes && i < OPCODE_BYTES; i++)
            opcodes += unsigned(std::popcount(t.ram_opcodes[a * OPCODE_BYTES + i]));
        (opcodes < 2 ? one : several) += 1;
        append(out, "# %04X %u %u\n", a, t.ram_starts[a], opcodes);
    }
    append(out, "# %u addresses with one opcode, %u with several\n", one, several);
}

}  // namespace

bool cyc_miss_log_merge(const char* path, const cyc_miss_tables& t) {
    uint64_t size = uint64_t(t.pages) * PAGE_COUNTERS;
    uint32_t this_run = 0;
    // Counted before the merge: merge_file adds the old counts to the same table, and they would
    // then pass for this run's.
    for (uint64_t i = 0; i < size; i++) this_run += t.counts[i] != 0;
    if (!merge_file(path, t)) return false;

    std::string out;
    append(out,
           "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
           "# Written by %s --miss-log (merged across runs).\n",
           t.writer);
    for (uint64_t i = 0; i < size; i++) {
        if (!t.counts[i]) continue;
        unsigned page = 0;
        uint16_t address = 0;
        cyc_miss_index_split(uint32_t(i), &page, &address);
        append(out, "4k:%02X:%04X %u\n", page, unsigned(address), t.counts[i]);
    }
    if (t.ram_starts) ram_block(out, t);
    if (!cyc_write_atomic(path, reinterpret_cast<const uint8_t*>(out.data()), out.size())) {
        std::fprintf(stderr, "cannot write %s; it is left as it was\n", path);
        return false;
    }
    std::printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", this_run,
                path);
    return true;
}

bool cyc_miss_log_write(const char* path) {
    const char* writer = cyc_program_info.short_id ? cyc_program_info.short_id : "cyc_interp";
    // The page lookup uses the mapping as it stands at the call, so call this while the cartridge
    // is still loaded as the run left it.
    cyc_miss_tables t{cyc_miss_counts, cyc_cart.prg_pages, cyc_ram_starts, cyc_ram_opcodes, writer,
                            [](uint16_t address) { return cyc_cart_prg_page(address); }};
    return cyc_miss_log_merge(path, t);
}
