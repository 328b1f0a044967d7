#include "terrain_grace.h"

#include "cyc/runtime/hooks.h"
#include "cyc/runtime/mod_api.h"

namespace {

// The plugin registry keeps the names, not copies: these live for the process.
constexpr const char* GRACE_X = "ombrel.terrain-grace-x";
constexpr const char* GRACE_Y = "ombrel.terrain-grace-y";
constexpr uint16_t GRACE_X_SITE = 0xB299;
constexpr uint16_t GRACE_Y_SITE = 0xB300;
constexpr uint16_t PLAYER_BYTES = 0x5A;  // $5A first player, $5B second
constexpr uint8_t FLAG_Z = 0x02;

}  // namespace

void ombrel_register_hook_plugins() {
    cyc_hook_plugin_register(GRACE_X, GRACE_X_SITE, ombrel_terrain_grace_hook);
    cyc_hook_plugin_register(GRACE_Y, GRACE_Y_SITE, ombrel_terrain_grace_hook);
    cyc_hook_plugin_enable(GRACE_X, 1);
    cyc_hook_plugin_enable(GRACE_Y, 1);
}

int ombrel_terrain_grace_hook(uint16_t) {
    cyc_mod_regs regs;
    cyc_mod_get_regs(&regs);
    if (regs.x < 2 && int8_t(cyc_mod_read(uint16_t(PLAYER_BYTES + regs.x))) > 0) {
        regs.p |= FLAG_Z;
        cyc_mod_set_regs(&regs);
    }
    return 0;
}
