/*
 * Scans the registry by index and copies out the rows whose name matches exactly, skipping entries
 * that can't be fetched or have no name.
 */
#include "support/hook_plugins.h"

#include <cstring>

namespace cyc_test {

std::vector<hook_plugin_row> hook_plugins_named(const char* name) {
    std::vector<hook_plugin_row> rows;
    for (int i = 0; i < cyc_hook_plugin_count(); i++) {
        const char* found = nullptr;
        hook_plugin_row row{};
        if (!cyc_hook_plugin_get(i, &found, &row.address, &row.enabled, &row.handler)) continue;
        if (found && std::strcmp(found, name) == 0) rows.push_back(row);
    }
    return rows;
}

}  // namespace cyc_test
