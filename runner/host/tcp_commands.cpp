/*
 * Turns control requests into actions on the running host: input, disk, pictures, memory, state
 * files and view settings. host_tcp_start picks the port, registers the command rows and then the
 * game mod's, and listens; after that each request reaches one handler with its id and raw line. A
 * handler picks its members out of the line, checks them, acts and sends its own reply, because
 * dispatch ignores the value it returns. Held inputs go through shared tables of frame counts and
 * a ui screenshot is left pending, so those handlers only start the work.
 */
#include "tcp_commands.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bindings.h"
#include "controllers.h"
#include "cyc/app/png.h"
#include "cyc/diag/ring.h"
#include "cyc/disk/save.h"
#include "cyc/disk/sides.h"
#include "cyc/io/atomic.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/hooks.h"
#include "cyc/runtime/mod_api.h"
#include "cyc/runtime/mods.h"
#include "cyc/runtime/present.h"
#include "cyc/runtime/program_info.h"
#include "cyc/state/save_state.h"
#include "exe_dir.h"
#include "host.h"
#include "json.h"
#include "settings.h"
#include "tcp.h"
#include "tcp_disk.h"
#include "window.h"

namespace {

constexpr size_t PATH_TEXT = 1024;
constexpr size_t PATH_QUOTED = 1100;
constexpr size_t LABEL_QUOTED = 96;
constexpr size_t BINDING_LABEL = 64;
constexpr size_t TITLE_QUOTED = 160;
constexpr size_t BODY_QUOTED = 400;
// Tested before a pad is added, not after, so the finished text can pass this limit by one pad
// entry.
constexpr size_t STATE_PADS_LIMIT = 1984;
constexpr size_t STATE_MESSAGE = 256;
constexpr int READ_RAM_MAX = 4096;
constexpr int ADDRESS_SPACE = 0x10000;
constexpr int WINDOW_MIN_W = 64, WINDOW_MIN_H = 60, WINDOW_MAX = 8192;

const char* json_bool(bool value) { return value ? "true" : "false"; }

long frame_now() { return long(host_frame_counter); }

// A string member into a buffer of its size; false when it is missing.
template <size_t N>
bool get_text(const char* line, const char* key, char (&out)[N]) {
    return cyc_json_get_string(line, key, out, N);
}

// The fallback doubles as the output variable, which relies on cyc_json_get_int leaving it alone
// when the member is missing.
int get_int_or(const char* line, const char* key, int fallback) {
    cyc_json_get_int(line, key, &fallback);
    return fallback;
}

// Brings the count into 1 to HOST_HOLD_MAX: -5, 0 and 1 all give 1, and 2 stays 2. A hold is
// therefore never stored as 0, which cyc_tcp_key reads as "not held".
int hold_frames(const char* line) {
    int frames = get_int_or(line, "frames", HOST_HOLD_DEFAULT);
    return frames > HOST_HOLD_MAX ? HOST_HOLD_MAX : frames < 2 ? 1 : frames;
}

void reply_frame(int id) {
    char members[32];
    std::snprintf(members, sizeof members, "\"frame\":%ld", frame_now());
    cyc_tcp_reply_ok(id, members);
}

// The buffer is filled to a fixed size and then cut at the terminator, so the result is shorter
// than size, its quotes included.
std::string quoted(const char* text, size_t size) {
    std::string out(size, '\0');
    cyc_json_quote(text, out.data(), size);
    out.resize(std::strlen(out.c_str()));
    return out;
}

int cyc_tcp_ping(int id, const char*) {
    reply_frame(id);
    return 0;
}

// The open controllers' GUIDs and button bits, while the text is short
// enough.
void append_pads(std::string* members) {
    *members += ",\"pads\":[";
    // Bit b stands for SDL controller button b, so a (0) and start (6) held together give 1 + 64 =
    // 65. The separator depends on i, which works because no open controller is skipped before the
    // loop ends.
    for (int i = 0; i < host_controllers.count && members->size() < STATE_PADS_LIMIT; i++) {
        uint32_t buttons = 0;
        for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++)
            if (SDL_GameControllerGetButton(host_controllers.handles[i], SDL_GameControllerButton(b)))
                buttons |= 1u << b;
        char pad[HOST_DEVICE_TEXT + 48];
        std::snprintf(pad, sizeof pad, "%s{\"guid\":\"%s\",\"buttons\":%u}", i ? "," : "", host_controllers.guid[i],
                      buttons);
        *members += pad;
    }
    *members += "]";
}

