/*
 * Keeps the list of open controllers, plays scripted steps into a virtual joystick and copies the
 * open controllers' state into the input snapshot. Loading a script fills the step list and then
 * attaches the joystick; each apply call sends the steps that have come due. Those values return
 * through SDL like real input, so they reach the snapshot only once the virtual device has been
 * opened among the controllers. Everything is kept in the two globals below.
 */
#include "controllers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cyc/io/read.h"
#include "window.h"

// Static storage starts both globals zeroed: no open controllers, no virtual joystick and the
// script at its first step.
host_controllers_t host_controllers;
host_virtual_pad_script_t host_virtual_pad_script;

namespace {

constexpr size_t SCRIPT_PIECE = 255;             // characters read as one line at most
constexpr uint64_t SCRIPT_LIMIT = 64u << 20;     // the largest script read

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// One input's effect on the step.
void apply_code(host_virtual_pad_step* step, uint32_t code) {
    // Buttons add up over a line, while a second input on the same axis replaces the first. Chords
    // are tested before axes because their codes also lie above HOST_PAD_AXIS.
    if (code >= 1 && code < HOST_PAD_AXIS) {
        if (code - 1 < 32) step->buttons |= 1u << (code - 1);
    } else if (code >= HOST_PAD_CHORD) {
        step->buttons |= code - HOST_PAD_CHORD;
    } else if (code >= HOST_PAD_AXIS) {
        // Code 103 gives axis 1, and being odd pushes it to 32767; code 102 pushes the same axis
        // to -32768.
        uint32_t axis = (code - HOST_PAD_AXIS) / 2;
        if (axis < HOST_PAD_AXES) step->axes[axis] = code % 2 ? 32767 : -32768;
    }
}

// The raw joystick value that reads back as the step's axis. SDL's
// controller mapping spreads a trigger over the whole raw range, so a raw 0
// is half travel: a trigger the step leaves at 0 (or pushes to its empty
// negative half) rests at the raw minimum, released.
int16_t raw_axis(unsigned axis, int16_t value) {
    bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // A trigger at 0 is sent as -32768, one at 32767 unchanged; a stick axis passes through as it
    // is.
    return trigger && value <= 0 ? int16_t(SDL_JOYSTICK_AXIS_MIN) : value;
}

// One line; false after the message for an input no name fits.
bool script_line(const char* path, const char* line) {
    const char* p = skip_blanks(line);
    if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') return true;
    char* end = nullptr;
    long frame = std::strtol(p, &end, 10);
    // strtol leaves end at the start when it finds no digits.
    if (end == p) return true;
    host_virtual_pad_step step{};
    // long can be wider than 32 bits, so a huge frame number is clamped rather than wrapped by the
    // cast.
    step.frame = int32_t(frame < INT32_MIN ? INT32_MIN : frame > INT32_MAX ? INT32_MAX : frame);
    // strtok_r writes terminators into its text, so it works on a copy, which has to outlive the
    // tokens.
    std::string rest = end;
    for (char* save = nullptr, *token = strtok_r(rest.data(), " \t\r\n", &save); token;
         token = strtok_r(nullptr, " \t\r\n", &save)) {
        // The step is still added, so "60 -" releases everything at frame 60.
        if (std::strcmp(token, "-") == 0) break;
        uint32_t code = 0;
        if (!host_pad_parse(token, &code)) {
            std::fprintf(stderr, "%s: unknown controller input %s\n", path, token);
            return false;
        }
        apply_code(&step, code);
    }
    // Reached only when every input read was understood; a refused line adds no partial step.
    host_virtual_pad_script.steps.push_back(step);
    return true;
}

}  // namespace

void host_open_controllers() {
    host_controllers_t& c = host_controllers;
    // Each open in SDL needs its own close, so the old handles are released before the list is
    // built anew.
    for (int i = 0; i < c.count; i++) SDL_GameControllerClose(c.handles[i]);
    c.count = 0;
    for (int index = 0; index < SDL_NumJoysticks() && c.count < HOST_MAX_PADS; index++) {
        // Joysticks without a controller mapping are skipped and take no slot, so a slot number
        // can be lower than SDL's device index.
        if (!SDL_IsGameController(index)) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(index);
        if (!pad) continue;
        c.handles[c.count] = pad;
        // The GUID goes into the same slot as the handle, and count grows only after both are
        // filled.
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(pad)), c.guid[c.count],
                                  int(HOST_DEVICE_TEXT));
        const char* name = SDL_GameControllerName(pad);
        std::printf("[cyc input] controller %d: %s (%s)\n", int(c.count), name ? name : "", c.guid[c.count]);
        c.count++;
    }
    std::fflush(stdout);
}

