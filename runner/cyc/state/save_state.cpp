#include "save_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../apu/apu.h"
#include "../boards/vrc7.h"
#include "../cart/cart.h"
#include "../cpu/cpu.h"
#include "../diag/ring.h"
#include "../diag/trace.h"
#include "../disk/disk_state.h"
#include "../disk/sides.h"
#include "../io/atomic.h"
#include "../io/read.h"
#include "../machine/clock.h"
#include "../machine/machine.h"
#include "../ppu/ppu.h"
#include "../runtime/hooks.h"
#include "../runtime/program_info.h"
#include "../runtime/views.h"
#include "hash.h"
#include "mod_state.h"

int32_t cyc_state_loaded_frame = -1;

namespace {

constexpr char MAGIC[8] = {'C', 'Y', 'C', 'S', 'T', 'A', 'T', 'E'};
constexpr uint32_t VERSION = 1;
constexpr size_t HEADER_SIZE = 32;
constexpr size_t SECTION_HEAD = 8;
constexpr size_t FIRST_CAPACITY = size_t(1) << 20;
constexpr int MAX_SECTIONS = 256;
constexpr size_t MOD_DATA_MAX = size_t(1) << 20;
constexpr size_t TRACE_SIZE = 12;
// The disk system's high-level-emulation block and the bytes of it a load
// keeps (its configuration): fixed by the format, in the layout hash.
constexpr uint64_t FDS_HLE_BLOCK_SIZE = 80;
constexpr uint64_t FDS_HLE_KEPT = 6;

static_assert(sizeof(cyc_pic_index) == 122880 && sizeof(cyc_pic_lines) == 1440 && sizeof(cyc_pic_bg) == 61440,
              "the picture sections' sizes");

const char* const NOT_A_STATE = "not a save state";
const char* const OTHER_VERSION = "save state of another version";
const char* const OTHER_PROGRAM = "save state of another program";
const char* const OTHER_BUILD = "save state of another build";
const char* const TRUNCATED = "truncated save state";
const char* const TRAILING = "trailing bytes after the save state";
const char* const MISMATCH = "save state sections do not match this machine";
const char* const DISK_PROGRAM = "save state of a disk program";
const char* const OTHER_DISK = "save state of another disk image or FDS options";
const char* const OTHER_HOST = "save state's host section does not match this host";
const char* const OUT_OF_MEMORY = "out of memory";

const cyc_state_host_section* host_section;

void put_message(char* message, size_t size, const char* text) {
    if (message && size) std::snprintf(message, size, "%s", text);
}

void put_le(uint8_t* out, uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; i++) out[i] = uint8_t(value >> (8 * i));
}

uint64_t get_le(const uint8_t* in, unsigned bytes) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; i++) v |= uint64_t(in[i]) << (8 * i);
    return v;
}

bool tag_is(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

size_t apu_block_size() {
    size_t size = 0;
    cyc_apu_state(&size);
    return size;
}

// ---- The machine's sections, in the order they are written and applied ----

// A section of the machine: its length in this machine (0: a state of this
// machine has none), how it is written and how it is taken back. The disk
// system's sections come after these.
struct machine_section {
    const char* tag;
    size_t (*length)();
    void (*put)(cyc_state_builder& b, const char* tag);
    void (*apply)(const uint8_t* data);
};

// A record or buffer saved as its in-memory image.
template <auto& Record>
constexpr machine_section raw_section(const char* tag) {
    return {tag, [] { return sizeof Record; },
            [](cyc_state_builder& b, const char* t) { cyc_state_put_section(&b, t, &Record, sizeof Record); },
            [](const uint8_t* data) { std::memcpy(&Record, data, sizeof Record); }};
}

// The cartridge record with its two buffer pointers stored as zero: they
// are the running program's, and a load keeps the live ones.
void put_cart(cyc_state_builder& b, const char* tag) {
    size_t start = b.bytes.size() + SECTION_HEAD;
    cyc_state_put_section(&b, tag, &cyc_cart, sizeof cyc_cart);
    if (b.out_of_memory) return;
    constexpr size_t pointer = sizeof(uint8_t*);
    std::fill_n(b.bytes.begin() + ptrdiff_t(start + offsetof(cyc_cart_t, prg_rom)), pointer, 0);
    std::fill_n(b.bytes.begin() + ptrdiff_t(start + offsetof(cyc_cart_t, chr)), pointer, 0);
}

void apply_cart(const uint8_t* data) {
    uint8_t* prg_rom = cyc_cart.prg_rom;
    uint8_t* chr = cyc_cart.chr;
    std::memcpy(&cyc_cart, data, sizeof cyc_cart);
    cyc_cart.prg_rom = prg_rom;
    cyc_cart.chr = chr;
}

// The CHR RAM's bytes, wherever they lie in the CHR buffer.
size_t chr_ram_length() { return cyc_cart.chr_ram_size; }

void put_chr_ram(cyc_state_builder& b, const char* tag) {
    cyc_state_put_section(&b, tag, cyc_cart.chr + cyc_cart.chr_ram_offset, cyc_cart.chr_ram_size);
}

void apply_chr_ram(const uint8_t* data) {
    std::memcpy(cyc_cart.chr + cyc_cart.chr_ram_offset, data, cyc_cart.chr_ram_size);
}

void put_opll(cyc_state_builder& b, const char* tag) {
    size_t size = cyc_vrc7_state_size();
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) {
        b.out_of_memory = true;
        return;
    }
    cyc_vrc7_state_save(block.get());
    cyc_state_put_section(&b, tag, block.get(), size);
}

