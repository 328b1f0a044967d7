/*
 * Keeps a fixed table of named callbacks, read by index or looked up by name. Entries fill from
 * the front and are not removed singly, so an index keeps its provider until cyc_mod_state_clear.
 * A name must be registered before a check can be attached to it.
 */
#include "mod_state.h"

#include <array>
#include <cstring>

namespace {

struct provider {
    char name[CYC_MOD_STATE_NAME_FIELD];
    cyc_mod_state_save_fn save;
    cyc_mod_state_load_fn load;
    cyc_mod_state_check_fn check;
};

std::array<provider, CYC_MOD_STATE_MAX> providers;
int provider_count;

provider* find(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < provider_count; i++)
        if (std::strcmp(providers[i].name, name) == 0) return &providers[i];
    return nullptr;
}

bool in_range(int index) { return index >= 0 && index < provider_count; }

}  // namespace

bool cyc_mod_state_register(const char* name, cyc_mod_state_save_fn save, cyc_mod_state_load_fn load) {
    // The length test leaves room for the terminating zero: 63 characters fit, 64 are refused.
    if (!name || !*name || std::strlen(name) >= CYC_MOD_STATE_NAME_FIELD || !save || !load) return false;
    provider* p = find(name);
    if (!p) {
        // A full table refuses new names only; a known name still gets its callbacks replaced.
        if (provider_count == CYC_MOD_STATE_MAX) return false;
        p = &providers[provider_count++];
        *p = {};
        std::memcpy(p->name, name, std::strlen(name) + 1);
    }
    p->save = save;
    p->load = load;
    return true;
}

bool cyc_mod_state_set_check(const char* name, cyc_mod_state_check_fn check) {
    // A null check is refused, so an attached check cannot be taken off this way.
    provider* p = check ? find(name) : nullptr;
    if (p) p->check = check;
    return p != nullptr;
}

int cyc_mod_state_count() { return provider_count; }

const char* cyc_mod_state_name(int index) { return in_range(index) ? providers[index].name : nullptr; }

cyc_mod_state_save_fn cyc_mod_state_saver(int index) { return in_range(index) ? providers[index].save : nullptr; }

cyc_mod_state_check_fn cyc_mod_state_checker(int index) {
    return in_range(index) ? providers[index].check : nullptr;
}

cyc_mod_state_load_fn cyc_mod_state_loader(const char* name) {
    const provider* p = find(name);
    return p ? p->load : nullptr;
}

void cyc_mod_state_clear() {
    providers = {};
    provider_count = 0;
}