// Answers from the current values without changing anything. For a program that is not on disk the
// side is -1, the side count 0, and the HLE and save texts are empty, so a client should look at
// "fds" first. The fixed-size buffers hold only numbers and flags; text of varying length is
// quoted separately and joined in a string.
int cyc_tcp_state(int id, const char*) {
    bool disk = cyc_fds_is_disk_program();
    bool shown = host_notice.visible != 0;
    std::string binding = host_binding_label(host_settings.bindings.shortcut[HOST_SHORTCUT_DISK]);
    if (binding.size() >= BINDING_LABEL) binding.resize(BINDING_LABEL - 1);
    int width = 0, height = 0;
    host_presented_picture(&width, &height);
    char head[256];
    std::snprintf(head, sizeof head, "\"frame\":%ld,\"menu_open\":false,\"fds\":%s,\"side\":%d,\"sides\":%u,"
                  "\"motor\":%s,\"writing\":%s,\"toast\":{\"visible\":%s,\"title\":",
                  frame_now(), json_bool(disk), disk ? int(cyc_fds_inserted_side()) : -1,
                  disk ? unsigned(cyc_fds_side_count()) : 0u, json_bool(cyc_fds_motor_on()),
                  json_bool(cyc_fds_writing()), json_bool(shown));
    std::string members = head;
    // Title and body are sent only while the notice is visible, so text still stored from an
    // earlier notice is not mistaken for a current one.
    members += quoted(shown ? host_notice.title : "", TITLE_QUOTED) + ",\"body\":" +
               quoted(shown ? host_notice.body : "", BODY_QUOTED) + "},\"hle\":" +
               quoted(disk ? host_tcp_hle_label() : "", LABEL_QUOTED) + ",\"disk_save\":" +
               quoted(disk ? cyc_disk_save_text() : "", LABEL_QUOTED) + ",\"disk_binding\":" +
               quoted(binding.c_str(), LABEL_QUOTED);
    char tail[128];
    std::snprintf(tail, sizeof tail, ",\"picture\":[%d,%d],\"dev_ui\":false,\"tarvel_ui\":false,\"native\":%s", width,
                  height, json_bool(cyc_native_mode != 0));
    members += tail;
    append_pads(&members);
    cyc_tcp_reply_ok(id, members.c_str());
    return 0;
}