void apply_opll(const uint8_t* data) { cyc_vrc7_state_load(data); }

void put_apu(cyc_state_builder& b, const char* tag) {
    size_t size = 0;
    const void* block = cyc_apu_state(&size);
    cyc_state_put_section(&b, tag, block, size);
}

void apply_apu(const uint8_t* data) {
    size_t size = 0;
    void* block = cyc_apu_state(&size);
    std::memcpy(block, data, size);
}

// The trace hash (8 bytes) and cycle count (4 bytes).
size_t trace_length() { return TRACE_SIZE; }

void put_trace(cyc_state_builder& b, const char* tag) {
    uint8_t bytes[TRACE_SIZE];
    put_le(bytes, cyc_trace_hash, 8);
    put_le(bytes + 8, cyc_trace_cycle_count, 4);
    cyc_state_put_section(&b, tag, bytes, sizeof bytes);
}

void apply_trace(const uint8_t* data) {
    cyc_trace_hash = get_le(data, 8);
    cyc_trace_cycle_count = uint32_t(get_le(data + 8, 4));
}

const machine_section machine_sections[] = {
    raw_section<cyc_cpu>("CPU "),
    raw_section<cyc_hw>("HW  "),
    {"CART", [] { return sizeof cyc_cart; }, put_cart, apply_cart},
    {"CHRR", chr_ram_length, put_chr_ram, apply_chr_ram},
    {"OPLL", cyc_vrc7_state_size, put_opll, apply_opll},
    raw_section<cyc_ppu>("PPU "),
    raw_section<cyc_pic_index>("PICI"),
    raw_section<cyc_pic_lines>("PICL"),
    raw_section<cyc_pic_bg>("PICB"),
    {"APU ", apu_block_size, put_apu, apply_apu},
    {"TRAC", trace_length, put_trace, apply_trace},
};

// ---- Writing ----

void put_header(cyc_state_builder& b) {
    uint8_t h[HEADER_SIZE];
    std::memcpy(h, MAGIC, sizeof MAGIC);
    put_le(h + 8, VERSION, 4);
    put_le(h + 12, cyc_prg_hash(), 4);
    put_le(h + 16, cyc_program_info.meta_hash, 4);
    put_le(h + 20, cyc_state_layout_hash(), 4);
    put_le(h + 24, cyc_state_game_id_crc(), 4);
    put_le(h + 28, cyc_frame_counter, 4);
    try {
        b.bytes.reserve(FIRST_CAPACITY);
        b.bytes.assign(h, h + sizeof h);
    } catch (const std::bad_alloc&) {
        b.out_of_memory = true;
    }
}

// A disk program's disk: its working tracks and the drive's counters. (The
// drive's and the sound unit's registers travel in the cartridge record.)
void put_disk(cyc_state_builder& b) {
    size_t size = cyc_fds_disk_state_save(nullptr, 0);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes || cyc_fds_disk_state_save(bytes.get(), size) != size) {
        b.out_of_memory = true;
        return;
    }
    cyc_state_put_section(&b, "FDSM", bytes.get(), size);
}

// The host's bytes; false when its two answers about the size disagree.
bool put_host(cyc_state_builder& b) {
    if (!host_section) return true;
    size_t size = host_section->save(nullptr, 0);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes || host_section->save(bytes.get(), size) != size) return false;
    cyc_state_put_section(&b, "HOST", bytes.get(), size);
    return true;
}

