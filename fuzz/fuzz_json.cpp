// Any bytes as a control-port request line: every member reader over it,
// into buffers of every small size and one large, must stay inside them.
// The same bytes (up to their first NUL) quoted and read back as a member
// must come back whole when the quoting did not cut them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/json.h"

namespace {

constexpr const char* keys[] = {"cmd", "id", "path", "name", "k"};

void read_members(const char* line) {
    char out[1100];
    for (const char* key : keys) {
        cyc_json_find(line, key);
        int number = 0;
        bool flag = false;
        cyc_json_get_int(line, key, &number);
        cyc_json_get_bool(line, key, &flag);
        for (size_t size = 0; size <= 9; size++) {
            char* small = new char[size ? size : 1];
            cyc_json_get_string(line, key, small, size);
            cyc_json_quote(line, small, size);
            delete[] small;
        }
        cyc_json_get_string(line, key, out, sizeof out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    read_members(line.c_str());

    std::string text = line.c_str();
    std::string quoted(text.size() * 6 + 16, '\0');
    cyc_json_quote(text.c_str(), quoted.data(), quoted.size());
    std::string member = "{\"k\":" + std::string(quoted.c_str()) + "}";
    std::string back(text.size() + 1, '\0');
    if (!cyc_json_get_string(member.c_str(), "k", back.data(), back.size()) || text != back.c_str()) std::abort();
    return 0;
}
