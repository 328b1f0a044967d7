/*
 * Keeps the latest runtime events in a fixed ring and writes them out as text. Recording counts
 * the event, allocates the ring if needed, then either folds the event into the newest record or
 * stores a new one at the next index. Dumping walks the held indexes from oldest to newest and
 * passes each record to a writer chosen by its kind, which unpacks the a, b and c fields. The kind
 * is thus the key to the name array, the totals and the writer table, which must agree with the
 * enum. The state is global and has no locking, so callers must not record from several threads at
 * once.
 */
#include "ring.h"

#include <cstdlib>
#include <string>

#include "../io/atomic.h"
#include "../machine/clock.h"

// Indexed by kind. The explicit size rejects surplus names but not a missing one, which would
// leave a null pointer at the end, so each new kind needs its name at the matching position.
const char* const cyc_event_kind_names[CYC_EVENT_KINDS] = {
    "none",        "fds.read",    "fds.write",  "fds.irq",      "fds.ack",    "fds.byte",
    "fds.motor",   "fds.rewind",  "fds.ready",  "fds.end",      "fds.side",   "fds.crc",
    "fds.wrun",    "fds.wblock",  "fds.save",   "fds.load",     "view.valid", "view.reject",
    "view.invalid", "view.exit",  "ram.interp", "view.frame",   "fds.env",    "fds.audio",
    "fds.idreq",   "fds.idbytes", "fds.span",   "fds.hle",      "mod.hook",   "mod.call",
    "mod.fail",    "state",       "video"};

uint8_t cyc_ring_muted;
uint32_t cyc_frame_counter;

namespace {

// Works as a remainder only because the capacity is a power of two: with 1048576 slots, record
// 1048576 lands in slot 0 again and record 1048577 in slot 1.
constexpr uint32_t MASK = CYC_RING_CAPACITY - 1;

// count is the number of records stored since the reset and never wraps to the capacity, so it
// also serves as the next index. totals counts events, including those folded away, and so can
// exceed count.
struct ring_t {
    cyc_event* slots;  // allocated at the first event, never freed
    uint64_t count;
    uint64_t totals[CYC_EVENT_KINDS];
};
ring_t ring;

// Being non-empty also means that the exit handler has been registered.
std::string exit_path;

bool folds(unsigned kind) {
    return kind == CYC_EV_FDS_READ || kind == CYC_EV_RAM_INTERP || kind == CYC_EV_FDS_ENV;
}

// Kinds whose c field is an extra value, not a repeat count.
bool has_extra(unsigned kind) {
    // The test uses ranges of kind numbers, so a kind placed inside 12 to 15 or 24 to 32 is taken
    // to carry an extra value. The dump then leaves out the repeat suffix.
    return (kind >= CYC_EV_FDS_WRUN && kind <= CYC_EV_FDS_LOAD) ||
           (kind >= CYC_EV_FDS_IDREQ && kind <= CYC_EV_VIDEO);
}

// Needs an allocated ring and a count above zero; callers check both first.
cyc_event& newest() { return ring.slots[(ring.count - 1) & MASK]; }

// Merges only with the record just before, so any other event in between ends a run, as does a new
// frame. Disk reads need equal a and b; RAM interpretation needs equal b and keeps the first a;
// envelope events need equal a and take the latest b. The record keeps the cycle of its first
// event. Three equal reads leave c at 2. A full counter starts a new record instead of wrapping.
bool fold_into_newest(unsigned kind, uint16_t a, uint32_t b) {
    if (!folds(kind) || ring.count == 0) return false;
    cyc_event& e = newest();
    if (e.kind != kind || e.frame != cyc_frame_counter || e.c == UINT32_MAX) return false;
    if (kind != CYC_EV_RAM_INTERP && e.a != a) return false;
    if (kind != CYC_EV_FDS_ENV && e.b != b) return false;
    e.c++;
    e.b = b;
    return true;
}

// Detail texts, one writer per kind.
using detail_fn = void (*)(FILE*, const cyc_event&);

const char* pick(const char* const* names, unsigned count, unsigned i) {
    return i < count ? names[i] : "?";
}

void detail_generic(FILE* f, const cyc_event& e) { std::fprintf(f, "addr=%04X value=%08X", e.a, e.b); }

void detail_fds_rw(FILE* f, const cyc_event& e) { std::fprintf(f, "%04X %02X", e.a, e.b & 0xFF); }

void detail_fds_irq(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%s%s", e.b & 1 ? "timer" : "", e.b & 2 ? "disk" : "");
}

void detail_fds_ack(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%04X cleared=%s%s", e.a, e.b & 1 ? "timer " : "", e.b & 2 ? "disk" : "");
}

// b packs the byte into its top 8 bits and the position into the low 24: 0x41000123 prints pos=291
// and 41. Each bit of a adds one word.
void detail_fds_byte(FILE* f, const cyc_event& e) {
    std::fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", e.b & 0xFFFFFF, e.a & 1 ? "wrote" : "read", e.b >> 24,
                 e.a & 2 ? " gap-end" : "", e.a & 4 ? " transfer" : "", e.a & 8 ? " irq" : "",
                 e.a & 0x10 ? " crc" : "", e.a & 0x20 ? " stored" : "");
}

