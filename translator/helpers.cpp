#include "helpers.h"

#include <iterator>

extern const char* const tr_cpu_cycle_text;

namespace {

struct helper {
    const char* name;   // as called: "name("
    const char* needs;  // another helper this one calls, or null
    const char* code;   // null: the interpreter's definition
};

// In dependency order: a helper comes after the one it needs.
constexpr helper helpers[] = {
    {"cyc_cpu_set_zn", nullptr, nullptr},
    {"cyc_cpu_poll", nullptr, nullptr},
    {"cyc_cpu_fetch_opcode", nullptr, R"(// The opcode fetch of a known opcode; true when an interrupt or reset is due.
inline bool cyc_cpu_fetch_opcode(uint16_t address, uint8_t opcode) {
    cyc_bus_begin(address, CYC_BUS_READ);
    if (cyc_trace_enabled == 1)
        cyc_trace_insn(address, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s,
                       uint8_t(cyc_cpu.n << 7 | cyc_cpu.v << 6 | cyc_cpu.d << 3 | cyc_cpu.i << 2 |
                               cyc_cpu.z << 1 | cyc_cpu.c));
    cyc_bus_read_known(address, opcode);
    cyc_bus_end(false);
    return cyc_cpu.irq_pending | cyc_cpu.nmi_pending | cyc_cpu.reset_pending;
}
)"},
    {"cyc_cpu_read_known", "cyc_cpu_poll", R"(// A read cycle of an instruction byte the unit holds as a constant.
inline uint8_t cyc_cpu_read_known(uint16_t address, uint8_t value, unsigned mode) {
    cyc_bus_begin(address, CYC_BUS_READ);
    if (mode & (CYC_MODE_POLL | CYC_MODE_POLL_KEEP_IRQ)) cyc_cpu_poll(mode);
    cyc_bus_read_known(address, value);
    cyc_bus_end(mode & CYC_MODE_LAST);
    return value;
}
)"},
    {"cyc_cpu_read_cycle", "cyc_cpu_poll", nullptr},
    {"cyc_cpu_write_cycle", "cyc_cpu_poll", nullptr},
    {"cyc_cpu_adc", "cyc_cpu_set_zn", nullptr},
    {"cyc_cpu_sbc", "cyc_cpu_set_zn", nullptr},
    {"cyc_cpu_pack_p", nullptr, nullptr},
    {"cyc_cpu_unpack_p", nullptr, nullptr},
};

bool calls(const std::string& text, const char* name) {
    return text.find(std::string(name) + "(") != std::string::npos;
}

// The interpreter's definition of `name`: from its "inline" line to the
// closing brace at the start of a line. Empty when there is none.
std::string interpreter_definition(const char* name) {
    std::string text = tr_cpu_cycle_text;
    for (size_t at = 0; (at = text.find("\ninline ", at)) != std::string::npos; at++) {
        size_t line_end = text.find('\n', at + 1);
        if (text.substr(at, line_end - at).find(std::string(" ") + name + "(") == std::string::npos) continue;
        size_t end = text.find("\n}\n", at);
        return end == std::string::npos ? "" : text.substr(at + 1, end + 3 - (at + 1));
    }
    return "";
}

}  // namespace

std::string tr_helper_copies(const std::string& handlers) {
    constexpr size_t count = std::size(helpers);
    bool used[count] = {};
    // Later helpers may need earlier ones, so mark from the end.
    for (size_t k = count; k-- > 0;) {
        if (!used[k] && !calls(handlers, helpers[k].name)) continue;
        used[k] = true;
        if (helpers[k].needs)
            for (size_t j = 0; j < k; j++)
                if (std::string(helpers[j].name) == helpers[k].needs) used[j] = true;
    }
    std::string out;
    for (size_t k = 0; k < count; k++) {
        if (!used[k]) continue;
        std::string code = helpers[k].code ? helpers[k].code : interpreter_definition(helpers[k].name);
        if (code.empty()) return "";
        out += (out.empty() ? "" : "\n") + code;
    }
    return out;
}
