// Records the bus cycles the machine makes, through the trace observer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cyc/diag/trace.h"

namespace cyc_test {

struct bus_cycle {
    uint16_t address;
    uint8_t value;
    char letter;  // 'R', 'W', '-' or 'H'
    bool operator==(const bus_cycle&) const = default;
};

std::string to_string(const bus_cycle& c);

// While alive, every traced cycle is appended to `cycles`; `on_cycle`, when
// set, runs at the end of each cycle with the number of cycles logged so far.
class bus_log {
public:
    bus_log();
    ~bus_log();
    std::vector<bus_cycle> cycles;
    std::function<void(size_t)> on_cycle;
    std::vector<uint16_t> addresses() const;
};

}  // namespace cyc_test
