/*
 * Reads, holds and writes the settings as INI text. host_settings_load sets the defaults, then
 * host_settings_read fetches the file and parse_line takes it a line at a time, with the current
 * section deciding in apply_key which field a value goes to. Writing goes the other way:
 * write_lines prints the sections into memory, the extension adds its keys, and the finished text
 * goes to the file in one call. number_keys serves both directions, so a new row is read and
 * written alike if write_lines prints its section's numbers.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cyc/io/atomic.h"
#include "cyc/io/read.h"
#include "text.h"

host_settings_t host_settings;

// The slots must agree with host_hle_setting, which maps 0 to AutoSwap and any other slot to
// FastLoad.
const host_hle_axis host_hle_axes[HOST_HLE_AXES] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for.", 0},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed.", 1},
};

namespace {

const cyc_game_mod* game_mod;  // none until the host hands over its cached descriptor

enum class section_kind { ignored, display, audio, input, launcher, fds, game, keyboard, gamepad };

struct section {
    section_kind kind = section_kind::ignored;
    int player = -1;  // keyboard and gamepad sections: 0 or 1, -1 for the shortcuts
};

constexpr struct {
    const char* name;
    section_kind kind;
} plain_sections[] = {
    {"Display", section_kind::display}, {"Audio", section_kind::audio}, {"Input", section_kind::input},
    {"Launcher", section_kind::launcher}, {"FDS", section_kind::fds}, {"Game", section_kind::game},
};

// The integer keys, in the order the file lists them. A flag stores any
// nonzero value as 1; the others are clamped to their range.
struct number_key {
    section_kind section;
    const char* key;
    uint32_t host_settings_t::*field;
    long low;
    long high;
    bool flag;
};

// The section is part of the match, so a plain key such as Enabled counts only under [Audio].
constexpr number_key number_keys[] = {
    {section_kind::display, "WindowScale", &host_settings_t::WindowScale, 1, HOST_WINDOW_SCALE_MAX, false},
    {section_kind::display, "Fullscreen", &host_settings_t::Fullscreen, 0, 2, false},
    {section_kind::display, "IntegerScale", &host_settings_t::IntegerScale, 0, 1, true},
    {section_kind::display, "LinearFilter", &host_settings_t::LinearFilter, 0, 1, true},
    {section_kind::audio, "Enabled", &host_settings_t::Enabled, 0, 1, true},
    {section_kind::audio, "Volume", &host_settings_t::Volume, 0, 100, false},
    {section_kind::launcher, "SkipLauncher", &host_settings_t::SkipLauncher, 0, 1, true},
    {section_kind::game, "ViewMode", &host_settings_t::ViewMode, 0, 2, false},
};

struct hle_word {
    const char* word;
    int8_t value;
};

// -1 leaves the choice to the game; apply_fds refuses a word that is not listed.
constexpr hle_word hle_words[] = {{"on", 1}, {"1", 1}, {"off", 0}, {"0", 0}, {"default", -1}, {"", -1}};

// Cuts the text to N - 1 characters and fills the rest with zeros, so the field always ends in a
// null and keeps no tail of a longer earlier value.
template <size_t N>
void copy_text(char (&out)[N], std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, N - n);
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "Player1" or "Player2" exactly: 0 or 1; -1 for anything else.
int player_of(std::string_view text) {
    if (text.size() != 7 || !starts_with(text, "Player") || (text[6] != '1' && text[6] != '2')) return -1;
    return text[6] - '1';
}

// Keyboard.Player2 gives the keyboard kind with player 1, and Gamepad.Shortcuts the gamepad kind
// with player -1. An unknown name or owner gives an ignored section, so the keys below it are
// skipped and do not fall to the section before.
section parse_section(std::string_view name) {
    for (const auto& row : plain_sections)
        if (host_str_ieq(name, row.name)) return {row.kind};
    for (section_kind kind : {section_kind::keyboard, section_kind::gamepad}) {
        std::string_view prefix = kind == section_kind::keyboard ? "Keyboard." : "Gamepad.";
        if (!starts_with(name, prefix)) continue;
        std::string_view owner = name.substr(prefix.size());
        if (host_str_ieq(owner, "Shortcuts")) return {kind, -1};
        if (int player = player_of(owner); player >= 0) return {kind, player};
    }
    return {};
}

// False when the value is no integer; the setting then keeps its value.
bool store_number(uint32_t* field, const std::string& value, long low, long high, bool flag) {
    // A number out of range is no error: Volume = 150 stores 100, and a flag of -5 stores 1.
    // Clamping comes before the cast, so a negative number cannot wrap to a large unsigned one.
    long number = 0;
    if (!host_parse_int(value.c_str(), &number)) return false;
    *field = uint32_t(flag ? number != 0 : std::clamp(number, low, high));
    return true;
}

// Splits the key after seven characters: Player2Deadzone gives player 1 and the field Deadzone. A
// shorter key fails player_of, so the later substr(7) never starts past the end.
bool apply_input(host_bindings* bindings, std::string_view key, const std::string& value) {
    int player = player_of(key.substr(0, 7));
    if (player < 0) return true;
    std::string_view field = key.substr(7);
    if (host_str_ieq(field, "Source")) return store_number(&bindings->source[player], value, 0, 2, false);
    if (host_str_ieq(field, "Deadzone")) return store_number(&bindings->deadzone[player], value, 0, 100, false);
    if (host_str_ieq(field, "Device")) copy_text(bindings->device[player], value);
    return true;
}

// A word outside the table returns false before the setting is stored, so it keeps its value. Bios
// matches no axis and runs through the loop to the true at the end.
bool apply_fds(host_settings_t* settings, std::string_view key, const std::string& value) {
    if (host_str_ieq(key, "Bios")) copy_text(settings->Bios, value);
    for (const host_hle_axis& axis : host_hle_axes) {
        if (!host_str_ieq(key, axis.key)) continue;
        for (const hle_word& word : hle_words) {
            if (!host_str_ieq(value, word.word)) continue;
            *host_hle_setting(settings, axis.slot) = word.value;
            return true;
        }
        return false;
    }
    return true;
}

// The keyboard and gamepad sections of one owner fill two halves of the same rows: one sets
// scancode, the other pad, and neither touches the other's half.
bool apply_binding(host_bindings* bindings, section where, std::string_view key, const std::string& value) {
    bool players = where.player >= 0;
    host_binding* rows = players ? bindings->player[where.player] : bindings->shortcut;
    unsigned count = players ? HOST_BUTTONS : HOST_SHORTCUTS;
    for (unsigned i = 0; i < count; i++) {
        if (!host_str_ieq(key, players ? host_button_key(i) : host_shortcut_key(i))) continue;
        return where.kind == section_kind::keyboard ? host_key_parse(value.c_str(), &rows[i].scancode)
                                                    : host_pad_parse(value.c_str(), &rows[i].pad);
    }
    return true;
}

// False when the value cannot be read. Keys the section does not know are
// skipped.
bool apply_key(host_settings_t* settings, section where, const std::string& key, const std::string& value,
               const host_settings_extension* ext) {
    // The table goes first, so ViewMode under [Game] is stored here and is not passed to the
    // extension.
    for (const number_key& row : number_keys)
        if (row.section == where.kind && host_str_ieq(key, row.key))
            return store_number(&(settings->*row.field), value, row.low, row.high, row.flag);
    switch (where.kind) {
    case section_kind::input: return apply_input(&settings->bindings, key, value);
    case section_kind::fds: return apply_fds(settings, key, value);
    case section_kind::keyboard:
    case section_kind::gamepad: return apply_binding(&settings->bindings, where, key, value);
    case section_kind::game:
        if (ext && ext->read_key) ext->read_key(ext->user, key.c_str(), value.c_str());
        return true;
    default: return true;
    }
}

void parse_line(host_settings_t* settings, std::string_view line, section* where, const char* path, long number,
                FILE* messages, const host_settings_extension* ext) {
    line = host_trim(line);
    // A comment is known only by its line's first character; a # further on is part of the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        std::string_view name = line.substr(1);
        *where = parse_section(name.substr(0, name.find(']')));
        return;
    }
    // The first equals sign splits the line, so a value such as a file path may hold more of them.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || where->kind == section_kind::ignored) return;
    std::string key(host_trim(line.substr(0, equals)));
    std::string value(host_trim(line.substr(equals + 1)));
    if (!apply_key(settings, *where, key, value, ext) && messages)
        std::fprintf(messages, "%s:%ld: cannot read %s = %s (kept the default)\n", path, number, key.c_str(),
                     value.c_str());
}

void write_section(FILE* file, section_kind kind) {
    for (const auto& row : plain_sections)
        if (row.kind == kind) std::fprintf(file, "[%s]\n", row.name);
}

void write_numbers(FILE* file, const host_settings_t& settings, section_kind kind) {
    for (const number_key& row : number_keys)
        if (row.section == kind) std::fprintf(file, "%s = %u\n", row.key, settings.*row.field);
}

const char* hle_text(int8_t value) { return value > 0 ? "on" : value == 0 ? "off" : "default"; }

// Writes one owner's bindings as two sections, the halves that apply_binding puts together again.
// names has to match the rows: host_button_key for a player's buttons, host_shortcut_key for the
// shortcuts.
void write_bindings(FILE* file, const char* owner, const host_binding* rows, unsigned count,
                    const char* (*names)(unsigned)) {
    std::fprintf(file, "[Keyboard.%s]\n", owner);
    for (unsigned i = 0; i < count; i++) std::fprintf(file, "%s = %s\n", names(i), host_key_name(rows[i].scancode).c_str());
    std::fprintf(file, "[Gamepad.%s]\n", owner);
    for (unsigned i = 0; i < count; i++) std::fprintf(file, "%s = %s\n", names(i), host_pad_name(rows[i].pad).c_str());
}

void write_lines(FILE* file, const host_settings_t& settings) {
    const host_bindings& bindings = settings.bindings;
    std::fputs("# Zandrel cycle-backend settings: the launcher, the in-game menu and the\n"
               "# window write this file. Keys are SDL key and controller names.\n",
               file);
    for (section_kind kind : {section_kind::display, section_kind::audio}) {
        write_section(file, kind);
        write_numbers(file, settings, kind);
    }
    write_section(file, section_kind::input);
    for (unsigned p = 0; p < HOST_PLAYERS; p++) {
        std::fprintf(file, "Player%uSource = %u\n", p + 1, bindings.source[p]);
        std::fprintf(file, "Player%uDevice = %s\n", p + 1, bindings.device[p]);
        std::fprintf(file, "Player%uDeadzone = %u\n", p + 1, bindings.deadzone[p]);
    }
    write_section(file, section_kind::launcher);
    write_numbers(file, settings, section_kind::launcher);
    write_section(file, section_kind::fds);
    std::fputs("# on, off, or default (the game's own setting)\n", file);
    for (const host_hle_axis& axis : host_hle_axes)
        std::fprintf(file, "%s = %s\n", axis.key,
                     hle_text(*host_hle_setting(&settings, axis.slot)));
    std::fputs("# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n", file);
    std::fprintf(file, "Bios = %s\n", settings.Bios);
    for (unsigned p = 0; p < HOST_PLAYERS; p++) {
        char owner[16];
        std::snprintf(owner, sizeof owner, "Player%u", p + 1);
        write_bindings(file, owner, bindings.player[p], HOST_BUTTONS, host_button_key);
    }
    write_bindings(file, "Shortcuts", bindings.shortcut, HOST_SHORTCUTS, host_shortcut_key);
    // [Game] has to stay last: host_settings_text lets the extension append its keys right after
    // this, and they belong under this heading.
    write_section(file, section_kind::game);
    write_numbers(file, settings, section_kind::game);
}

}  // namespace

int8_t* host_hle_setting(host_settings_t* settings, unsigned slot) {
    return slot == 0 ? &settings->AutoSwap : &settings->FastLoad;
}

const int8_t* host_hle_setting(const host_settings_t* settings, unsigned slot) {
    return host_hle_setting(const_cast<host_settings_t*>(settings), slot);
}

void host_settings_use_game_mod(const cyc_game_mod* mod) { game_mod = mod; }

// A mod may leave its hooks null, so both the mod and the hook are tested. The unnamed first
// argument is the extension's user pointer, which is null in host_settings_ext.
void host_settings_read_game_key(void*, const char* key, const char* value) {
    if (game_mod && game_mod->settings_read) game_mod->settings_read(game_mod->user, key, value);
}

void host_settings_write_game_keys(void*, FILE* file) {
    if (game_mod && game_mod->settings_write) game_mod->settings_write(game_mod->user, file);
}

const host_settings_extension host_settings_ext = {nullptr, host_settings_read_game_key,
                                                   host_settings_write_game_keys};

// Starts from a fresh host_settings_t, so that nothing of an earlier load stays behind. The -1
// values leave the two disk settings to the game.
void host_settings_defaults(host_settings_t* settings) {
    *settings = host_settings_t{};
    settings->WindowScale = 3;
    settings->IntegerScale = 1;
    settings->Enabled = 1;
    settings->Volume = 100;
    settings->AutoSwap = -1;
    settings->FastLoad = -1;
    host_bindings_defaults(&settings->bindings);
}

// Changes only what the text names, so the caller sets the defaults first. The section stays in
// force from line to line, and blank lines are counted too, so that the number in a message
// matches the file.
void host_settings_parse(host_settings_t* settings, std::string_view text, const char* path, FILE* messages,
                         const host_settings_extension* ext) {
    section where;
    long number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        parse_line(settings, text.substr(0, end), &where, path, ++number, messages, ext);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

// The settings change only when the file was read. A missing file gives no message and is told
// apart from an unreadable one, because host_settings_load creates the first and must leave the
// second alone.
host_settings_status host_settings_read(host_settings_t* settings, const char* path, FILE* messages,
                                        const host_settings_extension* ext) {
    std::string text, why;
    cyc_read_status got = cyc_read_file(path, HOST_SETTINGS_LIMIT, &text, &why);
    host_settings_status status = got == cyc_read_status::ok        ? host_settings_status::read
                                  : got == cyc_read_status::missing ? host_settings_status::missing
                                                                    : host_settings_status::unreadable;
    if (status == host_settings_status::unreadable && messages)
        std::fprintf(messages, "cannot read the settings file %s: %s; it is left as it is\n", path, why.c_str());
    if (status == host_settings_status::read) host_settings_parse(settings, text, path, messages, ext);
    return status;
}

std::string host_settings_text(const host_settings_t& settings, const host_settings_extension* ext) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (!file) return {};
    write_lines(file, settings);
    if (ext && ext->write_keys) ext->write_keys(ext->user, file);
    bool good = !std::ferror(file);
    // fclose stands first in the && so that the stream is closed even after an error. buffer and
    // size can be relied on only after this call.
    good = std::fclose(file) == 0 && good;
    std::string text = good ? std::string(buffer, size) : std::string();
    // The buffer of open_memstream belongs to the caller, so it is freed after a failure too.
    std::free(buffer);
    return text;
}

// Empty text means that it could not be built, since write_lines always prints a heading; the file
// is then not touched.
bool host_settings_write(const host_settings_t& settings, const char* path, const host_settings_extension* ext) {
    std::string text = host_settings_text(settings, ext);
    return !text.empty() && cyc_write_atomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool host_settings_load(host_settings_t* settings, const char* path, FILE* messages,
                        const host_settings_extension* ext) {
    host_settings_defaults(settings);
    host_settings_status status = host_settings_read(settings, path, messages, ext);
    // A failed write of the defaults gives only a message: the result is still true, and the run
    // goes on with the defaults.
    if (status == host_settings_status::missing && !host_settings_write(*settings, path, ext) && messages)
        std::fprintf(messages, "cannot write the settings file %s\n", path);
    return status != host_settings_status::unreadable;
}
