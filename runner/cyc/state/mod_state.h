// Mod state providers: named pieces of a game mod's own state that travel in
// save states, one "MOD " section each, in registration order. A provider
// saves into a buffer and loads from bytes; its optional check tells,
// before a load changes anything, whether it would take them.
//
// Invariants: at most CYC_MOD_STATE_MAX providers, each with a name of 1 to
// CYC_MOD_STATE_NAME_FIELD - 1 characters (copied), a save and a load
// callback. Registering a name again replaces its save and load callbacks
// and keeps its check.
#pragma once
#include <cstddef>
#include <cstdint>

// The bytes written (more than the capacity means they did not fit).
using cyc_mod_state_save_fn = size_t (*)(uint8_t* buffer, size_t capacity);
using cyc_mod_state_load_fn = bool (*)(const uint8_t* data, size_t length);
using cyc_mod_state_check_fn = bool (*)(const uint8_t* data, size_t length);

constexpr int CYC_MOD_STATE_MAX = 16;
constexpr size_t CYC_MOD_STATE_NAME_FIELD = 64;

bool cyc_mod_state_register(const char* name, cyc_mod_state_save_fn save, cyc_mod_state_load_fn load);
bool cyc_mod_state_set_check(const char* name, cyc_mod_state_check_fn check);
int cyc_mod_state_count();
// Null outside 0..count-1, or for an unknown name.
const char* cyc_mod_state_name(int index);
cyc_mod_state_save_fn cyc_mod_state_saver(int index);
cyc_mod_state_check_fn cyc_mod_state_checker(int index);
cyc_mod_state_load_fn cyc_mod_state_loader(const char* name);
// Forgets every provider (a program registers once; tests start afresh).
void cyc_mod_state_clear();