void host_close_controllers() {
    host_controllers_t& c = host_controllers;
    for (int i = 0; i < c.count; i++) SDL_GameControllerClose(c.handles[i]);
    c.count = 0;
    // This handle came from SDL_JoystickOpen, separately from any game-controller handle on the
    // same device, and needs its own close. Clearing it also makes host_virtual_pad_apply return
    // at once.
    if (c.virtual_joystick) SDL_JoystickClose(c.virtual_joystick);
    c.virtual_joystick = nullptr;
}

bool host_attach_virtual_pad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = HOST_PAD_AXES;
    desc.nbuttons = HOST_PAD_BUTTONS;
    desc.name = "Zandrel virtual controller";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    // Attaching only registers the device and gives its index, negative on failure. Setting
    // buttons and axes takes an open joystick, so the handle is kept.
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) {
        std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
        return false;
    }
    host_controllers.virtual_joystick = joystick;
    std::printf("[cyc input] virtual controller attached (%d steps)\n", int(host_virtual_pad_script.steps.size()));
    return true;
}

bool host_virtual_pad_parse(const char* path, const char* text, size_t size) {
    return cyc_text_pieces<SCRIPT_PIECE>(text, size, [path](char* line) { return script_line(path, line); });
}

void host_virtual_pad_load(const char* path) {
    std::string text, reason;
    if (cyc_read_file(path, SCRIPT_LIMIT, &text, &reason) != cyc_read_status::ok) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return;
    }
    if (host_virtual_pad_parse(path, text.data(), text.size())) host_attach_virtual_pad();
}

void host_virtual_pad_apply() {
    SDL_Joystick* joystick = host_controllers.virtual_joystick;
    host_virtual_pad_script_t& script = host_virtual_pad_script;
    if (!joystick) return;
    bool took = false;
    // All due steps are sent in one call, so after a jump in the counter the last of them decides
    // the state. Only the next step is looked at: with frame 100 listed before frame 50, the
    // second waits for frame 100 too.
    while (script.next < script.steps.size() && script.steps[script.next].frame <= int64_t(host_frame_counter)) {
        const host_virtual_pad_step& step = script.steps[script.next++];
        // Every button is written, pressed or not, so nothing is carried over from the step
        // before.
        for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++)
            SDL_JoystickSetVirtualButton(joystick, int(b), Uint8(step.buttons >> b & 1));
        for (unsigned a = 0; a < HOST_PAD_AXES; a++)
            SDL_JoystickSetVirtualAxis(joystick, int(a), raw_axis(a, step.axes[a]));
        took = true;
    }
    if (!took) return;
    // next has already moved on, so the number printed counts the steps applied so far.
    std::printf("[cyc input] f=%ld virtual controller step %d\n", long(host_frame_counter), int(script.next));
    std::fflush(stdout);
}

void host_controllers_snapshot(host_input_snapshot* snapshot) {
    const host_controllers_t& c = host_controllers;
    snapshot->pad_count = c.count;
    for (int i = 0; i < c.count; i++) {
        uint32_t buttons = 0;
        // Bit b stands for SDL button b, the numbering that chord codes and script steps use as
        // well.
        for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++)
            if (SDL_GameControllerGetButton(c.handles[i], SDL_GameControllerButton(b))) buttons |= 1u << b;
        snapshot->pad_buttons[i] = buttons;
        for (unsigned a = 0; a < HOST_PAD_AXES; a++)
            snapshot->pad_axes[i][a] = SDL_GameControllerGetAxis(c.handles[i], SDL_GameControllerAxis(a));
        // snprintf cuts the text to the snapshot's field and always terminates it.
        std::snprintf(snapshot->pad_guid[i], HOST_GUID_TEXT, "%s", c.guid[i]);
    }
}
