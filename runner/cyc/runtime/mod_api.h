// The mod API's per-frame call statistics. Isolated calls do not exist yet,
// so no routine is ever recorded and the flush has nothing to write.
#pragma once

void cyc_mod_flush_call_stats();
