// The hook-plugin registry as the tests read it.
#pragma once
#include <cstdint>
#include <vector>

#include "cyc/runtime/hooks.h"

namespace cyc_test {

struct hook_plugin_row {
    uint16_t address;
    int enabled;
    cyc_hook_handler handler;
};

// Every registered plugin of that name, in registry order (one, when the
// registry keeps a name once).
std::vector<hook_plugin_row> hook_plugins_named(const char* name);

}  // namespace cyc_test
