#include "window.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "audio_queue.h"
#include "controllers.h"
#include "cyc/app/disk_events.h"
#include "cyc/app/outputs.h"
#include "cyc/app/png.h"
#include "cyc/disk/sides.h"
#include "cyc/io/atomic.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/runtime/mods.h"
#include "cyc/runtime/present.h"
#include "host.h"
#include "input_map.h"
#include "pacing.h"
#include "quick_slot.h"
#include "settings.h"
#include "tcp.h"
#include "tcp_commands.h"

uint32_t host_frame_counter;
uint8_t host_quit;
host_toast_t host_toast;
host_notice_t host_notice;
int32_t host_key_holds[HOST_KEYS];
int32_t host_pad_holds[HOST_PAD_BUTTONS];
int32_t host_action_holds[HOST_ACTIONS];
host_ui_shot_t host_ui_shot;

namespace {

constexpr size_t TITLE_LIMIT = 255;

// The run's SDL objects and the loop's own state.
struct window_run {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int texture_width, texture_height;  // the last picture's size, kept even when the texture failed
    uint8_t keys[HOST_KEYS];            // this pass's key snapshot
    uint8_t previous[HOST_SHORTCUTS];   // the shortcuts as the last pass had them
    host_audio_t audio;
    host_pacing_t pacing;
    long passes;           // passes completed
    int shots;             // the next screenshot number
    uint8_t disk_program;  // the machine runs the disk system, taken at the set-up
};

window_run run;

void set_scale_mode() {
    if (run.texture)
        SDL_SetTextureScaleMode(run.texture, host_settings.LinearFilter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void set_drawable() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(run.renderer, &width, &height);
    cyc_view_set_drawable(width, height);
}

void destroy_window() {
    if (run.texture) SDL_DestroyTexture(run.texture);
    if (run.renderer) SDL_DestroyRenderer(run.renderer);
    if (run.window) SDL_DestroyWindow(run.window);
    run.texture = nullptr;
    run.renderer = nullptr;
    run.window = nullptr;
    SDL_Quit();
}

// SDL, the settings the run starts with, the window, its renderer and the
// texture; false after the message (and with SDL shut down).
bool open_window(const char* title, int scale) {
    std::string name = host_window_title(title);
    SDL_SetMainReady();
    if (host_options.hidden) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    if (host_options.config_path.empty()) host_settings_defaults(&host_settings);
    // The settings' range, so that the scale the run saves is one the file takes back.
    if (scale > 0) host_settings.WindowScale = uint32_t(std::min(scale, int(HOST_WINDOW_SCALE_MAX)));
    run.disk_program = cyc_fds_is_disk_program();
    int width = 0, height = 0;
    host_presented_picture(&width, &height);
    int s = int(host_settings.WindowScale);
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (host_options.hidden ? SDL_WINDOW_HIDDEN : 0);
    run.window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * s, height * s,
                                  flags);
    if (run.window) {
        run.renderer = SDL_CreateRenderer(run.window, -1, SDL_RENDERER_ACCELERATED);
        if (!run.renderer) run.renderer = SDL_CreateRenderer(run.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!run.window || !run.renderer || !host_texture_size(width, height)) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        destroy_window();
        return false;
    }
    return true;
}

// The rest of the set-up: window mode, view, sound, the virtual controller,
// the control port, the controllers and the pacing.
void start_run() {
    host_apply_window_mode();
    cyc_view_defer_changes();
    set_drawable();
    host_audio_open(&run.audio);
    if (!host_options.virtual_pad.empty()) host_virtual_pad_load(host_options.virtual_pad.c_str());
    host_tcp_start();
    host_open_controllers();
    host_pacing_start(&run.pacing, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
}

// Holds run out one pass at a time; a key whose hold ends is released as
// if by the keyboard, a button of the virtual controller likewise.
void count_down_holds() {
    for (unsigned k = 0; k < HOST_KEYS; k++) {
        if (host_key_holds[k] == 0 || --host_key_holds[k] != 0) continue;
        SDL_Event event{};
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        event.key.keysym.scancode = SDL_Scancode(k);
        event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(k));
        event.key.windowID = SDL_GetWindowID(run.window);
        SDL_PushEvent(&event);
    }
    for (unsigned b = 0; b < HOST_PAD_BUTTONS; b++) {
        if (host_pad_holds[b] == 0 || --host_pad_holds[b] != 0) continue;
        if (host_controllers.virtual_joystick) SDL_JoystickSetVirtualButton(host_controllers.virtual_joystick, int(b), 0);
    }
    for (int32_t& hold : host_action_holds)
        if (hold) hold--;
}

void poll_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            host_quit = 1;
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            set_drawable();
        else if (event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED)
            host_open_controllers();
    }
}