void detail_fds_motor(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%s%s", e.b ? "on" : "off", e.a ? " (end of side)" : "");
}

void detail_fds_rewind(FILE* f, const cyc_event& e) { std::fprintf(f, "delay=%u", e.b); }
void detail_fds_ready(FILE* f, const cyc_event& e) { std::fprintf(f, "pos=%u", e.b); }
void detail_fds_end(FILE* f, const cyc_event& e) { std::fprintf(f, "length=%u", e.b); }

void detail_fds_side(FILE* f, const cyc_event& e) {
    if (e.b == 255) std::fprintf(f, "ejected");
    else std::fprintf(f, "side %u inserted", e.b);
    std::fprintf(f, "%s", e.a == 2 ? " (hle)" : e.a == 1 ? " (power-on)" : "");
}

void detail_fds_crc(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%s acc=%04X", e.a ? "bad" : "good", e.b & 0xFFFF);
}

void detail_fds_wrun(FILE* f, const cyc_event& e) {
    std::fprintf(f, "side=%u from=%u stored=%u changed=%u", e.b >> 24, e.b & 0xFFFFFF, e.c, e.a);
}

void detail_fds_wblock(FILE* f, const cyc_event& e) {
    std::fprintf(f, "side=%u code=%u mark=%u length=%u", e.a >> 8, e.a & 0xFF, e.b, e.c);
}

// Bit 0 of a is success and the bits above it the reason: 5 prints saved (eject), since 5 >> 1 is
// 2. The limit of 9 keeps the index within the five reasons.
void detail_fds_save(FILE* f, const cyc_event& e) {
    static const char* const reasons[] = {"?", "idle", "eject", "exit", "timeout"};
    std::fprintf(f, "%s (%s) sides=%u bytes=%u", e.a & 1 ? "saved" : "FAILED",
                 e.a <= 9 ? reasons[e.a >> 1] : "?", e.b, e.c);
}

void detail_fds_load(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%s sides=%u bytes=%u", e.a ? "mesen-ips" : "save-file", e.b, e.c);
}

void detail_view(FILE* f, const cyc_event& e) { std::fprintf(f, "pc=%04X view=%u", e.a, e.b); }
void detail_view_invalid(FILE* f, const cyc_event& e) { std::fprintf(f, "store=%04X view=%u", e.a, e.b); }
void detail_ram_interp(FILE* f, const cyc_event& e) { std::fprintf(f, "pc=%04X chunk=%04X", e.a, e.b); }

void detail_view_frame(FILE* f, const cyc_event& e) {
    std::fprintf(f, "entries=%u validated=%u", e.b, e.a);
}

void detail_fds_env(FILE* f, const cyc_event& e) {
    std::fprintf(f, "%s gain=%u", e.a ? "mod" : "volume", e.b);
}

void detail_fds_audio(FILE* f, const cyc_event& e) {
    std::fprintf(f, "wave_steps=%u mod_steps=%u", e.b, e.a);
}

void detail_fds_idreq(FILE* f, const cyc_event& e) {
    std::fprintf(f, "id@%04X matches=%X drive=", e.a, e.b);
    if (e.c == 255) std::fprintf(f, "empty");
    else std::fprintf(f, "%u", e.c);
}

// Rebuilds ten bytes, lowest byte first, from b, then c, then a: a b of 0x04030201 prints as 01 02
// 03 04.
void detail_fds_idbytes(FILE* f, const cyc_event& e) {
    uint8_t bytes[10];
    for (int i = 0; i < 4; i++) bytes[i] = uint8_t(e.b >> (8 * i));
    for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(e.c >> (8 * i));
    bytes[8] = uint8_t(e.a);
    bytes[9] = uint8_t(e.a >> 8);
    std::fprintf(f, "id=");
    for (int i = 0; i < 10; i++) std::fprintf(f, i ? " %02X" : "%02X", bytes[i]);
}

