// Game controllers: up to eight SDL game controllers, rescanned whole when
// one comes or goes, and one virtual controller of the host's own (an SDL
// virtual joystick of the game-controller type, so it is opened and mapped
// like any other) that a --virtual-pad script or the control port drives.
//
// A script line is "FRAME [INPUT ...]": the inputs are host_pad_parse names
// (a button, a chord such as a+b, a half axis such as leftx+), and a lone
// "-" ends them. Each step sets the whole controller once host_frame_counter
// has reached its frame: the buttons named pressed, all others released,
// the half axes named pushed fully, the other axes centred (the triggers
// released). Steps apply in file order, never rewound. Blank lines and
// lines starting with "#" are skipped, and so is a line that starts with
// no number. An input no name fits stops the reading and leaves the run
// without the virtual controller.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bindings.h"
#include "input_map.h"

struct host_controllers_t {
    int32_t count;                                   // open game controllers, 0-8
    SDL_GameController* handles[HOST_MAX_PADS];      // in SDL's joystick order
    char guid[HOST_MAX_PADS][HOST_DEVICE_TEXT];      // each one's joystick GUID text
    SDL_Joystick* virtual_joystick;                  // null until attached; kept to the end of the run
};

struct host_virtual_pad_step {
    int32_t frame;                  // applies once host_frame_counter has reached it
    uint32_t buttons;               // bit i = SDL game controller button i
    int16_t axes[HOST_PAD_AXES];    // SDL's axis order
};

struct host_virtual_pad_script_t {
    std::vector<host_virtual_pad_step> steps;
    size_t next;  // the next step to apply
};

extern host_controllers_t host_controllers;
extern host_virtual_pad_script_t host_virtual_pad_script;

// Closes the open game controllers (not the virtual joystick) and opens
// every one SDL lists, up to eight, each with a "[cyc input] controller"
// line.
void host_open_controllers();
void host_close_controllers();
// The virtual controller; false after "virtual controller: REASON".
bool host_attach_virtual_pad();

// Appends the script's steps; false after "PATH: unknown controller input
// TOKEN" (the steps before it stay).
bool host_virtual_pad_parse(const char* path, const char* text, size_t size);
// Reads the script and attaches the virtual controller when the whole
// script was read.
void host_virtual_pad_load(const char* path);
// The steps due at host_frame_counter, while the virtual controller is attached.
void host_virtual_pad_apply();

// The snapshot's controller part: buttons, axes and GUID of each open one.
void host_controllers_snapshot(host_input_snapshot* snapshot);