// The keyboard and the controllers through the bindings, with the held
// actions on top (never consumed by a shortcut).
host_input_frame read_input() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (unsigned k = 0; k < HOST_KEYS; k++)
        run.keys[k] = (int(k) < count && state[k]) || host_key_holds[k] > 0;
    host_input_snapshot snapshot{};
    snapshot.keys = run.keys;
    snapshot.key_count = HOST_KEYS;
    host_controllers_snapshot(&snapshot);
    host_input_frame frame;
    host_input_map(host_settings.bindings, snapshot, &frame);
    for (unsigned i = 0; i < HOST_ACTIONS; i++) {
        if (!host_action_holds[i]) continue;
        if (i < HOST_BUTTONS)
            frame.p1 |= host_button_bit(i);
        else if (i < 2 * HOST_BUTTONS)
            frame.p2 |= host_button_bit(i - HOST_BUTTONS);
        else
            frame.shortcut[i - 2 * HOST_BUTTONS] = 1;
    }
    return frame;
}

void toggle_fullscreen() {
    host_settings.Fullscreen = host_settings.Fullscreen == 0 ? 1 : 0;
    host_apply_window_mode();
    host_write_settings();
}

// The picture to "cyc_shot_NNNN.png" in the current folder. Numbers whose
// file exists (an earlier run's shots) are passed over, never replaced.
void screenshot() {
    char name[32];
    struct stat existing;
    do std::snprintf(name, sizeof name, "cyc_shot_%04d.png", run.shots++);
    while (lstat(name, &existing) == 0);
    int width = 0, height = 0;
    const uint32_t* picture = host_presented_picture(&width, &height);
    if (!cyc_png_write(name, picture, width, height)) return;
    std::printf("saved %s\n", name);
    std::fflush(stdout);
}

bool rising(const host_input_frame& in, host_shortcut_index s) { return in.shortcut[s] && !run.previous[s]; }

void serve_shortcuts(const host_input_frame& in) {
    // A disk program's disk button goes to the drive's action controller,
    // which this build does not have yet: the press says so.
    if (rising(in, HOST_SHORTCUT_DISK) && run.disk_program) std::fputs(CYC_DISK_ACTION_UNBUILT, stderr);
    if (rising(in, HOST_SHORTCUT_FULLSCREEN)) toggle_fullscreen();
    if (rising(in, HOST_SHORTCUT_SAVE_STATE)) host_quick_save();
    if (rising(in, HOST_SHORTCUT_LOAD_STATE)) host_quick_load();
    if (rising(in, HOST_SHORTCUT_SCREENSHOT)) screenshot();
    std::copy(std::begin(in.shortcut), std::end(in.shortcut), run.previous);
}

// What shows over the picture in this pass: the toast while it lasts. (A
// disk program's own overlay takes its place once the disk action
// controller is built.)
void update_notice(uint64_t ms) {
    host_notice.visible = ms < host_toast.expires_ms;
    if (!host_notice.visible) return;
    std::snprintf(host_notice.title, sizeof host_notice.title, "%s", host_toast.title);
    std::snprintf(host_notice.body, sizeof host_notice.body, "%s", host_toast.detail);
}

bool names_an_input(const std::string& path) {
    const host_options_t& o = host_options;
    return !cyc_paths_differ(path.c_str(), o.rom_path.c_str()) ||
           (!o.virtual_pad.empty() && !cyc_paths_differ(path.c_str(), o.virtual_pad.c_str()));
}

// What the window shows, read back from the renderer into a fresh buffer;
// null when the buffer cannot be had or the read-back fails.
std::unique_ptr<uint32_t[]> read_output(int* width, int* height) {
    if (SDL_GetRendererOutputSize(run.renderer, width, height) != 0 || *width <= 0 || *height <= 0) return nullptr;
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[size_t(*width) * size_t(*height)]);
    if (!pixels) SDL_SetError("no memory for the window's picture");
    if (!pixels || SDL_RenderReadPixels(run.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.get(), *width * 4) != 0)
        return nullptr;
    return pixels;
}