// Bit 15 of a is the fast flag, so the frame count has 15 bits: 0x8012 prints load_frames=18 fast.
void detail_fds_span(FILE* f, const cyc_event& e) {
    std::fprintf(f, "first=%u frames=%u load_frames=%u%s", e.b, e.c, e.a & 0x7FFFu,
                 e.a & 0x8000 ? " fast" : "");
}

// a selects the message and with it the meaning of b and c; unknown codes still print all three
// numbers.
void detail_fds_hle(FILE* f, const cyc_event& e) {
    switch (e.a) {
    case 1:
        std::fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", e.b & 1, (e.b >> 1) & 1, e.c);
        break;
    case 2: std::fprintf(f, "keep side=%u matches=%X", e.b, e.c); break;
    case 3: std::fprintf(f, "swap side=%u matches=%X", e.b, e.c); break;
    case 4: std::fprintf(f, "ambiguous matches=%X drive=%u", e.b, e.c); break;
    case 5: std::fprintf(f, "nomatch drive=%u", e.c); break;
    case 6: std::fprintf(f, "wait put_back=%u poll_frames=%u", e.b, e.c); break;
    case 7: std::fprintf(f, "eject side=%u hold=%u", e.b, e.c); break;
    case 8: std::fprintf(f, "insert side=%u round=%u", e.b, e.c); break;
    case 9: std::fprintf(f, "cancel side=%u step=%u", e.b, e.c); break;
    default: std::fprintf(f, "code=%u value=%u length=%u", e.a, e.b, e.c); break;
    }
}

// b carries two 16-bit values, the site in the low half and the handled count in the high half.
void detail_mod_hook(FILE* f, const cyc_event& e) {
    std::fprintf(f, "site=%u pc=%04X fired=%u handled=%u", e.b & 0xFFFF, e.a, e.c, e.b >> 16);
}

void detail_mod_call(FILE* f, const cyc_event& e) {
    std::fprintf(f, "routine=%04X calls=%u instructions=%u", e.a, e.b, e.c);
}

void detail_mod_fail(FILE* f, const cyc_event& e) {
    static const char* const reasons[] = {"?", "budget", "stack", "jam"};
    std::fprintf(f, "routine=%04X %s instructions=%u", e.a, pick(reasons, 4, e.b), e.c);
}

void detail_state(FILE* f, const cyc_event& e) {
    static const char* const actions[] = {"save", "load", "refused"};
    std::fprintf(f, "%s frame=%u bytes=%u", pick(actions, 3, e.a), e.b, e.c);
}

void detail_video(FILE* f, const cyc_event& e) {
    std::fprintf(f, "width=%u mode=%u drawable=%u", e.a, e.b, e.c);
}

// Indexed by kind, in enum order. A kind without an entry would get a null function pointer, and
// dumping it would crash.
constexpr detail_fn details[CYC_EVENT_KINDS] = {
    detail_generic,     detail_fds_rw,      detail_fds_rw,       detail_fds_irq,
    detail_fds_ack,     detail_fds_byte,    detail_fds_motor,    detail_fds_rewind,
    detail_fds_ready,   detail_fds_end,     detail_fds_side,     detail_fds_crc,
    detail_fds_wrun,    detail_fds_wblock,  detail_fds_save,     detail_fds_load,
    detail_view,        detail_view,        detail_view_invalid, detail_view,
    detail_ram_interp,  detail_view_frame,  detail_fds_env,      detail_fds_audio,
    detail_fds_idreq,   detail_fds_idbytes, detail_fds_span,     detail_fds_hle,
    detail_mod_hook,    detail_mod_call,    detail_mod_fail,     detail_state,
    detail_video};

void dump_record(FILE* f, uint64_t index, const cyc_event& e) {
    std::fprintf(f, "%llu %u %llu %s ", (unsigned long long)index, e.frame,
                 (unsigned long long)e.cycle, cyc_event_kind_name(e.kind));
    (e.kind < CYC_EVENT_KINDS ? details[e.kind] : detail_generic)(f, e);
    // c counts the repeats after the first event, so a record with c of 2 stands for three events
    // and prints x3.
    if (e.c != 0 && !has_extra(e.kind)) std::fprintf(f, " x%u", e.c + 1);
    std::fprintf(f, "\n");
}

}  // namespace

