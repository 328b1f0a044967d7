// The modded runner: cyc_runner's entry with the test mod, whose plugin is
// registered and enabled before the runner starts, as a game's main does.
#include "cyc/app/main.h"
#include "game_mod.h"

int main(int argc, char** argv) {
    if (!test_mod_register_hook_plugins()) return 1;
    return cyc_runner_main(argc, argv);
}
