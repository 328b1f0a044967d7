/*
 * Reduces five tri-state source pairs and a few facts about the disk to one resolved state, which
 * drives the HLE record, the label and the printed line. Parsed words and the toggles only fill
 * pairs; nothing takes effect until a resolve runs, so code that writes the shared sources
 * directly must call it afterwards. The anchor search is separate: it returns an address and
 * leaves the sources and the record untouched.
 */
#include "hle_config.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "../machine/machine.h"
#include "bios.h"
#include "hle.h"

// Pairs start at -1 because 0 is an explicit off: a zeroed toggle pair would override every other
// source.
cyc_fds_hle_sources_t cyc_fds_hle_sources = {
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, 0, 0, 0, 0};

namespace {

cyc_fds_hle_resolved_t resolved;
char label[48] = "HLE OFF";

// What each word sets: -2 leaves the feature alone.
struct hle_word {
    const char* word;
    int8_t auto_swap;
    int8_t fast_load;
};

constexpr int8_t KEEP = -2;
constexpr hle_word words[] = {
    {"auto-swap", 1, KEEP},   {"fast-load", KEEP, 1}, {"no-auto-swap", 0, KEEP}, {"no-fast-load", KEEP, 0},
    {"all", 1, 1},            {"on", 1, 1},           {"off", 0, 0},             {"none", 0, 0},
};

// Sources by falling precedence, with their names.
constexpr struct {
    // The order of this table decides which source wins, not the enum's values.
    unsigned index;
    const char* name;
} precedence[] = {
    {CYC_HLE_SOURCE_TOGGLE, "toggle"}, {CYC_HLE_SOURCE_CLI, "cli"},
    {CYC_HLE_SOURCE_ENV, "env"},       {CYC_HLE_SOURCE_SETTINGS, "settings"},
    {CYC_HLE_SOURCE_GAME_TOML, "game.toml"},
};

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '+'; }

// The length test comes first, as text is not terminated at n and word[i] must stay in bounds.
// Case and underscores are folded, so "Auto_Swap" matches "auto-swap".
bool same_word(const char* text, size_t n, const char* word) {
    if (std::strlen(word) != n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        if ((c == '_' ? '-' : c) != word[i]) return false;
    }
    return true;
}

int8_t& entry(cyc_fds_hle_pair& pair, unsigned axis) { return axis == 0 ? pair.auto_swap : pair.fast_load; }

// Why a feature asked for cannot be on, or null: auto-swap needs the
// anchor and a disk of several sides, each with a readable header.
const char* refusal(unsigned axis, const cyc_fds_hle_sources_t& s) {
    // The first failing test supplies the reported reason.
    if (!s.disk_program) return "not a Famicom Disk System program";
    if (axis == 1) return nullptr;
    if (!s.anchor_known) return "no disk-ID check anchor is known for this BIOS";
    if (s.side_count < 2) return "the image has one side";
    if (s.readable_headers < s.side_count) return "a side has no readable disk header";
    return nullptr;
}

void resolve_axis(unsigned axis) {
    const cyc_fds_hle_sources_t& s = cyc_fds_hle_sources;
    int8_t value = 0;
    resolved.source[axis] = "default";
    for (const auto& p : precedence) {
        cyc_fds_hle_pair pair = s.pairs[p.index];
        // Only a negative entry falls through; an explicit 0 ends the search, so off from the
        // command line beats on from the settings.
        if (entry(pair, axis) < 0) continue;
        value = entry(pair, axis);
        resolved.source[axis] = p.name;
        break;
    }
    const char* why = nullptr;
    // Asked only for a feature that is wanted, so one switched off shows as "off" and not as
    // "REFUSED".
    if (value > 0) why = refusal(axis, s);
    resolved.on[axis] = value > 0 && !why;
    resolved.refused[axis] = why != nullptr;
    resolved.refusal[axis] = why;
}

bool any_source_set() {
    // An explicit off counts as set too, so it also gets the line printed.
    for (const cyc_fds_hle_pair& p : cyc_fds_hle_sources.pairs)
        if (p.auto_swap >= 0 || p.fast_load >= 0) return true;
    return false;
}

void print_line() {
    std::printf("fds hle:");
    for (unsigned axis = 0; axis < 2; axis++) {
        const char* state = resolved.on[axis] ? "on" : resolved.refused[axis] ? "REFUSED" : "off";
        std::printf("%s %s %s (%s)%s%s", axis ? "," : "", cyc_fds_hle_features[axis].word, state,
                    resolved.source[axis], resolved.refused[axis] ? ": " : "",
                    resolved.refused[axis] ? resolved.refusal[axis] : "");
    }
    std::printf("\n");
}

}  // namespace

