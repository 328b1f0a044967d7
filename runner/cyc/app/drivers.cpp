#include "drivers.h"


namespace {

// Controller bits the drivers press.
constexpr uint8_t PAD_A = 0x80, PAD_START = 0x10, PAD_UP = 0x08, PAD_DOWN = 0x04, PAD_RIGHT = 0x01;

// CPU RAM bytes of the test ROM: menu readiness, a run under way, the page
// on screen and the selected row ($FF none).
constexpr uint16_t RAM_MENU = 0x00EC, RAM_RUNNING = 0x0035, RAM_PAGE = 0x0014, RAM_ROW = 0x0016;

constexpr uint16_t PAGE_TABLE = 0x8100;

// Bounds of every walk over the tables. AccuracyCoin stays far inside them
// (about a dozen pages of a few dozen rows, names of a few dozen bytes); an
// image that is not AccuracyCoin stops at them instead of scanning forever.
// The ROM's page number is a byte, so it cannot show more than 256 pages.
constexpr int MAX_PAGES = 256;
constexpr int MAX_ROWS = 256;
constexpr int MAX_NAME = 256;
constexpr size_t SHOWN_NAME = 95;

struct rom_tables {
    const uint8_t* prg;
    size_t size;
};

uint8_t rom_byte(const rom_tables& t, uint16_t address) {
    return t.prg[(size_t(address) - 0x8000u) & (t.size - 1)];
}

uint16_t rom_word(const rom_tables& t, uint16_t address) {
    return uint16_t(rom_byte(t, address) | rom_byte(t, uint16_t(address + 1)) << 8);
}

int page_count(const rom_tables& t) {
    if (t.size == 0) return 0;
    uint16_t first = rom_word(t, PAGE_TABLE);
    if (first < PAGE_TABLE + 2) return 0;
    int pages = (first - PAGE_TABLE) / 2;
    return pages < MAX_PAGES ? pages : MAX_PAGES;
}

uint16_t page_pointer(const rom_tables& t, int page) {
    return rom_word(t, uint16_t(PAGE_TABLE + 2u * unsigned(page)));
}

// Reads a name up to its $FF terminator and leaves the cursor after it; the
// shown text keeps 95 characters, with "?" for bytes outside 32-126. False
// when no terminator comes within the bound.
bool read_name(const rom_tables& t, uint16_t* cursor, char shown[SHOWN_NAME + 1]) {
    size_t kept = 0;
    for (int i = 0; i < MAX_NAME; i++) {
        uint8_t b = rom_byte(t, (*cursor)++);
        if (b == 0xFF) {
            shown[kept] = '\0';
            return true;
        }
        if (kept < SHOWN_NAME) shown[kept++] = b >= 32 && b <= 126 ? char(b) : '?';
    }
    return false;
}

struct table_row {
    char name[SHOWN_NAME + 1];
    uint16_t result;
};

// One row at the cursor: its name, its result address and two bytes the
// drivers skip. False at the end of the page (a row that begins with $FF)
// or at a row that cannot be read.
bool read_row(const rom_tables& t, uint16_t* cursor, table_row* row) {
    if (rom_byte(t, *cursor) == 0xFF || !read_name(t, cursor, row->name)) return false;
    row->result = rom_word(t, *cursor);
    *cursor = uint16_t(*cursor + 4);
    return true;
}

struct verdict {
    const char* tag;
    int32_t cyc_acccoin_result::*count;
    const char* suffix;  // formatted with the code character; null for none
};

// The result byte: $FF skipped; bit 0 passed (a value above 3 carries a
// code); bit 1 failed with an error code; otherwise not run.
verdict classify(uint8_t value) {
    if (value == 0xFF) return {"SKIP", &cyc_acccoin_result::skipped, nullptr};
    if (value & 1) return {"PASS", &cyc_acccoin_result::passed, value > 3 ? " (code %c)" : nullptr};
    if (value & 2) return {"FAIL", &cyc_acccoin_result::failed, " (error %c)"};
    return {"----", &cyc_acccoin_result::not_run, nullptr};
}

char code_char(uint8_t value) {
    int code = value / 4;
    return char(value < 40 ? '0' + code : code + 55);
}

void report_row(cyc_acccoin_result* result, const table_row& row, const uint8_t* ram, FILE* stream,
                bool verbose) {
    uint8_t value = ram[row.result & 0x7FF];
    verdict v = classify(value);
    (*result).*v.count += 1;
    result->total += 1;
    bool shown = verbose || v.count == &cyc_acccoin_result::failed || v.count == &cyc_acccoin_result::not_run;
    if (!shown) return;
    char suffix[16] = "";
    if (v.suffix) std::snprintf(suffix, sizeof suffix, v.suffix, code_char(value));
    std::fprintf(stream, "  [%s] %-28s $%03X=%02X%s\n", v.tag, row.name, unsigned(row.result), unsigned(value),
                 suffix);
}

// xorshift32; a random bit is bit 0 of the next state.
bool random_bit(uint32_t* x) {
    *x ^= *x << 13;
    *x ^= *x >> 17;
    *x ^= *x << 5;
    return *x & 1;
}

void acccoin_go(cyc_acccoin_state* s, int32_t step) {
    s->step = step;
    s->frames_in_step = 0;
}

void acccoin_give_up(cyc_acccoin_state* s, uint8_t why) {
    s->done = s->timed_out = 1;
    s->gave_up = why;
    acccoin_go(s, 5);
}

void spam_go(cyc_spam_state* s, uint32_t step) {
    s->step = step;
    s->frames_in_step = 0;
}

// Watches one result byte: a change away from 3 ("running") to anything
// but 0 or 3 is one more result.
void spam_watch(cyc_spam_state* s, int which, const uint8_t* ram, FILE* stream) {
    uint16_t address = which ? s->next_result_addr : s->result_addr;
    uint8_t value = ram[address & 0x7FF];
    uint8_t previous = s->last[which];
    s->last[which] = value;
    if (previous != 3 || value == 0 || value == 3) return;
    s->results += 1;
    if (value & 1) {
        s->passed += 1;
    } else if (stream) {
        std::fprintf(stream, "frame %ld: row %ld FAIL error %u ($%03X=%02X) after %d results\n", long(s->frames),
                     long(s->row) + which, unsigned(value / 4), unsigned(address), unsigned(value), int(s->results));
    }
}

}  // namespace

