// The test mod of the modded runner (see game_mod.cpp).
#pragma once

bool test_mod_register_hook_plugins();
