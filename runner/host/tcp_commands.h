// The control port's commands over the window host: observe it (frame,
// drive, notice, bindings, controllers, video), hold inputs for a number of
// frames, drive the disk, set the disk HLE, take screenshots, read CPU
// memory, dump the event ring, save and load states, change the presented
// width, resize the window, read the hook and compositor counters, quit.
//
// Every handler runs inside cyc_tcp_poll, between two frames, and answers
// at once, except the "ui" screenshot, which the window answers at its next
// present. Files the commands write go through the atomic writer, so a path
// that cannot be written leaves no partial file.
#pragma once
#include <cstdint>

// Input holds last 1 to this many passes; 3 when a request gives none.
constexpr int HOST_HOLD_MAX = 36000;
constexpr int HOST_HOLD_DEFAULT = 3;
// Without --tcp or ZANDREL_CYC_TCP, a debug.ini beside the program opens this port.
constexpr int HOST_TCP_DEBUG_PORT = 4370;

// The port the run asks for: --tcp, else ZANDREL_CYC_TCP, else the debug
// port when debug.ini is beside the program; 0 or less for none.
int host_tcp_wanted_port();
// Registers the commands (the game mod's after them) and listens when the
// run asks for a port, with a "[cyc tcp]" line either way.
void host_tcp_start();

// Writes the picture to the path and replies with the path and size, or
// with "cannot write the file".
void host_tcp_reply_written(int id, const char* path, const uint32_t* pixels, int width, int height);