void cyc_acccoin_init(cyc_acccoin_state* state) { *state = {}; }

void cyc_acccoin_resume(cyc_acccoin_state* state, const uint8_t* ram) {
    cyc_acccoin_init(state);
    if (ram[RAM_RUNNING] == 1) acccoin_go(state, 3);
}

uint8_t cyc_acccoin_step(cyc_acccoin_state* s, const uint8_t* ram) {
    int32_t n = s->frames_in_step++;
    bool menu = ram[RAM_MENU] >= 10;
    switch (s->step) {
    case 0:  // wait for the menu
        if (menu && n >= 30)
            acccoin_go(s, 1);
        else if (n >= 3600)
            acccoin_give_up(s, CYC_ACCCOIN_NO_MENU);
        return 0;
    case 1:  // press START for four frames
        if (n > 2) acccoin_go(s, 2);
        return PAD_START;
    case 2:  // wait for the run to start; press again when it does not
        if (ram[RAM_RUNNING] == 1)
            acccoin_go(s, 3);
        else if (n >= 120 && ++s->presses >= CYC_ACCCOIN_START_PRESSES)
            acccoin_give_up(s, CYC_ACCCOIN_NEVER_STARTED);
        else if (n >= 120)
            acccoin_go(s, 1);
        return 0;
    case 3:  // wait for sixty quiet frames in a row
        s->stable_frames = ram[RAM_RUNNING] == 0 && menu ? s->stable_frames + 1 : 0;
        if (s->stable_frames >= 60) {
            acccoin_go(s, 4);
        } else if (n >= 72000) {
            s->timed_out = 1;
            acccoin_go(s, 4);
        }
        return 0;
    case 4:  // settle
        if (n >= 120) {
            s->done = 1;
            acccoin_go(s, 5);
        }
        return 0;
    default:
        return 0;
    }
}

