// The terrain-grace hook plugins: one handler at the game's two terrain
// tests, $B299 (first player's test, a branch-if-not-equal) and $B300
// (a branch-if-equal). At both the game has just loaded the player's byte
// $5A + X into A; the handler sets the zero flag when that byte, taken as
// signed, is positive, so such a value counts as zero there. It never
// handles a site: the branch always runs next, with the flags it left.
#pragma once
#include <cstdint>

// Registers "ombrel.terrain-grace-x" at $B299 and "ombrel.terrain-grace-y"
// at $B300 and enables both; the runner binds them to the program's sites
// of those names when the game mod starts. Results are not checked here: a
// plugin that cannot bind stops the runner's start with its message.
void ombrel_register_hook_plugins();
// Always 0. With X below 2 and RAM[$5A + X] in $01-$7F it sets Z and
// writes the registers back unchanged otherwise.
int ombrel_terrain_grace_hook(uint16_t pc);