int cyc_tcp_key(int id, const char* line) {
    char name[64] = "";
    uint32_t scancode = 0;
    get_text(line, "name", name);
    // The scancode indexes host_key_holds below, so it must be under HOST_KEYS; 0 is SDL's unknown
    // key.
    if (!host_key_parse(name, &scancode) || scancode == 0 || scancode >= HOST_KEYS) {
        cyc_tcp_reply_err(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
        return 0;
    }
    // The key-down event is pushed only when the key is not held yet. A repeated request for a
    // held key just sets a new frame count, without a second press.
    if (host_key_holds[scancode] == 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_Scancode(scancode);
        // Both the scancode and the layout's key symbol are filled in, as in a real SDL key event,
        // so code that reads either one sees the same key.
        event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        event.key.windowID = SDL_GetWindowID(host_window());
        // This only queues the event: the reply goes out before the window loop has handled the
        // press.
        SDL_PushEvent(&event);
    }
    host_key_holds[scancode] = hold_frames(line);
    cyc_tcp_reply_ok(id, nullptr);
    return 0;
}

// The buttons of a pad code: one button or a chord; 0 for anything else.
uint32_t pad_buttons(uint32_t code) {
    // A chord code is HOST_PAD_CHORD plus the button mask, so HOST_PAD_CHORD + 65 gives 65, a and
    // start. A single button is stored as its number plus one: code 7 is button 6 and gives 64. A
    // chord with an empty mask gives 0, which the caller refuses.
    if (code >= HOST_PAD_CHORD) return code - HOST_PAD_CHORD;
    if (code >= 1 && code <= HOST_PAD_BUTTONS) return 1u << (code - 1);
    return 0;
}

int cyc_tcp_pad(int id, const char* line) {
    char names[128];
    if (!get_text(line, "buttons", names)) {
        cyc_tcp_reply_err(id,
                          "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")");
        return 0;
    }
    uint32_t code = 0;
    uint32_t buttons = host_pad_parse(names, &code) ? pad_buttons(code) : 0;
    if (buttons == 0) {
        cyc_tcp_reply_err(id, "pad: unknown button names");
        return 0;
    }
    // The virtual controller is attached by the first valid request and reused while its joystick
    // stays open. Events are pumped between attaching and opening, so that SDL has handled the new
    // device before the controllers are opened.
    if (!host_controllers.virtual_joystick) {
        if (!host_attach_virtual_pad()) {
            cyc_tcp_reply_err(id, "pad: no virtual controller");
            return 0;
        }
        SDL_PumpEvents();
        host_open_controllers();
    }
    int frames = hold_frames(line);
    // Buttons that are not named keep the hold they had, so two requests can overlap with
    // different lengths.
    for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++) {
        if (!(buttons >> b & 1)) continue;
        host_pad_holds[b] = frames;
        // The controller button number is used directly as the raw joystick button number, so the
        // virtual pad has to keep SDL's controller button order. SDL applies the value at its next
        // joystick update.
        SDL_JoystickSetVirtualButton(host_controllers.virtual_joystick, int(b), 1);
    }
    cyc_tcp_reply_ok(id, nullptr);
    return 0;
}

// The hold entry of an action name for a player; -1 when there is none.
int action_entry(const char* name, int player) {
    // The hold table has player 1's buttons first, then player 2's, then the shortcuts. Button 3
    // of player 2 is therefore entry HOST_BUTTONS + 3, and shortcut 0 is entry 2 * HOST_BUTTONS.
    // Shortcuts are matched before the player number is checked, so they work with any player
    // value.
    for (unsigned s = 0; s < HOST_SHORTCUTS; s++)
        if (std::strcmp(name, host_shortcut_key(s)) == 0) return int(2 * HOST_BUTTONS + s);
    if (player != 1 && player != 2) return -1;
    for (unsigned b = 0; b < HOST_BUTTONS; b++)
        if (std::strcmp(name, host_button_key(b)) == 0) return (player - 1) * int(HOST_BUTTONS) + int(b);
    return -1;
}

int cyc_tcp_action(int id, const char* line) {
    int player = get_int_or(line, "player", 1);
    char name[32];
    if (!get_text(line, "name", name)) {
        cyc_tcp_reply_err(id, "action: name");
        return 0;
    }
    int frames = hold_frames(line);
    int entry = action_entry(name, player);
    if (entry < 0) {
        cyc_tcp_reply_err(id, "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button "
                              "(a ... right)");
        return 0;
    }
    // Overwrites the remaining count instead of adding to it, so a later request can also shorten
    // a hold.
    host_action_holds[entry] = frames;
    cyc_tcp_reply_ok(id, nullptr);
    return 0;
}

struct disk_do_row {
    const char* word;
    host_disk_op op;
    bool needs_side;
};

// The words a client may send in "do". needs_side marks the operations that are refused without a
// side number.
constexpr disk_do_row disk_do_rows[] = {
    {"press", host_disk_op::press, false},
    {"choose", host_disk_op::choose, true},
    {"eject", host_disk_op::eject, false},
    {"insert", host_disk_op::insert, true},
};