// One section per provider with a save callback: its name in a 64-byte
// field, then its bytes. Empty when every provider's bytes went in, else
// why not.
std::string put_mods(cyc_state_builder& b) {
    if (cyc_mod_state_count() == 0) return {};
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[CYC_MOD_STATE_NAME_FIELD + MOD_DATA_MAX]);
    if (!scratch) return OUT_OF_MEMORY;
    for (int i = 0; i < cyc_mod_state_count(); i++) {
        const char* name = cyc_mod_state_name(i);
        cyc_mod_state_save_fn save = cyc_mod_state_saver(i);
        if (!name || !save) continue;
        std::memset(scratch.get(), 0, CYC_MOD_STATE_NAME_FIELD);
        std::snprintf(reinterpret_cast<char*>(scratch.get()), CYC_MOD_STATE_NAME_FIELD, "%s", name);
        size_t n = save(scratch.get() + CYC_MOD_STATE_NAME_FIELD, MOD_DATA_MAX);
        if (n > MOD_DATA_MAX) return std::string("mod state '") + name + "' does not fit; nothing saved";
        cyc_state_put_section(&b, "MOD ", scratch.get(), CYC_MOD_STATE_NAME_FIELD + n);
    }
    return {};
}

// ---- Reading ----

struct section_ref {
    const uint8_t* tag;
    const uint8_t* data;
    size_t length;
};

// The sections before "END ", in image order.
struct image_sections {
    std::array<section_ref, MAX_SECTIONS> list;
    int count = 0;

    // The first section of a tag, which is the one that counts.
    const section_ref* first(const char* tag) const {
        for (int i = 0; i < count; i++)
            if (tag_is(list[i].tag, tag)) return &list[i];
        return nullptr;
    }
};

// Walks the sections from the end of the header; null when the walk ends
// cleanly at "END ", else why not.
const char* walk_sections(const uint8_t* image, size_t length, image_sections* out) {
    size_t at = HEADER_SIZE;
    for (int entries = 0; entries < MAX_SECTIONS; entries++) {
        if (length - at < SECTION_HEAD) return TRUNCATED;
        const uint8_t* tag = image + at;
        uint64_t n = get_le(image + at + 4, 4);
        at += SECTION_HEAD;
        if (n > length - at) return TRUNCATED;
        if (tag_is(tag, "END ")) return at == length ? nullptr : TRAILING;
        out->list[out->count++] = {tag, image + at, size_t(n)};
        at += size_t(n);
    }
    return TRUNCATED;
}

// The data of a provider: the last "MOD " section with its name, without the
// name field; none (null, 0) when there is no such section.
section_ref mod_data(const image_sections& s, const char* name) {
    section_ref found{nullptr, nullptr, 0};
    for (int i = 0; i < s.count; i++) {
        const section_ref& r = s.list[i];
        if (!tag_is(r.tag, "MOD ") || r.length < CYC_MOD_STATE_NAME_FIELD) continue;
        if (std::strncmp(reinterpret_cast<const char*>(r.data), name, CYC_MOD_STATE_NAME_FIELD) != 0) continue;
        found = {r.tag, r.data + CYC_MOD_STATE_NAME_FIELD, r.length - CYC_MOD_STATE_NAME_FIELD};
    }
    return found;
}

// The frame counter must fit the signed frame numbers the runner goes on
// counting with (a loaded run continues at it).
const char* check_header(const uint8_t* image, size_t length) {
    if (length < HEADER_SIZE || std::memcmp(image, MAGIC, sizeof MAGIC) != 0) return NOT_A_STATE;
    if (get_le(image + 28, 4) > uint64_t(INT32_MAX)) return NOT_A_STATE;
    if (get_le(image + 8, 4) != VERSION) return OTHER_VERSION;
    if (get_le(image + 12, 4) != cyc_prg_hash() || get_le(image + 16, 4) != cyc_program_info.meta_hash ||
        get_le(image + 24, 4) != cyc_state_game_id_crc())
        return OTHER_PROGRAM;
    if (get_le(image + 20, 4) != cyc_state_layout_hash()) return OTHER_BUILD;
    return nullptr;
}