// Keeps the allocated slots and their old contents; with count at 0 no index reaches them. The
// mute flag and the exit path also stay as they are.
void cyc_ring_reset() {
    ring.count = 0;
    for (uint64_t& t : ring.totals) t = 0;
    cyc_frame_counter = 0;
}

void cyc_ring_record(unsigned kind, uint16_t a, uint32_t b) {
    if (kind >= CYC_EVENT_KINDS || cyc_ring_muted) return;
    // Counted before allocation and folding, so the totals include folded events and those lost
    // when no memory is available. A failed allocation is tried again at the next event.
    ring.totals[kind]++;
    if (!ring.slots) {
        ring.slots = static_cast<cyc_event*>(std::calloc(CYC_RING_CAPACITY, sizeof(cyc_event)));
        if (!ring.slots) return;
    }
    if (fold_into_newest(kind, a, b)) return;
    ring.slots[ring.count & MASK] = {cyc_hw.cycles, cyc_frame_counter, uint16_t(kind), a, b, 0};
    ring.count++;
}

void cyc_ring_record_ex(unsigned kind, uint16_t a, uint32_t b, uint32_t extra) {
    // Needed although cyc_ring_record checks it too: a muted call stores nothing, and the
    // assignment below would then overwrite c in an older record of the same kind.
    if (cyc_ring_muted) return;
    cyc_ring_record(kind, a, b);
    // The kind comparison skips events that were refused as out of range. Don't use this for a
    // folding kind, whose repeat count would be replaced.
    if (ring.slots && ring.count != 0 && newest().kind == kind) newest().c = extra;
}

uint64_t cyc_ring_count() { return ring.count; }

// After 1048580 records the first four are overwritten, so this returns 4.
uint64_t cyc_ring_oldest() {
    return ring.count > CYC_RING_CAPACITY ? ring.count - CYC_RING_CAPACITY : 0;
}

uint64_t cyc_ring_kind_total(unsigned kind) { return kind < CYC_EVENT_KINDS ? ring.totals[kind] : 0; }

bool cyc_ring_get(uint64_t index, cyc_event* out) {
    // Refuses indexes already overwritten or not yet recorded, and leaves out untouched.
    if (!ring.slots || index < cyc_ring_oldest() || index >= ring.count) return false;
    *out = ring.slots[index & MASK];
    return true;
}

const char* cyc_event_kind_name(unsigned kind) {
    return kind < CYC_EVENT_KINDS ? cyc_event_kind_names[kind] : "?";
}

void cyc_ring_dump(FILE* f, uint32_t first, uint32_t last) {
    uint64_t oldest = cyc_ring_oldest();
    std::fprintf(f, "# cyc event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
                 (unsigned long long)ring.count, (unsigned long long)(ring.count - oldest),
                 (unsigned long long)oldest, CYC_RING_CAPACITY);
    std::fprintf(f, "# totals since power-on (repeats included):");
    for (unsigned k = 1; k < CYC_EVENT_KINDS; k++)
        if (ring.totals[k])
            std::fprintf(f, " %s=%llu", cyc_event_kind_names[k], (unsigned long long)ring.totals[k]);
    std::fprintf(f, "\n# index frame cycle kind detail [xN folded repeats]\n");
    // The header and totals are written even when no ring was allocated.
    if (!ring.slots) return;
    for (uint64_t i = oldest; i < ring.count; i++) {
        const cyc_event& e = ring.slots[i & MASK];
        if (e.frame >= first && e.frame <= last) dump_record(f, i, e);
    }
}

void cyc_ring_dump_at_exit() {
    cyc_output out;
    std::string reason;
    // A failed open abandons the dump silently; the reason text is dropped.
    if (!cyc_output_open(&out, exit_path.c_str(), &reason)) return;
    cyc_ring_dump(out.file, 0, UINT32_MAX);
    cyc_output_commit(&out);
}

void cyc_ring_dump_env() {
    const char* path = std::getenv("ZANDREL_CYC_RING_DUMP");
    // An unset or empty variable disables the dump, and a path already taken makes further calls
    // do nothing, so the handler is registered once.
    if (!path || !*path || !exit_path.empty()) return;
    exit_path = path;
    std::atexit(cyc_ring_dump_at_exit);
}