bool cyc_fds_hle_parse_words(const char* text, cyc_fds_hle_pair* out, const char** bad) {
    *out = {-1, -1};
    for (const char* p = text ? text : ""; *p;) {
        while (separator(*p)) p++;
        if (!*p) break;
        size_t n = 0;
        while (p[n] && !separator(p[n])) n++;
        const hle_word* found = nullptr;
        for (const hle_word& w : words)
            if (same_word(p, n, w.word)) found = &w;
        if (!found) {
            if (bad) *bad = p;
            return false;
        }
        // Later words override earlier ones: "all,no-fast-load" first gives 1 and 1, then 1 and 0.
        // After an unknown word, out keeps what the words before it set.
        if (found->auto_swap != KEEP) out->auto_swap = found->auto_swap;
        if (found->fast_load != KEEP) out->fast_load = found->fast_load;
        p += n;
    }
    return true;
}

cyc_fds_anchor cyc_fds_hle_find_anchor(const char* bios_path, uint32_t bios_crc) {
    cyc_fds_anchor a{};
    if (bios_crc == CYC_FDS_BIOS_CRC32) {
        a = {0xE445, 0x00, 3, {0x20, 0xE3, 0xE6}};  // JSR $E6E3
    } else {
        uint32_t check = 0, pointer = 0;
        cyc_fds_sidecar_lines(bios_path, [&](const char* line) {
            cyc_fds_sidecar_hex(line, "hle_id_check", &check);
            cyc_fds_sidecar_hex(line, "hle_id_pointer", &pointer);
        });
        // Tested after the cut to 16 bits, so 0x10000 counts as no address.
        if (uint16_t(check) == 0) return {};
        // The call's target is not known here, so only the opcode is compared.
        a = {uint16_t(check), uint8_t(pointer), 1, {0x20, 0, 0}};  // a JSR
    }
    if (a.address < 0xE000) return {};
    for (unsigned i = 0; i < a.expected_count; i++) {
        uint8_t byte = 0;
        // One unreadable or different byte drops the anchor, so the BIOS must be readable through
        // cyc_peek before this runs.
        if (!cyc_peek(uint16_t(a.address + i), &byte) || byte != a.expected[i]) return {};
    }
    return a;
}

void cyc_fds_hle_resolve() {
    resolve_axis(0);
    resolve_axis(1);
    resolved.anchor_known = cyc_fds_hle_sources.disk_program && cyc_fds_hle_sources.anchor_known;
    // The two addresses are passed on as the record holds them; only the switches come from the
    // resolve.
    cyc_fds_hle_config c{resolved.on[0], resolved.on[1], cyc_fds_hle.id_check, cyc_fds_hle.id_pointer};
    cyc_fds_hle_configure(c);
    // With fast-load on and auto-swap refused this gives "HLE FAST (NO SWAP)".
    std::snprintf(label, sizeof label, "HLE%s%s%s%s", resolved.on[0] ? " SWAP" : "", resolved.on[1] ? " FAST" : "",
                  resolved.on[0] || resolved.on[1] ? "" : " OFF", resolved.refused[0] ? " (NO SWAP)" : "");
    if (any_source_set()) print_line();
}

void cyc_fds_hle_set_toggle(unsigned axis, int value) {
    if (axis < 2) entry(cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_SETTINGS], axis) = int8_t(value < 0 ? -1 : value > 0);
    cyc_fds_hle_resolve();
    std::fflush(stdout);
}

const char* cyc_fds_hle_flip(unsigned axis) {
    // Flips the resolved state, not the stored entry: a refused feature resolves to 0, so each
    // flip asks for it again. The entry then stays set and outranks the other sources.
    if (axis < 2) entry(cyc_fds_hle_sources.pairs[CYC_HLE_SOURCE_TOGGLE], axis) = int8_t(!resolved.on[axis]);
    cyc_fds_hle_resolve();
    std::fflush(stdout);
    return label;
}

// The pointer is to a static buffer that the next resolve rewrites.
const char* cyc_fds_hle_label() { return label; }
const cyc_fds_hle_resolved_t& cyc_fds_hle_get_resolved() { return resolved; }
const cyc_fds_hle_sources_t& cyc_fds_hle_get_sources() { return cyc_fds_hle_sources; }

bool cyc_fds_fast_load_active() { return resolved.on[1] && cyc_fds_hle_busy(); }