static_assert(CYC_ACCCOIN_START_PRESSES == 10, "the text below counts the presses");

const char* cyc_acccoin_gave_up_text(const cyc_acccoin_state& s) {
    if (s.gave_up == CYC_ACCCOIN_NO_MENU) return "its menu never came up within 3600 frames";
    if (s.gave_up == CYC_ACCCOIN_NEVER_STARTED) return "10 presses of START never started its tests";
    return nullptr;
}

void cyc_acccoin_report(cyc_acccoin_result* result, const uint8_t* prg, size_t prg_size, const uint8_t* ram,
                        FILE* stream, bool verbose) {
    *result = {};
    rom_tables t{prg, prg_size};
    int pages = page_count(t);
    for (int page = 0; page < pages; page++) {
        uint16_t cursor = page_pointer(t, page);
        char title[SHOWN_NAME + 1];
        if (!read_name(t, &cursor, title)) continue;
        if (verbose) std::fprintf(stream, "Page %d: %s\n", page + 1, title);
        table_row row;
        for (int r = 0; r < MAX_ROWS && read_row(t, &cursor, &row); r++) {
            if ((row.result >> 8) == 3) continue;
            report_row(result, row, ram, stream, verbose);
        }
    }
    std::fprintf(stream, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run\n", result->passed,
                 result->total, result->failed, result->skipped, result->not_run);
}

uint16_t cyc_spam_result_addr(const uint8_t* prg, size_t prg_size, int page, int row) {
    rom_tables t{prg, prg_size};
    if (prg_size == 0 || row < 0 || row >= MAX_ROWS) return 0;
    uint16_t cursor = page_pointer(t, page);
    char name[SHOWN_NAME + 1];
    if (!read_name(t, &cursor, name)) return 0;
    table_row r;
    for (int i = 0; i < row; i++)
        if (!read_row(t, &cursor, &r)) return 0;
    return read_row(t, &cursor, &r) ? r.result : 0;
}

void cyc_spam_init(cyc_spam_state* state, const uint8_t* prg, size_t prg_size, int page, int row, uint32_t seed,
                   bool dpad) {
    *state = {};
    state->page = page;
    state->row = row;
    state->dpad = dpad ? 1 : 0;
    state->rng = seed ? seed : 1;
    state->result_addr = cyc_spam_result_addr(prg, prg_size, page, row);
    state->next_result_addr = row < MAX_ROWS ? cyc_spam_result_addr(prg, prg_size, page, row + 1) : 0;
}

uint8_t cyc_spam_step(cyc_spam_state* s, const uint8_t* ram, FILE* stream) {
    s->frames += 1;
    uint32_t n = s->frames_in_step++;
    uint8_t row = uint8_t(s->row);
    switch (s->step) {
    case 0:  // wait for the menu
        if (ram[RAM_MENU] >= 10 && n >= 30) spam_go(s, 1);
        return 0;
    case 1:  // go to the page
        if (ram[RAM_PAGE] == uint8_t(s->page)) {
            spam_go(s, 2);
            return 0;
        }
        return random_bit(&s->rng) ? PAD_RIGHT : 0;
    case 2:  // wait for a cursor
        if (ram[RAM_ROW] != 0xFF) {
            spam_go(s, 3);
            return 0;
        }
        return random_bit(&s->rng) ? PAD_DOWN : 0;
    case 3:  // go to the row
        if (row <= ram[RAM_ROW]) {
            spam_go(s, 4);
            if (stream)
                std::fprintf(stream, "spam: page %ld row %d, results $%03X and $%03X\n", long(s->page) + 1, s->row,
                             unsigned(s->result_addr), unsigned(s->next_result_addr));
            return 0;
        }
        return random_bit(&s->rng) ? PAD_DOWN : 0;
    default:  // press at random and watch both rows
        spam_watch(s, 0, ram, stream);
        spam_watch(s, 1, ram, stream);
        uint8_t pad = random_bit(&s->rng) ? PAD_A : 0;
        if (s->dpad && random_bit(&s->rng)) pad |= ram[RAM_ROW] != row ? PAD_UP : PAD_DOWN;
        return pad;
    }
}