int cyc_tcp_disk(int id, const char* line) {
    // A request without "do" means press; the word is set before the lookup so that it stands when
    // the member is missing.
    char word[16] = "press";
    get_text(line, "do", word);
    int side = get_int_or(line, "side", -1);
    if (!cyc_fds_is_disk_program()) {
        cyc_tcp_reply_err(id, "disk: not a disk program");
        return 0;
    }
    const disk_do_row* row = nullptr;
    for (const disk_do_row& r : disk_do_rows)
        if (std::strcmp(word, r.word) == 0) row = &r;
    if (!row) {
        cyc_tcp_reply_err(id, "disk: do is press, choose, eject or insert");
        return 0;
    }
    // A missing or negative side is refused here, without calling host_tcp_disk_op. A side that is
    // too high is not caught at this point and goes on to that call.
    host_disk_result result = row->needs_side && side < 0
                                  ? host_disk_result::refused
                                  : host_tcp_disk_op(row->op, side, SDL_GetTicks64(), frame_now());
    if (result == host_disk_result::done)
        cyc_tcp_reply_ok(id, nullptr);
    else if (result == host_disk_result::refused)
        cyc_tcp_reply_err(id, "disk: refused (see the drive state)");
    else
        cyc_tcp_reply_err(id, "disk: this build has no disk action controller yet");
    return 0;
}

int cyc_tcp_menu(int id, const char*) {
    cyc_tcp_reply_err(id, "menu: built without tarvel-ui");
    return 0;
}

