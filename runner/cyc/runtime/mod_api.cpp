#include "mod_api.h"

void cyc_mod_flush_call_stats() {}

void cyc_mods_after_load() {}
