// Where auto-swap and fast-load are switched on: five sources in rising
// precedence (the translator project's word list, the window settings,
// ZANDREL_FDS_HLE, --fds-hle, the runtime toggle), each a pair of tri-state
// bytes. Resolving picks the strongest source that sets each feature,
// refuses auto-swap where it cannot work, configures the HLE (hle.h), keeps
// a short status label and prints one "fds hle:" line when any source is
// set. It also finds the BIOS's disk-ID check anchor that auto-swap needs,
// and tells the loops when fast-load lets a frame run unpaced.
#pragma once
#include <cstdint>

// Tri-state: negative not set, 0 off, positive on.
struct cyc_fds_hle_pair {
    int8_t auto_swap;
    int8_t fast_load;
};

enum : unsigned {
    CYC_HLE_SOURCE_GAME_TOML,
    CYC_HLE_SOURCE_SETTINGS,
    CYC_HLE_SOURCE_ENV,
    CYC_HLE_SOURCE_CLI,
    CYC_HLE_SOURCE_TOGGLE,
    CYC_HLE_SOURCES,
};

struct cyc_fds_hle_sources_t {
    cyc_fds_hle_pair pairs[CYC_HLE_SOURCES];  // by rising precedence
    uint8_t disk_program;
    uint8_t anchor_known;
    uint32_t side_count;
    uint32_t readable_headers;  // sides whose working track starts with a disk header
};

struct cyc_fds_hle_resolved_t {
    uint8_t on[2];         // by axis: 0 auto-swap, 1 fast-load
    uint8_t refused[2];
    const char* refusal[2];  // null when not refused
    const char* source[2];   // "toggle", "cli", "env", "settings", "game.toml" or "default"
    uint8_t anchor_known;
};

// The two features, in axis order.
struct cyc_fds_hle_feature {
    const char* word;
    const char* settings_key;
    const char* label;
    const char* description;
};
inline constexpr cyc_fds_hle_feature cyc_fds_hle_features[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for."},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed."},
};

struct cyc_fds_anchor {
    uint16_t address;  // 0 none
    uint8_t id_pointer;
    uint8_t expected_count;
    uint8_t expected[3];
};

extern cyc_fds_hle_sources_t cyc_fds_hle_sources;

// A word list into a pair (both start not set). False on an unknown word,
// with bad pointing at it inside the text.
bool cyc_fds_hle_parse_words(const char* text, cyc_fds_hle_pair* out, const char** bad);
// The anchor of the BIOS at that path with that CRC-32: built in for the
// known BIOS, else from the sidecar's hle_id_check and hle_id_pointer; kept
// only when the BIOS bytes there are what the call must be.
cyc_fds_anchor cyc_fds_hle_find_anchor(const char* bios_path, uint32_t bios_crc);
void cyc_fds_hle_resolve();
// The settings pair's entry of an axis (negative: not set); then resolves.
void cyc_fds_hle_set_toggle(unsigned axis, int value);
// The toggle pair's entry of an axis, to the opposite of its resolved state.
const char* cyc_fds_hle_flip(unsigned axis);
const char* cyc_fds_hle_label();
const cyc_fds_hle_resolved_t& cyc_fds_hle_get_resolved();
const cyc_fds_hle_sources_t& cyc_fds_hle_get_sources();

// Fast-load is on and a disk load is in progress.
bool cyc_fds_fast_load_active();
