// The window host's run: an SDL2 window with a renderer and a streaming
// texture, queued sound, the keyboard and game controllers through the
// bindings, the shortcuts, and one machine frame per pass of its loop,
// paced to the console's frame rate.
//
// A pass, in order: the virtual controller's due script steps, the control
// port's commands, the holds those commands set, SDL's events, the input
// snapshot through the bindings, the shortcuts (on their rising edges,
// fast-forward while held), the notice, the controller bytes, the frame
// with the game mod's calls around it, the sound, the present and any
// frame dump, --exit-after, the wait. Everything runs on the calling
// thread, and whatever acts on the machine (shortcuts, scripts, commands)
// does so between two frames. A quit request ends the loop after the pass
// in which it came, so that pass's frame, sound and present still happen.
//
// The steady pass allocates nothing: only frame dumps allocate.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bindings.h"

constexpr unsigned HOST_KEYS = 512;
// Player 1's buttons a..right at 0-7, player 2's at 8-15, the seven
// shortcuts at 16-22.
constexpr unsigned HOST_ACTIONS = 2 * HOST_BUTTONS + HOST_SHORTCUTS;

// A short notice over the picture (the quick save slot's), until expires_ms
// on SDL's millisecond tick.
struct host_toast_t {
    char title[64];
    char detail[128];
    uint64_t expires_ms;
};

// What shows over the picture in the current pass.
struct host_notice_t {
    uint8_t visible;
    char title[64];
    char body[256];
};

extern uint32_t host_frame_counter;  // passes run: the frame stamp of notices and log lines
extern uint8_t host_quit;            // the loop ends after the pass in which it is set
extern host_toast_t host_toast;
extern host_notice_t host_notice;
// Passes each input is still held for by a control-port command: per SDL
// scancode, per virtual controller button, per action.
extern int32_t host_key_holds[HOST_KEYS];
extern int32_t host_pad_holds[HOST_PAD_BUTTONS];
extern int32_t host_action_holds[HOST_ACTIONS];

// A control-port "screenshot" of the layer "ui": what the window shows is
// written at the next present, and the reply goes to the waiting id then.
constexpr size_t HOST_UI_SHOT_PATH = 1024;
struct host_ui_shot_t {
    uint8_t pending;
    int32_t id;
    char path[HOST_UI_SHOT_PATH];
};
extern host_ui_shot_t host_ui_shot;

// The windowed run; its exit code: 0 after a normal end, 1 when SDL, the
// window, the renderer or the texture cannot start. A scale above 0
// replaces WindowScale (clamped to 1-8) and is saved with the settings.
int host_run(const char* title, int scale);

// The streaming texture at this size (made anew when the size differs);
// false when there is none.
bool host_texture_size(int width, int height);
// The window as the settings say: fullscreen or windowed at WindowScale
// times the picture.
void host_apply_window_mode();

// The settings file rewritten when the run has one ("cannot write the
// settings file PATH" on the error stream when that fails).
void host_write_settings();

// The run's window and renderer (null outside the run).
SDL_Window* host_window();
SDL_Renderer* host_renderer();
// The game mod's picture when it gives one, else the presented picture.
const uint32_t* host_presented_picture(int* width, int* height);

// The window's title for the runner's title: a path gives its file name
// without the extension; anything else is used whole.
std::string host_window_title(const char* title);