// Every section of the machine present exactly when this machine has it,
// at its length.
bool sections_match(const image_sections& s) {
    if (s.count == 0) return false;
    for (const machine_section& m : machine_sections) {
        size_t want = m.length();
        const section_ref* r = s.first(m.tag);
        if (want == 0 ? r != nullptr : !r || r->length != want) return false;
    }
    return true;
}

// The records whose fields decide where memory is read or written, checked
// against the running machine. `cart` holds the saved cartridge record.
bool records_fit(const image_sections& s, cyc_cart_t* cart) {
    cyc_hw_t hw;
    cyc_ppu_t ppu;
    std::memcpy(&hw, s.first("HW  ")->data, sizeof hw);
    std::memcpy(&ppu, s.first("PPU ")->data, sizeof ppu);
    std::memcpy(cart, s.first("CART")->data, sizeof *cart);
    if (!cyc_hw_state_check(hw) || !cyc_ppu_state_check(ppu) || !cyc_cart_state_check(*cart)) return false;
    const section_ref* opll = s.first("OPLL");
    return !opll || cyc_vrc7_state_check(opll->data);
}

// A disk program's state has the disk of the loaded image under its
// options; a cartridge program's has none.
const char* check_disk(const image_sections& s) {
    const section_ref* disk = s.first("FDSM");
    if (!cyc_fds_is_disk_program()) return disk || s.first("FDSH") ? DISK_PROGRAM : nullptr;
    if (!disk || !cyc_fds_disk_state_load(disk->data, disk->length, false)) return OTHER_DISK;
    return nullptr;
}

const char* check_host(const image_sections& s) {
    const section_ref* r = s.first("HOST");
    if (host_section ? !r || !host_section->load(r->data, r->length, false) : r != nullptr) return OTHER_HOST;
    return nullptr;
}

// Empty when every provider with a check takes its data, else the refusal.
std::string check_mods(const image_sections& s) {
    for (int i = 0; i < cyc_mod_state_count(); i++) {
        cyc_mod_state_check_fn check = cyc_mod_state_checker(i);
        if (!check) continue;
        const char* name = cyc_mod_state_name(i);
        section_ref d = mod_data(s, name);
        if (!check(d.data, d.length)) return std::string("mod state '") + name + "' is incompatible; nothing loaded";
    }
    return {};
}

// Everything a load checks, in order: empty when the image may be applied,
// else the refusal.
std::string check_image(const uint8_t* image, size_t length, image_sections* s, cyc_cart_t* cart) {
    if (const char* why = check_header(image, length)) return why;
    if (const char* why = walk_sections(image, length, s)) return why;
    if (!sections_match(*s) || !records_fit(*s, cart)) return MISMATCH;
    if (const char* why = check_disk(*s)) return why;
    if (const char* why = check_host(*s)) return why;
    return check_mods(*s);
}

// The state has passed every check: it replaces the machine between two
// frames, and what was derived from the old state starts afresh.
void apply_image(const image_sections& s, uint32_t frame) {
    auto synced = cyc_machine_sync();  // no owed half-step runs on the new record
    for (const machine_section& m : machine_sections)
        if (m.length()) m.apply(s.first(m.tag)->data);
    cyc_ppu_leave_fast_path();
    cyc_apu_wake();
    cyc_views_state_reset();
    cyc_vblank_reached = 0;
    cyc_frame_log_point = 0;
    cyc_frame_done = 0;
    cyc_hook_last_pc = -1;
    cyc_hook_stop = 0;
    cyc_frame_counter = frame;
    cyc_state_loaded_frame = int32_t(frame);
    if (const section_ref* r = host_section ? s.first("HOST") : nullptr) host_section->load(r->data, r->length, true);
    for (int i = 0; i < cyc_mod_state_count(); i++) {
        const char* name = cyc_mod_state_name(i);
        cyc_mod_state_load_fn load = cyc_mod_state_loader(name);
        section_ref d = mod_data(s, name);
        if (load && !load(d.data, d.length)) std::fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", name);
    }
}

}  // namespace

uint32_t cyc_state_layout_hash() {
    const uint64_t values[8] = {sizeof(cyc_cpu_t), sizeof(cyc_hw_t),  sizeof(cyc_cart_t), sizeof(cyc_ppu_t),
                                apu_block_size(),  FDS_HLE_BLOCK_SIZE, FDS_HLE_KEPT,       ram_view_count};
    uint8_t bytes[sizeof values];
    for (size_t i = 0; i < 8; i++) put_le(bytes + 8 * i, values[i], 8);
    return cyc_fnv1a32(bytes, sizeof bytes);
}

