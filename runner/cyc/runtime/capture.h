// The capture log: the translator's feedback of RAM code that ran on the
// interpreter with no compiled view (views.h). While the log is on it
// collects, by watch index, each distinct byte form of the instructions
// that ran there with a count; 1 KB snapshots of the code around them with
// the addresses where instructions started; and stores that changed bytes
// of compiled views to values no view expects ("volatile" stores). At the
// end of the run the file's earlier contents are merged in and the file is
// replaced whole, so each run's file holds the previous one's data plus
// this run's: counts add up, snapshots of the same code merge.
//
// The file is outside input. Lines are "insn ADDR BYTES COUNT", "code ADDR
// HASH COUNT PCS" followed by "data HEX" (1026 bytes), "volatile ADDR VALUE
// IMAGE COUNT", and comments ("#"); a file with any other line, a number
// out of range, an address without a watch index, a code snapshot whose
// hash is not that of its data or whose entry lies outside its chunk is
// refused whole and left as it was, so a run never replaces it with less.
//
// The RAM-instruction count and the "ram.interp" events happen in every
// run; collection happens only while the log is on. Additions that find no
// room (a full variant row, a chunk with 256 snapshots, a failed
// allocation) are counted as dropped and said in the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned CYC_CAPTURE_CHUNKS = 34;  // 1 KB each: 2 of CPU RAM, 32 of disk RAM
constexpr size_t CYC_CAPTURE_DATA = 1026;    // a chunk's bytes and the two after it
constexpr uint32_t CYC_CAPTURE_VARIANTS = 32768;  // per address
constexpr uint32_t CYC_CAPTURE_SNAPSHOTS = 256;   // per chunk
// The largest capture log read; a larger one is refused, not cut.
constexpr uint64_t CYC_CAPTURE_LOG_LIMIT = 256ull << 20;

// One line (or, for code, line pair) of a capture log, in file order.
struct cyc_capture_record {
    enum kind_t : uint8_t { insn, code, store } kind = insn;
    uint16_t address = 0;  // insn: the instruction's; code: the chunk's first; store: the byte's
    uint8_t length = 0;    // insn: 1-3 bytes
    uint8_t bytes[3] = {};  // insn
    uint8_t value = 0;     // store
    uint32_t image = 0;    // store: the identifier of the view whose byte it was
    uint32_t hash = 0;     // code: FNV-1a-32 of the data
    uint32_t count = 0;
    std::vector<uint16_t> pcs;  // code: where instructions started, each inside the chunk
    std::vector<uint8_t> data;  // code: CYC_CAPTURE_DATA bytes
};

// Parses a capture log written for a program (disk: a disk program, whose
// PRG RAM has watch indexes). False with "line N: reason" for the first
// line that is not one of the forms above.
bool cyc_capture_parse(const std::string& text, bool disk, std::vector<cyc_capture_record>* out,
                       std::string* error);

// Turns the log on (allocating the variant rows); false when they cannot
// be had. Called for --capture-log before the first frame.
bool cyc_capture_init();
bool cyc_capture_enabled();
// Every interpreted instruction that counts as RAM code.
void cyc_capture_insn(uint16_t pc);
void cyc_capture_add_variant(uint32_t index, const uint8_t* bytes, unsigned length, uint32_t count);
// data: the chunk's CYC_CAPTURE_DATA bytes, or null to take them from memory.
void cyc_capture_code_snapshot(uint32_t chunk, uint16_t pc, const uint8_t* data, const uint8_t* insn,
                               unsigned length, uint32_t count);
void cyc_capture_volatile_store(uint16_t address, uint8_t value, uint32_t image, uint32_t count);
// Adds parsed records (of this program's log) to the tables, in order.
void cyc_capture_merge(const std::vector<cyc_capture_record>& records);
// Merges the file and replaces it (writer: the name in its header, null for
// "cyc_interp"). The number of "insn" lines written, or -1 with the reason
// when the log is off, the file cannot be read or is refused, or the new
// one cannot be written; the file is then as it was.
long cyc_capture_log_write(const char* path, const char* writer, std::string* error);
// Turns the log off and frees what it collected (for tests).
void cyc_capture_free();