int cyc_tcp_hle(int id, const char* line) {
    char axis_name[32], value_text[16];
    if (!get_text(line, "axis", axis_name) || !get_text(line, "value", value_text)) {
        cyc_tcp_reply_err(id, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
        return 0;
    }
    unsigned axis = 0;
    while (axis < HOST_HLE_AXES && std::strcmp(axis_name, host_hle_axes[axis].name) != 0) axis++;
    if (axis == HOST_HLE_AXES) {
        cyc_tcp_reply_err(id, "hle: unknown axis");
        return 0;
    }
    // Only "on" and "off" are told apart. "default", like any other word, becomes -1, the value
    // that host_settings uses for the game's own default.
    int value = std::strcmp(value_text, "on") == 0 ? 1 : std::strcmp(value_text, "off") == 0 ? 0 : -1;
    // The running program is switched first, and the setting is stored and written only when that
    // gave a label. An axis that cannot be switched therefore leaves config.ini untouched. The
    // call takes the table index, while the settings byte is found through the row's slot.
    const char* label = host_tcp_hle_toggle(int(axis), value);
    if (!label) {
        cyc_tcp_reply_err(id, "hle: this build has no disk HLE yet");
        return 0;
    }
    *host_hle_setting(&host_settings, host_hle_axes[axis].slot) = int8_t(value);
    host_write_settings();
    std::string members = "\"hle\":" + quoted(label, LABEL_QUOTED);
    cyc_tcp_reply_ok(id, members.c_str());
    return 0;
}

// The two layers answer at different times. The picture layer is written and answered within this
// call; the ui layer only records the request, and its reply is still owed when the handler
// returns.
int cyc_tcp_screenshot(int id, const char* line) {
    char layer[16] = "picture";
    get_text(line, "layer", layer);
    char path[PATH_TEXT];
    if (!get_text(line, "path", path)) {
        cyc_tcp_reply_err(id, "screenshot: path");
        return 0;
    }
    if (std::strcmp(layer, "picture") == 0) {
        int width = 0, height = 0;
        const uint32_t* picture = host_presented_picture(&width, &height);
        host_tcp_reply_written(id, path, picture, width, height);
    } else if (std::strcmp(layer, "ui") == 0) {
        // One waits at a time: an earlier request is told it was replaced.
        if (host_ui_shot.pending) cyc_tcp_reply_err(host_ui_shot.id, "screenshot: replaced by a later ui request");
        host_ui_shot.pending = 1;
        host_ui_shot.id = id;
        // Copies the whole PATH_TEXT array, so host_ui_shot.path must be at least that large. The
        // copy is needed because the local buffer ends with this call.
        std::memcpy(host_ui_shot.path, path, sizeof path);
    } else {
        cyc_tcp_reply_err(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
    }
    return 0;
}

int cyc_tcp_read_ram(int id, const char* line) {
    int address = get_int_or(line, "addr", 0);
    int length = get_int_or(line, "len", 1);
    // The length is checked first, so the subtraction stays in range and the last byte read is at
    // most 0xFFFF. Address 65535 with length 1 passes; with length 2 the limit is 65534 and it is
    // refused.
    if (length < 1 || length > READ_RAM_MAX || address < 0 || address > ADDRESS_SPACE - length) {
        cyc_tcp_reply_err(id, "read_ram: addr, len (<= 4096)");
        return 0;
    }
    // Two digits per byte, and 32 for the member name, quotes and terminator, which need 9. The
    // full 4096 bytes make 8224.
    size_t size = size_t(length) * 2 + 32;
    std::unique_ptr<char[]> members(new (std::nothrow) char[size]);
    if (!members) return 0;
    size_t used = size_t(std::snprintf(members.get(), size, "\"hex\":\""));
    for (int i = 0; i < length; i++) {
        uint8_t byte = 0;
        // A byte that cannot be read is sent as 00, so the digits at position 2 * i still belong
        // to address + i. The client cannot tell such a byte from a real zero.
        if (!cyc_peek(uint16_t(address + i), &byte)) byte = 0;
        used += size_t(std::snprintf(members.get() + used, size - used, "%02X", byte));
    }
    std::snprintf(members.get() + used, size - used, "\"");
    cyc_tcp_reply_ok(id, members.get());
    return 0;
}

int cyc_tcp_ring_dump(int id, const char* line) {
    char path[PATH_TEXT];
    if (!get_text(line, "path", path)) {
        cyc_tcp_reply_err(id, "ring_dump: path [first, last]");
        return 0;
    }
    int first = get_int_or(line, "first", 0);
    // A missing or negative last means up to the end, passed on as UINT32_MAX.
    int last = get_int_or(line, "last", -1);
    cyc_output out;
    std::string reason;
    bool written = cyc_output_open(&out, path, &reason);
    if (written) {
        cyc_ring_dump(out.file, uint32_t(first), last < 0 ? UINT32_MAX : uint32_t(last));
        // The dump counts as written only when the commit succeeds; an open or commit that fails
        // gives the client the same error.
        written = cyc_output_commit(&out);
    }
    if (written)
        cyc_tcp_reply_ok(id, nullptr);
    else
        cyc_tcp_reply_err(id, "cannot write the file");
    return 0;
}

// "save_state" and "load_state".
void cyc_tcp_state_file(int id, const char* line, bool save) {
    char path[PATH_TEXT];
    if (!get_text(line, "path", path)) {
        cyc_tcp_reply_err(id, save ? "save_state: path" : "load_state: path");
        return;
    }
    char message[STATE_MESSAGE] = "";
    // The save flag picks the call, and both fill the same message buffer. On failure that message
    // is the reply, and the steps after a load are skipped.
    if (save ? !cyc_state_save_file(path, message, sizeof message)
             : !cyc_state_load_file(path, message, sizeof message)) {
        cyc_tcp_reply_err(id, message);
        return;
    }
    if (!save) {
        // The host keeps its own frame counter, which must follow the machine's after a load. It
        // is set before the mods are called and before the reply, so the reply carries the frame
        // number of the loaded state.
        host_frame_counter = cyc_frame_counter;
        cyc_mods_after_load();
    }
    reply_frame(id);
}

int cyc_tcp_save_state(int id, const char* line) {
    cyc_tcp_state_file(id, line, true);
    return 0;
}

int cyc_tcp_load_state(int id, const char* line) {
    cyc_tcp_state_file(id, line, false);
    return 0;
}

struct video_word {
    const char* word;
    int mode;
};

// Several words share a mode. They are compared after video_mode has changed the request, so a row
// must be in lower case, at most 15 characters long and free of 'x', '-' and '_'; a row written
// "16x9" could never match.
constexpr video_word video_words[] = {
    {"stock", CYC_VIEW_STOCK}, {"4:3", CYC_VIEW_STOCK},   {"off", CYC_VIEW_STOCK},   {"0", CYC_VIEW_STOCK},
    {"16:9", CYC_VIEW_16_9},   {"21:9", CYC_VIEW_21_9},   {"32:9", CYC_VIEW_32_9},   {"fit", CYC_VIEW_FIT},
    {"adaptive", CYC_VIEW_FIT}, {"auto", CYC_VIEW_FIT},
};

// The mode word in lower case with 'x', '-' and '_' read as ':'; -1 for none.
int video_mode(const char* text) {
    char word[16];
    size_t n = 0;
    for (; text[n] && n < sizeof word - 1; n++) {
        // "16X9", "16-9" and "16_9" all become "16:9" this way. The cast is needed because tolower
        // is undefined for negative char values.
        char c = char(std::tolower(static_cast<unsigned char>(text[n])));
        word[n] = c == 'x' || c == '-' || c == '_' ? ':' : c;
    }
    word[n] = '\0';
    for (const video_word& row : video_words)
        if (std::strcmp(word, row.word) == 0) return row.mode;
    return -1;
}

int cyc_tcp_video(int id, const char* line) {
    char text[16];
    // The mode is optional: without it the command changes nothing and only reports. With it the
    // change comes first, so the reply describes the view after the call.
    if (get_text(line, "mode", text)) {
        int mode = video_mode(text);
        if (mode < 0) {
            cyc_tcp_reply_err(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
            return 0;
        }
        cyc_view_set_mode(mode);
    }
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(host_renderer(), &width, &height);
    char members[160];
    std::snprintf(members, sizeof members,
                  "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
                  cyc_view_mode_name(cyc_view_mode()), cyc_view_width(), cyc_view_native_x0(), width, height,
                  json_bool(cyc_present_has_compositor()));
    cyc_tcp_reply_ok(id, members);
    return 0;
}

int cyc_tcp_window_size(int id, const char* line) {
    int w = 0, h = 0;
    bool given = cyc_json_get_int(line, "w", &w) && cyc_json_get_int(line, "h", &h);
    // Both sizes must be given and in range, or the window is left alone.
    if (!given || w < WINDOW_MIN_W || w > WINDOW_MAX || h < WINDOW_MIN_H || h > WINDOW_MAX) {
        cyc_tcp_reply_err(id, "window_size: w, h");
        return 0;
    }
    // SDL takes this size in screen coordinates, so the drawable in pixels can be larger on a
    // high-density display.
    SDL_SetWindowSize(host_window(), w, h);
    cyc_tcp_reply_ok(id, nullptr);
    return 0;
}

int cyc_tcp_mod_stats(int id, const char*) {
    // The counters start at zero and are widened to unsigned long long below, to match the %llu
    // fields whatever their own type is.
    cyc_hook_counters hooks{};
    cyc_hooks_stats(-1, &hooks);
    cyc_mod_call_counters calls{};
    cyc_mod_call_stats(&calls);
    cyc_present_counters present{};
    cyc_present_stats(&present);
    using ull = unsigned long long;
    char members[512];
    std::snprintf(members, sizeof members,
                  "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,"
                  "\"scopes\":%llu,\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,"
                  "\"composed\":%llu,\"pillarboxed\":%llu,\"native\":%llu",
                  unsigned(cyc_hook_site_count), json_bool(cyc_hooks_armed != 0), ull(hooks.fired),
                  ull(hooks.handled), ull(hooks.mismatched), ull(calls.scopes), ull(calls.calls), ull(calls.cycles),
                  ull(calls.failures), ull(present.composed), ull(present.pillarboxed), ull(present.native));
    cyc_tcp_reply_ok(id, members);
    return 0;
}

int cyc_tcp_quit(int id, const char*) {
    // The reply goes out before the flag is set. Setting the flag only asks for the end; this
    // handler closes nothing itself.
    cyc_tcp_reply_ok(id, nullptr);
    host_quit = 1;
    return 0;
}

struct command_row {
    const char* name;
    const char* summary;
    cyc_tcp_handler handler;
};

// These 17 rows come first in the table of 64, which leaves 47 for the game mod and "help". A mod
// cannot replace a name listed here, since the lookup takes the first match.
constexpr command_row command_rows[] = {
    {"ping", "liveness; the frame counter", cyc_tcp_ping},
    {"state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cyc_tcp_state},
    {"key", "hold an SDL key through the bindings: name, frames", cyc_tcp_key},
    {"pad", "hold virtual game controller buttons: buttons (a+start), frames", cyc_tcp_pad},
    {"action", "hold an action: name (a..right, disk, menu, ...), player, frames", cyc_tcp_action},
    {"disk", "the drive: do press|choose|eject|insert, side", cyc_tcp_disk},
    {"menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cyc_tcp_menu},
    {"hle", "an HLE axis as the menu sets it: axis, value on|off|default", cyc_tcp_hle},
    {"screenshot", "layer picture (the game) | ui (what the window presents), path", cyc_tcp_screenshot},
    {"read_ram", "CPU address space bytes: addr, len", cyc_tcp_read_ram},
    {"ring_dump", "the always-on event ring to a file: path, first, last", cyc_tcp_ring_dump},
    {"save_state", "write a save state (cyc_state.h): path", cyc_tcp_save_state},
    {"load_state", "load a save state: path", cyc_tcp_load_state},
    {"video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cyc_tcp_video},
    {"window_size", "resize the window (Fit follows its drawable): w, h", cyc_tcp_window_size},
    {"mod_stats", "hook sites, isolated calls, compositor counts", cyc_tcp_mod_stats},
    {"quit", "close the window (the disk save is written first)", cyc_tcp_quit},
};

// A decimal port from the environment; 0 when unset, empty or not a number.
int env_port() {
    const char* text = std::getenv("ZANDREL_CYC_TCP");
    if (!text || !*text) return 0;
    long value = std::strtol(text, nullptr, 10);
    // Clamped before it is narrowed to int: 4294967297 becomes INT32_MAX, which cyc_tcp_listen
    // refuses, instead of wrapping round to port 1. Digits followed by other text count up to that
    // text.
    return int(std::clamp(value, long(INT32_MIN), long(INT32_MAX)));
}

// Only whether the file can be opened matters; its content is not read.
bool debug_ini_present() {
    FILE* file = std::fopen(host_exe_dir_path("debug.ini").c_str(), "r");
    if (file) std::fclose(file);
    return file != nullptr;
}

}  // namespace

int host_tcp_wanted_port() {
    // The program option comes first, then the environment, then debug.ini, and 0 means "not set,
    // ask the next". A negative number ends the search as well, and host_tcp_start then opens no
    // port even when debug.ini is there.
    int port = host_options.tcp_port;
    if (port == 0) port = env_port();
    if (port == 0 && debug_ini_present()) port = HOST_TCP_DEBUG_PORT;
    return port;
}

void host_tcp_start() {
    int port = host_tcp_wanted_port();
    if (port <= 0) return;
    // The rows go in before listening, since cyc_tcp_listen adds its own "help" only when none is
    // registered by then.
    for (const command_row& row : command_rows) cyc_tcp_add_command(row.name, row.summary, row.handler);
    const cyc_game_mod* mod = cyc_mods_game_mod();
    if (mod && mod->add_tcp_commands) mod->add_tcp_commands(mod->user);
    if (cyc_tcp_listen(port))
        std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
    else
        std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
    // Output to a pipe or file is buffered, so without the flush a program waiting for the
    // listening line might not see it until much later.
    std::fflush(stdout);
}

void host_tcp_reply_written(int id, const char* path, const uint32_t* pixels, int width, int height) {
    // The file is written before the success reply, so a client can open it as soon as the answer
    // arrives.
    if (!cyc_png_write(path, pixels, width, height)) {
        cyc_tcp_reply_err(id, "cannot write the file");
        return;
    }
    // The extra 48 bytes cover the member names, the brackets and two full-width integers around
    // the quoted path.
    char members[PATH_QUOTED + 48];
    char name[PATH_QUOTED];
    cyc_json_quote(path, name, sizeof name);
    std::snprintf(members, sizeof members, "\"path\":%s,\"size\":[%d,%d]", name, width, height);
    cyc_tcp_reply_ok(id, members);
}