// What the window shows as a numbered file.
void frame_dump() {
    const host_options_t& o = host_options;
    if (o.present_out.empty() || o.present_every <= 0 || run.passes % o.present_every != 0) return;
    int width = 0, height = 0;
    std::unique_ptr<uint32_t[]> pixels = read_output(&width, &height);
    if (!pixels) return;
    std::string name = cyc_shot_path(o.present_out.c_str(), long(host_frame_counter));
    if (names_an_input(name))
        std::fprintf(stderr, "cannot write %s: the same file as an input; a run never writes its inputs\n",
                     name.c_str());
    else if (!cyc_png_write(name.c_str(), pixels.get(), width, height))
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

// The control port's waiting "ui" screenshot, answered now.
void serve_ui_shot() {
    host_ui_shot.pending = 0;
    int width = 0, height = 0;
    std::unique_ptr<uint32_t[]> pixels = read_output(&width, &height);
    if (!pixels) {
        cyc_tcp_reply_err(host_ui_shot.id, SDL_GetError());
        return;
    }
    host_tcp_reply_written(host_ui_shot.id, host_ui_shot.path, pixels.get(), width, height);
}

// The picture scaled into the window, keeping its aspect with black bars.
// (While the disk system's fast-load runs, presents closer together than a
// frame period are skipped here once fast-load is built.)
void present() {
    int width = 0, height = 0;
    const uint32_t* picture = host_presented_picture(&width, &height);
    if (host_texture_size(width, height)) {
        // The notice is drawn over a copy of the picture here with the disk
        // overlay's panel, which comes with the disk action controller.
        SDL_UpdateTexture(run.texture, nullptr, picture, width * 4);
        SDL_SetRenderDrawColor(run.renderer, 0, 0, 0, 255);
        SDL_RenderClear(run.renderer);
        SDL_Rect whole{0, 0, width, height};
        SDL_RenderCopy(run.renderer, run.texture, nullptr, &whole);
        if (host_ui_shot.pending) serve_ui_shot();
    }
    frame_dump();
    SDL_RenderPresent(run.renderer);
    cyc_view_apply_deferred();
}

void run_pass() {
    host_virtual_pad_apply();
    cyc_tcp_poll();
    count_down_holds();
    poll_events();
    host_input_frame in = read_input();
    serve_shortcuts(in);
    update_notice(SDL_GetTicks64());
    // The disk action controller ticks here once it is built.
    cyc_set_pad(0, in.p1);
    cyc_set_pad(1, in.p2);
    cyc_mods_frame_begin();
    cyc_run_frame();
    cyc_mods_frame_end();
    host_frame_counter++;
    // The disk autosave decides here, and a disk load at fast-load speed
    // makes the pass fast, once disk saves and fast-load are built.
    bool fast = in.shortcut[HOST_SHORTCUT_FAST_FORWARD] != 0;
    host_audio_pass(run.audio, fast);
    present();
    if (host_options.exit_after >= 0 && host_frame_counter >= uint32_t(host_options.exit_after)) host_quit = 1;
    host_pacing_wait(&run.pacing, fast);
    run.passes++;
}

void close_run() {
    host_write_settings();
    cyc_tcp_close();
    host_audio_close(&run.audio);
    host_close_controllers();
    destroy_window();
}

}  // namespace

void host_write_settings() {
    const std::string& path = host_options.config_path;
    if (!path.empty() && !host_settings_write(host_settings, path.c_str(), &host_settings_ext))
        std::fprintf(stderr, "cannot write the settings file %s\n", path.c_str());
}

SDL_Window* host_window() { return run.window; }
SDL_Renderer* host_renderer() { return run.renderer; }

const uint32_t* host_presented_picture(int* width, int* height) {
    const cyc_game_mod* mod = cyc_mods_game_mod();
    if (mod && mod->present) {
        int w = 0, h = 0;
        const uint32_t* picture = mod->present(mod->user, &w, &h);
        if (picture && w > 0 && h > 0) {
            *width = w;
            *height = h;
            return picture;
        }
    }
    return cyc_present_picture(width, height);
}

std::string host_window_title(const char* title) {
    std::string text = title ? title : "";
    size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) {
        text.erase(0, slash + 1);
        size_t dot = text.rfind('.');
        if (dot != std::string::npos && dot != 0) text.resize(dot);
    }
    if (text.size() > TITLE_LIMIT) text.resize(TITLE_LIMIT);
    return text;
}

bool host_texture_size(int width, int height) {
    if (run.texture && run.texture_width == width && run.texture_height == height) return true;
    if (run.texture) SDL_DestroyTexture(run.texture);
    run.texture =
        SDL_CreateTexture(run.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    run.texture_width = width;
    run.texture_height = height;
    set_scale_mode();
    SDL_RenderSetLogicalSize(run.renderer, width, height);
    return run.texture != nullptr;
}

void host_apply_window_mode() {
    if (!run.window) return;
    constexpr uint32_t fullscreen_bits = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
    uint32_t wanted = host_settings.Fullscreen == 1   ? SDL_WINDOW_FULLSCREEN_DESKTOP
                      : host_settings.Fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                      : 0;
    if ((SDL_GetWindowFlags(run.window) & fullscreen_bits) != wanted) SDL_SetWindowFullscreen(run.window, wanted);
    int s = int(host_settings.WindowScale);
    if (wanted == 0) SDL_SetWindowSize(run.window, s * run.texture_width, s * run.texture_height);
    SDL_RenderSetLogicalSize(run.renderer, run.texture_width, run.texture_height);
    SDL_RenderSetIntegerScale(run.renderer, SDL_FALSE);
    set_scale_mode();
}

int host_run(const char* title, int scale) {
    if (!open_window(title, scale)) return 1;
    start_run();
    do run_pass();
    while (!host_quit);
    close_run();
    return 0;
}
