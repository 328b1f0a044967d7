// The --input script of a headless run: button steps for the two controller
// ports and DISK_ lines that schedule disk events.
//
// A line is "FRAME [1:|2:]BUTTONS" (buttons joined by blanks or "+", "-" or
// nothing for none; port 1 without a prefix) or "FRAME DISK_COMMAND [SIDE]";
// blank lines and lines starting with "#" are skipped. Steps keep file
// order and are applied in it: the walk stops at the first step whose frame
// lies ahead, so a later-frame step early in the file holds back the rest.
// A port keeps its byte until another step for it is applied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct cyc_input_step {
    int32_t frame;
    uint8_t port;     // 0 or 1
    uint8_t buttons;  // A 0x80, B 0x40, SELECT 0x20, START 0x10, UP 0x08, DOWN 0x04, LEFT 0x02, RIGHT 0x01
};

struct cyc_input_step_list {
    std::vector<cyc_input_step> steps;
    size_t next;  // index of the next step to apply
};

extern cyc_input_step_list cyc_input_steps;
extern uint8_t cyc_input_pads[2];  // what each port has from the script

constexpr size_t CYC_INPUT_PIECE = 255;        // characters read as one line at most
constexpr uint64_t CYC_INPUT_LIMIT = 64u << 20;  // the largest script read

// Reads the script by the read rule (io/read.h), appending its steps and
// scheduling its disk events; prints "input: ..." on standard output. False
// after a message on standard error when the file cannot be read or a
// DISK_ line is refused.
bool cyc_input_script_load(const char* path);
// The same for a script already in memory; `path` names it in messages.
bool cyc_input_script_parse(const char* path, const char* text, size_t size);
// Applies the steps due at the frame and sets both ports from them.
void cyc_input_script_apply(long frame);
