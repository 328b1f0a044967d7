/*
 * Turns the command line into a cyc_runner_options, driven by a table with one row per option.
 * cyc_runner_parse_options takes the first argument without a dash as the image, looks the others
 * up in the table and lets the row's function check and store the values; what the table does not
 * take goes to the game's own option parser. Save-state requests and disk events go to shared
 * lists outside the struct. Text values are kept as pointers into argv, so argv must outlive the
 * options.
 */
#include "options.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "disk_events.h"
#include "../runtime/mods.h"

// Filled by cyc_parse_save_state_at in command-line order, and not part of cyc_runner_options, so
// a second parse in one process would add to it.
std::vector<cyc_save_state_request> cyc_save_state_requests;

namespace {

using options = cyc_runner_options;

// A whole decimal number (a "-" allowed for signed fields) that fills the
// text and fits the field; anything else leaves the field as it was.
template <typename T>
bool number(const char* text, T* out) {
    const char* end = text + std::strlen(text);
    // from_chars takes no leading blanks or "+" and reports a value out of range instead of
    // clamping it. The test that it stopped at the end refuses text such as "12x".
    auto [stop, error] = std::from_chars(text, end, *out);
    return error == std::errc() && stop == end && stop != text;
}

// The word's position in the list becomes the option's value.
bool pick(const char* word, std::initializer_list<const char*> words, int32_t* out) {
    // The order of the words is the meaning of the value: for {"pattern", "zeros", "ones"},
    // "zeros" stores 1. Reordering a list, or adding a word in front, changes what the rest of the
    // runner receives.
    int32_t i = 0;
    for (const char* w : words) {
        if (std::strcmp(word, w) == 0) {
            *out = i;
            return true;
        }
        i++;
    }
    return false;
}

bool present_size(const char* text, options& o) {
    int w = 0, h = 0;
    // Both sizes must be positive before either field is written, because main takes a width above
    // 0 as the sign that a size was given.
    if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
    o.present_width = w;
    o.present_height = h;
    return true;
}

bool boot_side(const char* text, options& o) {
    o.fds_boot_side = std::strcmp(text, "none") == 0 ? -1 : cyc_parse_disk_side(text);
    // "none" and a refused side both leave a negative number in the field, so the word is compared
    // again to tell the valid choice from the error.
    return o.fds_boot_side >= 0 || std::strcmp(text, "none") == 0;
}

// The parser acts on HEADLESS alone; the other kinds only group the rows. A HEADLESS option
// therefore switches the whole run, while an ANY option such as --present-out leaves the choice to
// the others.
enum group : uint8_t { ANY, HEADLESS, WINDOW, DISK };

// One row of the table. A row whose function can return false needs a message in bad, since the
// parser passes it to fprintf as the format; null is for rows that always accept. The format gets
// the option name and then the first value, and may use fewer of them but no more.
struct option_row {
    const char* name;
    uint8_t values;   // arguments that must follow the option
    group kind;       // HEADLESS rows make the run headless
    const char* bad;  // message for a refused value, formatted with the option name
    // v points at the argument after the option. The parser has checked that as many arguments
    // follow as the row's values says, so a function must not read beyond that.
    bool (*take)(options& o, const char* name, char** v);
};

// Window options are not interpreted here. They wait in order until main hands them to the host,
// which it does only for a run that is not headless.
bool window(options& o, const char* name, char** v) {
    o.window_options.emplace_back(name, v[0]);
    return true;
}

// A number for the window host: checked by the rule of every number here,
// then handed on as given.
bool window_number(options& o, const char* name, char** v) {
    int32_t checked = 0;
    return number(v[0], &checked) && window(o, name, v);
}

// The value is passed as well but not used by this format, which printf allows.
constexpr const char* FRAME_RANGE_BAD = "%s: expected FIRST:LAST\n";
// Formatted with the option name and its value.
constexpr const char* NUMBER_BAD = "%s: '%s' is not a decimal number in range\n";

// clang-format off
constexpr option_row option_table[] = {
    {"--interp-only", 0, ANY, nullptr, [](options& o, const char*, char**) { return o.interp_only = true; }},
    {"--align", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.align); }},
    {"--scale", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.scale); }},
    {"--ram-init", 1, ANY, "--ram-init: zeros, ones or pattern\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"pattern", "zeros", "ones"}, &o.ram_init); }},
    {"--console", 1, ANY, "--console: nes, famicom or default\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"default", "nes", "famicom"}, &o.console); }},
    {"--save-file", 1, ANY, nullptr, [](options& o, const char*, char** v) { o.save_file = v[0]; return true; }},
    {"--datach-save-file", 1, ANY, nullptr, [](options& o, const char*, char** v) { o.datach_save_file = v[0]; return true; }},
    {"--barcode", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.barcode = v[0]; return true; }},
    {"--barcode-frame", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.barcode_frame); }},
    {"--barcode-module-cycles", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.barcode_module_cycles); }},
    {"--mods-root", 1, ANY, nullptr, [](options& o, const char*, char** v) { o.mods_root = v[0]; return true; }},
    {"--present-out", 1, ANY, nullptr, [](options& o, const char*, char** v) { o.present_out = v[0]; return true; }},
    {"--present-every", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.present_every); }},
    {"--present-size", 1, ANY, "--present-size: WxH\n", [](options& o, const char*, char** v) { return present_size(v[0], o); }},

    {"--headless", 0, HEADLESS, nullptr, [](options&, const char*, char**) { return true; }},
    {"--frames", 1, HEADLESS, NUMBER_BAD,
     [](options& o, const char*, char** v) { return o.frames_given = number(v[0], &o.frames); }},
    {"--acccoin", 0, HEADLESS, nullptr, [](options& o, const char*, char**) { return o.acccoin = true; }},
    {"--spam", 2, HEADLESS, "%s: expected PAGE ROW, two decimal numbers\n",
     [](options& o, const char*, char** v) { return number(v[0], &o.spam_page) && number(v[1], &o.spam_row); }},
    {"--spam-seed", 1, ANY, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.spam_seed); }},
    {"--spam-no-dpad", 0, ANY, nullptr, [](options& o, const char*, char**) { return o.spam_no_dpad = true; }},
    {"--input", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.input = v[0]; return true; }},
    {"--hash-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.hash_out = v[0]; return true; }},
    {"--trace-frame", 1, HEADLESS, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.trace_frame); }},
    {"--trace-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.trace_out = v[0]; return true; }},
    {"--screenshot", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.screenshot = v[0]; return true; }},
    {"--shot-every", 1, HEADLESS, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.shot_every); }},
    {"--state-frame", 1, HEADLESS, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.state_frame); }},
    {"--state-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.state_out = v[0]; return true; }},
    {"--mem-frame", 1, HEADLESS, NUMBER_BAD, [](options& o, const char*, char** v) { return number(v[0], &o.mem_frame); }},
    {"--mem-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.mem_out = v[0]; return true; }},
    {"--wav-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.wav_out = v[0]; return true; }},
    {"--frame-log", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.frame_log = v[0]; return true; }},
    {"--ring-out", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.ring_out = v[0]; return true; }},
    {"--save-state", 1, HEADLESS, "--save-state: FRAME:FILE\n",
     [](options&, const char*, char** v) { return cyc_parse_save_state_at(v[0]); }},
    {"--load-state", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.load_state = v[0]; return true; }},
    {"--realtime", 0, HEADLESS, nullptr, [](options& o, const char*, char**) { return o.realtime = true; }},
    {"--miss-log", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.miss_log = v[0]; return true; }},
    {"--capture-log", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.capture_log = v[0]; return true; }},
    {"--ram-view-list", 1, HEADLESS, nullptr, [](options& o, const char*, char** v) { o.ram_view_list = v[0]; return true; }},
    {"--frame-log-at", 1, ANY, "--frame-log-at: vblank or mesen\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"vblank", "mesen"}, &o.frame_log_at); }},
    {"--frame-log-frames", 1, ANY, FRAME_RANGE_BAD,
     [](options& o, const char*, char** v) { return cyc_parse_frame_range(v[0], &o.frame_log_first, &o.frame_log_last); }},
    {"--ring-frames", 1, ANY, FRAME_RANGE_BAD,
     [](options& o, const char*, char** v) { return cyc_parse_frame_range(v[0], &o.ring_first, &o.ring_last); }},

    {"--fds-bios", 1, DISK, nullptr, [](options& o, const char*, char** v) { o.fds_bios = v[0]; return true; }},
    {"--fds-boot-disk", 1, DISK, "--fds-boot-disk: none or a side\n", [](options& o, const char*, char** v) { return boot_side(v[0], o); }},
    {"--fds-event", 1, DISK, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n",
     [](options&, const char*, char** v) { return cyc_parse_fds_event(v[0]); }},
    {"--fds-profile", 1, DISK, "--fds-profile: mesen, mesen2 or hardware\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"mesen", "mesen2", "hardware"}, &o.fds_profile); }},
    {"--fds-crc", 1, DISK, "--fds-crc: computed or mesen\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"computed", "mesen"}, &o.fds_crc); }},
    {"--fds-crc-check", 0, DISK, nullptr, [](options& o, const char*, char**) { return o.fds_crc_check = true; }},
    {"--fds-write-protect", 0, DISK, nullptr, [](options& o, const char*, char**) { return o.fds_write_protect = true; }},
    {"--fds-write-at", 1, DISK, "--fds-write-at: head or mesen\n",
     [](options& o, const char*, char** v) { return pick(v[0], {"head", "mesen"}, &o.fds_write_at); }},
    {"--fds-import-ips", 1, DISK, nullptr, [](options& o, const char*, char** v) { o.fds_import_ips = v[0]; return true; }},
    {"--fds-export-ips", 1, DISK, nullptr, [](options& o, const char*, char** v) { o.fds_export_ips = v[0]; return true; }},
    {"--no-save", 0, DISK, nullptr, [](options& o, const char*, char**) { return o.no_save = true; }},
    {"--fds-hle", 1, DISK, nullptr, [](options& o, const char*, char** v) { o.fds_hle = v[0]; return true; }},

    {"--virtual-pad", 1, WINDOW, nullptr, window},
    {"--exit-after", 1, WINDOW, NUMBER_BAD, window_number},
    {"--config", 1, WINDOW, nullptr, window},
    {"--tcp", 1, WINDOW, NUMBER_BAD, window_number},
    {"--hidden", 0, WINDOW, nullptr,
     [](options& o, const char* name, char**) { o.window_options.emplace_back(name, ""); return true; }},
};
// clang-format on

const option_row* find_option(const char* arg) {
    // Names must match exactly: no short forms, and no "--name=value".
    for (const option_row& row : option_table)
        if (std::strcmp(arg, row.name) == 0) return &row;
    return nullptr;
}

// A whole decimal number of 0 or more that fills [text, end).
bool whole_frame(const char* text, const char* end, long* out) {
    // strtol would skip blanks and take a sign, so the first character must be a digit. The number
    // may be followed by more text, as in "120:FILE", and is whole only if strtol stops exactly at
    // end.
    if (text == end || *text < '0' || *text > '9') return false;
    char* stop = nullptr;
    *out = std::strtol(text, &stop, 10);
    // The upper limit lets callers cast the frame to int32_t without loss.
    return stop == end && *out >= 0 && *out <= INT32_MAX;
}

}  // namespace

bool cyc_runner_parse_options(int argc, char** argv, cyc_runner_options* out) {
    cyc_runner_options& o = *out;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Only the first argument without a dash becomes the image; a second one has no row and
        // goes on to the game's option parser.
        if (arg[0] != '-' && !o.image) {
            o.image = arg;
            continue;
        }
        const option_row* row = arg[0] == '-' ? find_option(arg) : nullptr;
        // The values must fit inside argv: with argc 4, "--align" at index 2 has its value at 3,
        // but at index 3 it has none and falls through to the game's parser, which may leave it to
        // be reported as unknown. A value may itself start with "-", so "--align -1" is read as a
        // number.
        if (row && i + row->values < argc) {
            if (!row->take(o, row->name, argv + i + 1)) {
                std::fprintf(stderr, row->bad, row->name, row->values ? argv[i + 1] : "");
                return false;
            }
            // Once set, the flag stays set, wherever the headless option stands on the line.
            o.headless = o.headless || row->kind == HEADLESS;
            // Steps over the values only; the loop's own increment passes the option name, so
            // "--spam 3 1" advances by three in all.
            i += row->values;
            continue;
        }
        bool needs_value = false;
        // The index goes by address so that the game's parser can move it past a value it takes.
        // The messages below use arg, which still names the option even if the index has moved.
        if (!cyc_game_option_parse(argc, argv, &i, &needs_value)) {
            std::fprintf(stderr, "unknown argument: %s\n", arg);
            return false;
        }
        if (needs_value) {
            std::fprintf(stderr, "%s needs a value\n", arg);
            return false;
        }
    }
    // The row runner drives the controller, so the AccuracyCoin driver never
    // reaches its end: only --frames could stop such a run.
    if (o.acccoin && o.spam_page >= 0 && !o.frames_given) {
        std::fputs("--spam with --acccoin needs --frames\n", stderr);
        return false;
    }
    return true;
}