uint32_t cyc_state_game_id_crc() {
    const char* id = cyc_program_info.short_id;
    return id && *id ? cyc_crc32(reinterpret_cast<const uint8_t*>(id), std::strlen(id)) : 0;
}

void cyc_state_put_section(cyc_state_builder* b, const char tag[4], const void* data, size_t length) {
    if (b->out_of_memory) return;
    if (length > UINT32_MAX) {  // more than a section's length can say
        b->out_of_memory = true;
        return;
    }
    std::vector<uint8_t>& bytes = b->bytes;
    size_t needed = bytes.size() + SECTION_HEAD + length;
    try {
        if (bytes.capacity() < needed) {
            size_t capacity = bytes.capacity() ? bytes.capacity() : FIRST_CAPACITY;
            while (capacity < needed) capacity *= 2;
            bytes.reserve(capacity);
        }
    } catch (const std::bad_alloc&) {
        b->out_of_memory = true;
        return;
    }
    uint8_t head[SECTION_HEAD];
    std::memcpy(head, tag, 4);
    put_le(head + 4, length, 4);
    bytes.insert(bytes.end(), head, head + SECTION_HEAD);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
}

bool cyc_state_save_buffer(std::vector<uint8_t>* image, char* message, size_t message_size) {
    auto synced = cyc_machine_sync();  // the PPU's record stands at the clock
    cyc_state_builder b;
    put_header(b);
    for (const machine_section& m : machine_sections)
        if (m.length()) m.put(b, m.tag);
    if (cyc_fds_is_disk_program()) put_disk(b);
    std::string why = put_host(b) ? put_mods(b) : "host section failed";
    cyc_state_put_section(&b, "END ", nullptr, 0);
    if (why.empty() && b.out_of_memory) why = OUT_OF_MEMORY;
    if (!why.empty()) {
        put_message(message, message_size, why.c_str());
        return false;
    }
    *image = std::move(b.bytes);
    cyc_ring_record_ex(CYC_EV_STATE, 0, cyc_frame_counter, uint32_t(image->size()));
    return true;
}

bool cyc_state_load_buffer(const uint8_t* image, size_t length, char* message, size_t message_size) {
    std::unique_ptr<image_sections> sections(new (std::nothrow) image_sections);
    std::unique_ptr<cyc_cart_t> cart(new (std::nothrow) cyc_cart_t);
    if (!sections || !cart) {
        put_message(message, message_size, OUT_OF_MEMORY);
        return false;
    }
    std::string why = check_image(image, length, sections.get(), cart.get());
    // The disk goes in before the machine records: it is the one part that
    // can still fail (memory for a track of another size), and then nothing
    // has changed.
    const section_ref* disk = why.empty() && cyc_fds_is_disk_program() ? sections->first("FDSM") : nullptr;
    if (disk && !cyc_fds_disk_state_load(disk->data, disk->length, true)) why = OUT_OF_MEMORY;
    if (!why.empty()) {
        put_message(message, message_size, why.c_str());
        cyc_ring_record_ex(CYC_EV_STATE, 2, cyc_frame_counter, 0);
        return false;
    }
    apply_image(*sections, uint32_t(get_le(image + 28, 4)));
    cyc_ring_record_ex(CYC_EV_STATE, 1, cyc_frame_counter, uint32_t(length));
    return true;
}

bool cyc_state_save_file(const char* path, char* message, size_t message_size) {
    std::vector<uint8_t> image;
    if (!cyc_state_save_buffer(&image, message, message_size)) return false;
    if (cyc_write_atomic(path, image.data(), image.size())) return true;
    put_message(message, message_size, "cannot write the save state file");
    return false;
}

bool cyc_state_load_file(const char* path, char* message, size_t message_size) {
    std::vector<uint8_t> image;
    std::string reason;
    cyc_read_status status = cyc_read_file(path, CYC_STATE_FILE_LIMIT, &image, &reason);
    if (status == cyc_read_status::missing) {
        put_message(message, message_size, "no save state there");
        return false;
    }
    if (status != cyc_read_status::ok || image.empty()) {
        put_message(message, message_size, "cannot read the save state file");
        return false;
    }
    return cyc_state_load_buffer(image.data(), image.size(), message, message_size);
}

void cyc_state_set_host_section(const cyc_state_host_section* pair) { host_section = pair; }
