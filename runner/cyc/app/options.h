// The runner's command line: the option record that cyc_runner_main fills,
// the walk that fills it, the usage text, and the small value parsers the
// Part's options share.
//
// Options match by exact, case-sensitive comparison of the whole argument,
// and a value option only when all its values follow it; anything no table
// matches is offered to the game mod's options, then refused. A number must
// be a whole decimal number that fills its value and fits its field. The
// options of subsystems this build does not have yet are refused. File and
// text values point into argv. Any option of the headless group makes the
// run headless. Window options are collected in order for the window host.
#pragma once
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

struct cyc_runner_options {
    const char* image = nullptr;
    bool headless = false;

    bool interp_only = false;
    int32_t align = 0;
    int32_t scale = 0;
    int32_t ram_init = 0;   // 0 pattern, 1 zeros, 2 ones
    int32_t console = -1;   // -1 not given; 0 default, 1 nes, 2 famicom
    const char* save_file = nullptr;
    const char* datach_save_file = nullptr;
    const char* barcode = nullptr;
    long barcode_frame = 0;
    uint32_t barcode_module_cycles = 1000;
    const char* mods_root = nullptr;
    const char* present_out = nullptr;
    long present_every = 0;
    int32_t present_width = 0;  // --present-size, 0 when not given
    int32_t present_height = 0;

    long frames = 600;
    bool frames_given = false;
    bool acccoin = false;
    int32_t spam_page = -1;  // -1: no row runner
    int32_t spam_row = 0;
    uint32_t spam_seed = 1;
    bool spam_no_dpad = false;
    const char* input = nullptr;
    const char* hash_out = nullptr;
    long trace_frame = -1;
    const char* trace_out = nullptr;
    const char* screenshot = nullptr;
    long shot_every = 0;
    long state_frame = -1;
    const char* state_out = nullptr;
    long mem_frame = -1;
    const char* mem_out = nullptr;
    const char* wav_out = nullptr;
    const char* frame_log = nullptr;
    const char* ring_out = nullptr;
    const char* load_state = nullptr;
    bool realtime = false;
    const char* miss_log = nullptr;
    const char* capture_log = nullptr;
    const char* ram_view_list = nullptr;
    int32_t frame_log_at = 0;  // 0 vblank, 1 mesen
    long frame_log_first = 0;
    long frame_log_last = -1;  // -1: no last frame
    long ring_first = 0;
    long ring_last = -1;

    const char* fds_bios = nullptr;
    int32_t fds_boot_side = 0;  // -1 leaves the drive empty
    int32_t fds_profile = 0;    // 0 mesen, 1 mesen2, 2 hardware
    int32_t fds_crc = 0;        // 0 computed, 1 mesen
    int32_t fds_write_at = 0;   // 0 head, 1 mesen
    bool fds_crc_check = false;
    bool fds_write_protect = false;
    const char* fds_import_ips = nullptr;
    const char* fds_export_ips = nullptr;
    bool no_save = false;
    const char* fds_hle = nullptr;

    // (name, value) of each window option, in command-line order; --hidden
    // has an empty value.
    std::vector<std::pair<const char*, const char*>> window_options;
};

struct cyc_save_state_request {
    int32_t frame;
    const char* path;
};

// One entry per --save-state, in command-line order.
extern std::vector<cyc_save_state_request> cyc_save_state_requests;

// Walks argv from index 1 into the record. False after printing the reason
// on standard error.
bool cyc_runner_parse_options(int argc, char** argv, cyc_runner_options* out);
// The usage text with the program name, then the game options block.
void cyc_runner_usage(FILE* stream, const char* program);

// "FIRST:LAST", both decimal; true when 0 <= first <= last <= INT32_MAX.
// Both outputs are written even when the text is refused.
bool cyc_parse_frame_range(const char* text, long* first, long* last);
// "FRAME:FILE" with a frame of 0 or more and a non-empty file name: appends
// a save-state request.
bool cyc_parse_save_state_at(const char* text);
// "FRAME:ACTION[=SIDE]": adds a scheduled disk event.
bool cyc_parse_fds_event(const char* text);