// The text is written by hand and not built from option_table, so a new row needs its entry here
// too. It is also a printf format, in which a literal percent sign must be doubled. Main prints it
// when neither the command line nor the program descriptor names an image.
void cyc_runner_usage(FILE* stream, const char* program) {
    std::fprintf(stream,
                 "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n"
                 "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n"
                 "       [--datach-save-file FILE] (shared internal EEPROM)\n"
                 "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]\n"
                 "       headless: [--frames N] [--acccoin] [--hash-out FILE]\n"
                 "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]\n"
                 "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n"
                 "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n"
                 "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n"
                 "       [--console nes|famicom|default]\n"
                 "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]\n"
                 "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]\n"
                 "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]\n"
                 "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]\n"
                 "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]\n"
                 "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]\n"
                 "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]\n"
                 "       [--present-out FILE [--present-every N] [--present-size WxH]]\n",
                 program);
    cyc_game_options_usage(stream);
}

// Reads "FIRST:LAST", so "100:200" gives 100 and 200, and "5:5" is valid. Both outputs are written
// even when the text is refused, with last at -1 if the colon is missing, so use them only after a
// true result.
bool cyc_parse_frame_range(const char* text, long* first, long* last) {
    char* end = nullptr;
    *first = std::strtol(text, &end, 10);
    *last = -1;
    if (end == text || *end != ':') return false;
    const char* second = end + 1;
    *last = std::strtol(second, &end, 10);
    // Refuses an empty second number, text after it, a negative start and a reversed range such as
    // "200:100". As first is at most last, the one upper limit covers both.
    return end != second && *end == '\0' && *first >= 0 && *first <= *last && *last <= INT32_MAX;
}

bool cyc_parse_save_state_at(const char* text) {
    // The split is at the first colon, so the file name may hold others: "60:C:/a.sav" is frame 60
    // and file "C:/a.sav".
    const char* colon = std::strchr(text, ':');
    long frame = 0;
    if (!colon || !whole_frame(text, colon, &frame) || colon[1] == '\0') return false;
    cyc_save_state_requests.push_back({int32_t(frame), colon + 1});
    return true;
}

bool cyc_parse_fds_event(const char* text) {
    // The text is split by writing into it, so a copy is used and argv stays as it was. The copy
    // holds 63 characters and longer text is cut. The action and side point into it and end with
    // this call.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    char* colon = std::strchr(buffer, ':');
    long frame = 0;
    if (!colon || !whole_frame(buffer, colon, &frame)) return false;
    char* action = colon + 1;
    char* side = std::strchr(action, '=');
    // Ends the action at the "=" and moves side past it: "300:insert=SIDE" gives "insert" and
    // "SIDE", while "300:eject" leaves side null.
    if (side) *side++ = '\0';
    return cyc_disk_event_add(int32_t(frame), action, side);
}
