/*
 * Forwards each observed bus cycle to the live bus_log, which the constructor installs and the
 * destructor removes.
 */
#include "support/bus_log.h"

#include <cstdio>

namespace cyc_test {

namespace {
// The observer is a plain function with no context argument, so it finds its log here. One pointer
// means one log at a time.
bus_log* active;

void observe(const cyc_trace_observation& o) {
    active->cycles.push_back({o.address, o.value, char(o.letter)});
    // Runs after the push, so the callback's count includes the current cycle.
    if (active->on_cycle) active->on_cycle(active->cycles.size());
}
}  // namespace

std::string to_string(const bus_cycle& c) {
    char text[32];
    std::snprintf(text, sizeof text, "%c %04X %02X", c.letter, c.address, c.value);
    return text;
}

bus_log::bus_log() {
    active = this;
    cyc_trace_observer = observe;
    cyc_trace_enabled = 1;
}

bus_log::~bus_log() {
    cyc_trace_enabled = 0;
    cyc_trace_observer = nullptr;
    active = nullptr;
}

std::vector<uint16_t> bus_log::addresses() const {
    std::vector<uint16_t> out;
    for (const bus_cycle& c : cycles) out.push_back(c.address);
    return out;
}

}  // namespace cyc_test
