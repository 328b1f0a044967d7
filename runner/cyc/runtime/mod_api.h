// The mod API's per-frame call statistics. Isolated calls do not exist yet,
// so no routine is ever recorded and the flush has nothing to write.
#pragma once

void cyc_mod_flush_call_stats();
// After every successful save-state load: the game mod learns that the
// picture it presents is stale. No mod presents pictures in this build yet.
void cyc_mods_after_load();
