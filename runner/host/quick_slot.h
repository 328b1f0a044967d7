// The quick save-state slot: one state file per image file name in the
// "saves" folder beside the program, written by the save_state shortcut and
// read back by load_state. Each attempt shows a toast for 2.5 seconds and
// prints a "[cyc state]" line; a failure says why (the save-state
// message) and the run goes on.
//
// The slot's name is the image's file name without its extension ("game"
// for a path that ends in a separator), so two images of one file name in
// different folders share a slot.
#pragma once
#include <string>

constexpr uint64_t HOST_TOAST_MS = 2500;

// The slot's file name for an image path: "NAME.state".
std::string host_state_slot_name(const std::string& rom_path);
// The slot file of the current image; the saves folder is created.
std::string host_state_slot_path();
// Shows the toast and prints its line; detail may be null.
void host_state_toast(const char* title, const char* detail);

void host_quick_save();
void host_quick_load();
