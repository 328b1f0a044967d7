/*
 * Records code the interpreter runs from RAM, and stores reported to it, in a text log that grows
 * across runs. An interpreted instruction first joins the list of byte forms seen at its address,
 * then a snapshot of its 1 KB chunk; the snapshot step reads that list, so the order matters.
 * Stores go into a separate hash table. Writing the log parses the old file in full, merges it
 * through the same functions that take live captures, and then replaces the file. All of this
 * shares one static object, which takes data only after cyc_capture_init and until
 * cyc_capture_free.
 */
#include "capture.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "../cpu/opcodes.h"
#include "../diag/ring.h"
#include "../io/atomic.h"
#include "../io/read.h"
#include "../machine/bus.h"
#include "../machine/machine.h"
#include "../state/hash.h"
#include "views.h"

namespace {

constexpr uint32_t CHUNK = 1024;

// One form of the instruction seen at an address. Only the first `length` bytes are compared and
// written out; the others stay zero.
struct variant {
    uint8_t length;
    uint8_t bytes[3];
    uint32_t count;
};

// The data runs two bytes past the 1024 entry offsets, so a three-byte instruction that starts at
// the last one still has its operands here: 1023 + 3 = 1026.
struct snapshot {
    uint8_t data[CYC_CAPTURE_DATA];
    std::bitset<CHUNK> entries;  // bit o: an instruction started at base + o
    uint32_t count;
};

// Address, value and image together form the key. `used` marks a taken slot, because a key of all
// zeros is a valid one.
struct store_entry {
    uint32_t image;
    uint32_t count;
    uint16_t address;
    uint8_t value;
    uint8_t used;
};

struct capture_tables {
    bool on = false;
    std::vector<std::vector<variant>> variants;  // one row per watch index
    std::array<std::vector<snapshot>, CYC_CAPTURE_CHUNKS> snapshots;
    std::vector<store_entry> stores;  // open addressing; the size is 0 or a power of two
    uint32_t stores_used = 0;
    // Counts variants, snapshots and stores alike when no room was left for them.
    uint32_t dropped = 0;
};

capture_tables cap;

// Counts stop at UINT32_MAX instead of wrapping, so merging many runs cannot turn a large count
// into a small one.
uint32_t saturating_add(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

bool disk() { return cyc_view_counters.disk_program != 0; }

// Chunk numbers are dense while the addresses have a gap: chunks 0 and 1 start at 0x0000 and
// 0x0400, but chunk 2 starts at 0x0800 + 0x5800 = 0x6000.
uint32_t chunk_base(uint32_t chunk) { return chunk < 2 ? chunk * CHUNK : chunk * CHUNK + 0x5800; }

// Room for one more element within the limit, growing the capacity 2, 4,
// 8 ...; false when full or when the memory cannot be had.
template <typename T>
bool room_for_one(std::vector<T>& v, size_t limit) {
    if (v.size() >= limit) return false;
    if (v.size() < v.capacity()) return true;
    try {
        // Reserving here means that the caller's push needs no memory of its own, and the minimum
        // keeps the last doubling from passing the limit.
        v.reserve(std::min(limit, std::max<size_t>(2, v.capacity() * 2)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Code that rewrites its own operands: two or more forms with this opcode.
bool operands_vary(uint16_t pc, uint8_t opcode) {
    int32_t index = cyc_watch_index(pc, disk());
    if (index < 0) return false;
    int forms = 0;
    for (const variant& v : cap.variants[uint32_t(index)]) forms += v.bytes[0] == opcode;
    return forms >= 2;
}

// First slot to probe for a key. The mask acts as a modulo only because the capacity is a power of
// two; a capacity of 0 would give a mask of all ones, so the table must be grown before this is
// called.
uint32_t store_slot(uint16_t address, uint8_t value, uint32_t image, size_t capacity) {
    return (uint32_t(address) * 0x9E3779B1u ^ uint32_t(value) * 0x9E37u ^ image) & uint32_t(capacity - 1);
}

// Twice the room (1024 at first), every used entry placed again.
bool grow_stores() {
    std::vector<store_entry> bigger;
    try {
        // The larger table is built on the side, so a failed allocation leaves the old one whole.
        bigger.assign(cap.stores.empty() ? 1024 : cap.stores.size() * 2, store_entry{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const store_entry& e : cap.stores) {
        if (!e.used) continue;
        // The mask changes with the capacity, so old positions do not carry over. The keys are
        // already distinct, and finding a free slot is enough.
        uint32_t slot = store_slot(e.address, e.value, e.image, bigger.size());
        while (bigger[slot].used) slot = (slot + 1) & uint32_t(bigger.size() - 1);
        bigger[slot] = e;
    }
    cap.stores.swap(bigger);
    return true;
}

// ---- Reading a log ----

// The next line: '\n' ends it and is not kept, '\r' is dropped, and a last
// line without '\n' counts unless it is empty.
bool next_line(const std::string& text, size_t* at, std::string* line) {
    if (*at >= text.size()) return false;
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    line->assign(text, *at, end - *at);
    std::erase(*line, '\r');
    *at = end + 1;
    // After a last line without '\n', `at` is one past the size, and the next call stops at its
    // first test.
    return end < text.size() || !line->empty();
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
        // The search gives npos when the word reaches the end of the line; the minimum turns that
        // into the line's size.
        size_t end = std::min(line.find_first_of(" \t", at), line.size());
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal of 1-8 digits up to max.
bool hex_number(const std::string& s, uint32_t max, uint32_t* out) {
    if (s.empty() || s.size() > 8) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (hex_digit(c) < 0) return false;
        v = v * 16 + uint64_t(hex_digit(c));
    }
    *out = uint32_t(v);
    // `out` is written even when the value is over max, so callers must go by the result.
    return v <= max;
}

// Decimal of 1-10 digits that fits 32 bits.
bool count_number(const std::string& s, uint32_t* out) {
    if (s.empty() || s.size() > 10) return false;
    // Ten digits can exceed 32 bits, so the sum is kept in 64 and tested at the end: 4294967295
    // passes and 4294967296 fails.
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = uint32_t(v);
    return v <= UINT32_MAX;
}

// Pairs of hex digits, as many as fill the text.
bool hex_bytes(const char* text, size_t digits, uint8_t* out) {
    // `digits` must be even, since each pass also reads text[k + 1]; both callers check the length
    // first. A failure can leave part of `out` written.
    for (size_t k = 0; k < digits; k += 2) {
        int hi = hex_digit(text[k]), lo = hex_digit(text[k + 1]);
        if (hi < 0 || lo < 0) return false;
        out[k / 2] = uint8_t(hi << 4 | lo);
    }
    return true;
}

// Parses one log; on failure `error` holds the reason for the line.
class log_reader {
public:
    log_reader(const std::string& text, bool disk, std::vector<cyc_capture_record>* out)
        : text_(text), disk_(disk), out_(out) {}

    bool run(std::string* error) {
        while (next_line(text_, &at_, &line_)) {
            line_number_++;
            std::vector<std::string> w = words(line_);
            // words() returns no empty word, so the first character can be read without a length
            // test.
            if (w.empty() || w[0][0] == '#') continue;
            bool ok = w[0] == "insn"       ? insn(w)
                      : w[0] == "code"     ? code(w)
                      : w[0] == "volatile" ? store(w)
                                           : fail("not a line of a capture log");
            if (!ok) {
                *error = "line " + std::to_string(line_number_) + ": " + why_;
                return false;
            }
        }
        return true;
    }

private:
    // Held by reference, so the text must outlive the reader.
    const std::string& text_;
    bool disk_;
    std::vector<cyc_capture_record>* out_;
    size_t at_ = 0;
    int line_number_ = 0;
    std::string line_, why_;

    // Returns false so that a failed check can set its reason and leave in one statement.
    bool fail(const std::string& why) {
        why_ = why;
        return false;
    }

    bool address(const std::string& s, uint16_t* out) {
        uint32_t v = 0;
        if (!hex_number(s, 0xFFFF, &v)) return fail("bad address " + s);
        *out = uint16_t(v);
        return true;
    }
    // For lines whose address must map to a watch index, since variants and snapshots are filed by
    // that index.
    bool watched_address(const std::string& s, uint16_t* out) {
        if (!address(s, out)) return false;
        if (cyc_watch_index(*out, disk_) < 0) return fail("address " + s + " is no RAM this program captures");
        return true;
    }
    bool count(const std::string& s, uint32_t* out) {
        return count_number(s, out) || fail("bad count " + s);
    }

    // insn ADDR BYTES COUNT: one to three instruction bytes as hex pairs.
    bool insn(const std::vector<std::string>& w) {
        cyc_capture_record r;
        r.kind = cyc_capture_record::insn;
        if (w.size() != 4) return fail("an insn line has an address, bytes and a count");
        if (!watched_address(w[1], &r.address) || !count(w[3], &r.count)) return false;
        size_t digits = w[2].size();
        // The length tests come first, so hex_bytes gets whole pairs and at most three of them.
        // "A905" has 4 digits and gives the bytes A9 05 with length 2.
        if (digits < 2 || digits > 6 || digits % 2 || !hex_bytes(w[2].data(), digits, r.bytes))
            return fail("bad instruction bytes " + w[2]);
        r.length = uint8_t(digits / 2);
        out_->push_back(std::move(r));
        return true;
    }

    // volatile ADDR VALUE IMAGE COUNT
    bool store(const std::vector<std::string>& w) {
        cyc_capture_record r;
        r.kind = cyc_capture_record::store;
        uint32_t value = 0;
        if (w.size() != 5) return fail("a volatile line has an address, a value, an image and a count");
        // A store is keyed by the address itself and not by a watch index, so any 16-bit address
        // is accepted.
        if (!address(w[1], &r.address)) return false;
        if (!hex_number(w[2], 0xFF, &value)) return fail("bad value " + w[2]);
        if (!hex_number(w[3], UINT32_MAX, &r.image)) return fail("bad image " + w[3]);
        if (!count(w[4], &r.count)) return false;
        r.value = uint8_t(value);
        out_->push_back(std::move(r));
        return true;
    }

    // code ADDR HASH COUNT PC,PC,... and on the next line data HEX.
    bool code(const std::vector<std::string>& w) {
        cyc_capture_record r;
        r.kind = cyc_capture_record::code;
        if (w.size() != 5) return fail("a code line has an address, a hash, a count and entry addresses");
        if (!watched_address(w[1], &r.address) || !count(w[3], &r.count)) return false;
        // watched_address has already refused a negative index, so the remainder is the offset
        // within the chunk.
        if (cyc_watch_index(r.address, disk_) % CHUNK) return fail("address " + w[1] + " is no chunk start");
        if (!hex_number(w[2], UINT32_MAX, &r.hash)) return fail("bad hash " + w[2]);
        if (!entries(w[4], &r)) return false;
        std::string data;
        // The data line is consumed here and not by run(), so the line number must advance here
        // too; errors from this point on name the data line.
        line_number_++;
        if (!next_line(text_, &at_, &data) || data.compare(0, 5, "data ") != 0)
            return fail("a data line must follow the code line");
        r.data.resize(CYC_CAPTURE_DATA);
        // The expected size is 5 + 2 * 1026 = 2057 characters. Testing it first keeps hex_bytes
        // inside the string.
        if (data.size() != 5 + 2 * CYC_CAPTURE_DATA || !hex_bytes(data.data() + 5, 2 * CYC_CAPTURE_DATA, r.data.data()))
            return fail("the data line holds no 1026 bytes in hex");
        // format_log computes this hash over the same 1026 bytes, so a data line that was altered
        // is refused before it can be merged.
        if (cyc_fnv1a32(r.data.data(), r.data.size()) != r.hash) return fail("the hash is not that of the data");
        out_->push_back(std::move(r));
        return true;
    }

    // Each entry address lies inside the chunk.
    bool entries(const std::string& list, cyc_capture_record* r) {
        size_t at = 0;
        // The `<=` lets the empty piece after a trailing comma reach address(), which refuses it,
        // so "0200," fails. After the last piece `at` is size + 1 and the loop ends.
        while (at <= list.size()) {
            size_t end = std::min(list.find(',', at), list.size());
            uint16_t pc = 0;
            if (!address(list.substr(at, end - at), &pc)) return false;
            // cyc_capture_merge uses this distance as an index into the record's data and depends
            // on it being below 1024.
            if (pc < r->address || uint32_t(pc - r->address) >= CHUNK)
                return fail("entry " + list.substr(at, end - at) + " lies outside its chunk");
            r->pcs.push_back(pc);
            at = end + 1;
        }
        return true;
    }
};

// ---- Writing a log ----

void append(std::string& out, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so it is capped at the 159
    // characters the buffer can hold. Long data goes through append_hex instead.
    if (n > 0) out.append(text, std::min<size_t>(size_t(n), sizeof text - 1));
}

void append_hex(std::string& out, const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t k = 0; k < n; k++) {
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
    }
}

// Insn lines are written before code lines, and a merge follows file order, so the variants are in
// place when operands_vary() looks for them. The result counts the insn lines alone.
long format_log(std::string& out, const char* writer) {
    out += "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n# Written by ";
    out += writer ? writer : "cyc_interp";
    out += " --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
           "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE "
           "COUNT\n";
    long lines = 0;
    for (uint32_t index = 0; index < cap.variants.size(); index++)
        for (const variant& v : cap.variants[index]) {
            append(out, "insn %04X ", cyc_watch_address(index));
            append_hex(out, v.bytes, v.length);
            append(out, " %u\n", v.count);
            lines++;
        }
    for (uint32_t chunk = 0; chunk < CYC_CAPTURE_CHUNKS; chunk++)
        for (const snapshot& s : cap.snapshots[chunk]) {
            uint32_t base = chunk_base(chunk);
            append(out, "code %04X %08X %u ", base, cyc_fnv1a32(s.data, sizeof s.data), s.count);
            const char* comma = "";
            // A snapshot gets its first entry bit when it is created, so this list has at least
            // one address, as the parser requires.
            for (uint32_t o = 0; o < CHUNK; o++)
                if (s.entries[o]) {
                    append(out, "%s%04X", comma, base + o);
                    comma = ",";
                }
            out += "\ndata ";
            append_hex(out, s.data, sizeof s.data);
            out += '\n';
        }
    // Stores come out in slot order, so their lines are unsorted and can change places when the
    // table grows.
    for (const store_entry& e : cap.stores)
        if (e.used) append(out, "volatile %04X %02X %08X %u\n", e.address, e.value, e.image, e.count);
    // The leading '#' makes a later read skip this line, so the number is not carried into the
    // next run.
    if (cap.dropped) append(out, "# %u captures dropped (too many snapshots of one chunk)\n", cap.dropped);
    return lines;
}

}  // namespace

bool cyc_capture_parse(const std::string& text, bool disk, std::vector<cyc_capture_record>* out,
                       std::string* error) {
    out->clear();
    // On failure `out` still holds the records read before the bad line.
    return log_reader(text, disk, out).run(error);
}

bool cyc_capture_init() {
    // A second call keeps what has been captured so far.
    if (cap.on) return true;
    try {
        cap.variants.assign(CYC_WATCH_COUNT, {});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the rows exist, because operands_vary() indexes them without a size check of
    // its own.
    cap.on = true;
    return true;
}

bool cyc_capture_enabled() { return cap.on; }

// One folded "ram.interp" record per 1 KB chunk and frame; the stack page
// is never captured.
void cyc_capture_insn(uint16_t pc) {
    // The counter and the ring event come before the test of cap.on, so they are kept up with the
    // capture log off as well.
    cyc_view_counters.ram_interpreted++;
    cyc_ring_record(CYC_EV_RAM_INTERP, pc, pc & 0xFC00u);
    if (!cap.on) return;
    int32_t index = cyc_watch_index(pc, disk());
    if (index < 0 || (pc >= 0x0100 && pc <= 0x01FF)) return;
    uint8_t bytes[3] = {};
    cyc_peek(pc, &bytes[0]);
    // The opcode has to be read first, since its table entry tells how many operand bytes follow.
    unsigned length = cyc_opcode_table[bytes[0]].length;
    for (unsigned k = 1; k < length; k++) cyc_peek(uint16_t(pc + k), &bytes[k]);
    // The variant must go in before the snapshot. When A9 01 and later A9 02 run at one address,
    // the second makes two forms of A9, so the snapshot step compares the opcode alone and reuses
    // the old snapshot.
    cyc_capture_add_variant(uint32_t(index), bytes, length, 1);
    cyc_capture_code_snapshot(uint32_t(index) / CHUNK, pc, nullptr, bytes, length, 1);
}

void cyc_capture_add_variant(uint32_t index, const uint8_t* bytes, unsigned length, uint32_t count) {
    // An address outside the watched RAM arrives as -1 cast to unsigned, 4294967295, and is turned
    // away by the index test.
    if (!cap.on || index >= cap.variants.size() || length < 1 || length > 3) return;
    std::vector<variant>& row = cap.variants[index];
    for (variant& v : row)
        if (v.length == length && std::memcmp(v.bytes, bytes, length) == 0) {
            v.count = saturating_add(v.count, count);
            return;
        }
    // The limit applies to new forms only; a form already in the row was found above and goes on
    // being counted when the row is full.
    if (!room_for_one(row, CYC_CAPTURE_VARIANTS)) {
        cap.dropped++;
        return;
    }
    variant v{uint8_t(length), {}, count};
    std::memcpy(v.bytes, bytes, length);
    row.push_back(v);
}

// The newest snapshot that holds the instruction's bytes at its offset
// takes it (only the opcode for code that rewrites its operands);
// otherwise a new snapshot of the chunk.
void cyc_capture_code_snapshot(uint32_t chunk, uint16_t pc, const uint8_t* data, const uint8_t* insn,
                               unsigned length, uint32_t count) {
    if (!cap.on || chunk >= CYC_CAPTURE_CHUNKS || length < 1 || length > 3) return;
    uint32_t base = chunk_base(chunk), o = uint32_t(pc - base);
    if (pc < base || o >= CHUNK) return;
    unsigned compared = operands_vary(pc, insn[0]) ? 1 : length;
    std::vector<snapshot>& list = cap.snapshots[chunk];
    for (size_t k = list.size(); k-- > 0;) {
        snapshot& s = list[k];
        if (o + compared <= CYC_CAPTURE_DATA && std::memcmp(s.data + o, insn, compared) == 0) {
            s.entries.set(o);
            s.count = saturating_add(s.count, count);
            return;
        }
    }
    if (!room_for_one(list, CYC_CAPTURE_SNAPSHOTS)) {
        cap.dropped++;
        return;
    }
    snapshot& s = list.emplace_back();
    // A merged record brings its own bytes, while a live capture passes null and memory is read as
    // it is now. Later matches add entry bits and counts but do not refresh these bytes.
    if (data) std::memcpy(s.data, data, CYC_CAPTURE_DATA);
    else
        for (uint32_t k = 0; k < CYC_CAPTURE_DATA; k++) cyc_peek(uint16_t(base + k), &s.data[k]);
    s.entries.set(o);
    s.count = count;
}

void cyc_capture_volatile_store(uint16_t address, uint8_t value, uint32_t image, uint32_t count) {
    if (!cap.on) return;
    // Keeps the table at most half full, so the endless probe below is sure to meet a free slot.
    // At size 1024 the 512th entry still fits, and the next call grows the table to 2048. An empty
    // table grows here too, before its size is used as a mask.
    if (2 * cap.stores_used + 2 > cap.stores.size() && !grow_stores()) {
        cap.dropped++;
        return;
    }
    uint32_t mask = uint32_t(cap.stores.size() - 1);
    for (uint32_t slot = store_slot(address, value, image, cap.stores.size());; slot = (slot + 1) & mask) {
        store_entry& e = cap.stores[slot];
        if (!e.used) {
            e = {image, count, address, value, 1};
            cap.stores_used++;
            return;
        }
        if (e.image == image && e.address == address && e.value == value) {
            e.count = saturating_add(e.count, count);
            return;
        }
    }
}

void cyc_capture_merge(const std::vector<cyc_capture_record>& records) {
    for (const cyc_capture_record& r : records) {
        if (r.kind == cyc_capture_record::insn) {
            cyc_capture_add_variant(uint32_t(cyc_watch_index(r.address, disk())), r.bytes, r.length, r.count);
        } else if (r.kind == cyc_capture_record::store) {
            cyc_capture_volatile_store(r.address, r.value, r.image, r.count);
        } else {
            uint32_t chunk = uint32_t(cyc_watch_index(r.address, disk())) / CHUNK;
            bool first = true;
            for (uint16_t pc : r.pcs) {
                // The distance is at most 1023, so an instruction of up to three bytes stays
                // inside the 1026 bytes of data.
                const uint8_t* insn = r.data.data() + (pc - r.address);
                // The count belongs to the whole snapshot, so only the first entry passes it on: a
                // count of 7 with three entries adds 7, not 21.
                cyc_capture_code_snapshot(chunk, pc, r.data.data(), insn, cyc_opcode_table[insn[0]].length,
                                          first ? r.count : 0);
                first = false;
            }
        }
    }
}

long cyc_capture_log_write(const char* path, const char* writer, std::string* error) {
    if (!cap.on) {
        *error = "the capture log is off";
        return -1;
    }
    std::string text, reason;
    cyc_read_status status = cyc_read_file(path, CYC_CAPTURE_LOG_LIMIT, &text, &reason);
    // Other statuses go on to the parser, where an empty text simply gives no records.
    if (status == cyc_read_status::refused) {
        *error = std::string("cannot read ") + path + ": " + reason + "; it is left as it was";
        return -1;
    }
    std::vector<cyc_capture_record> records;
    // Parsing ends before any merging starts, so a bad line leaves the tables as well as the file
    // unchanged.
    if (!cyc_capture_parse(text, disk(), &records, &reason)) {
        *error = std::string(path) + ": " + reason + "; it is left as it was";
        return -1;
    }
    // Adds the file's counts to the tables in memory, which from here on hold the old runs and
    // this one together.
    cyc_capture_merge(records);
    std::string out;
    long lines = format_log(out, writer);
    if (!cyc_write_atomic(path, reinterpret_cast<const uint8_t*>(out.data()), out.size())) {
        // When no reason is found the error text is empty, and the -1 alone reports the failure.
        reason = cyc_write_refusal(path);
        *error = reason.empty() ? "" : std::string(path) + ": " + reason;
        return -1;
    }
    return lines;
}

// Assigning a fresh object releases the tables and also turns capture off, so cyc_capture_init
// must run again before anything more is recorded.
void cyc_capture_free() { cap = {}; }
