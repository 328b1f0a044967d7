// Any text as config.ini: read over the defaults, written and read again
// until the text settles, which it must by the second write (a value cut to
// its field's size may end in a blank that the next read trims). The key
// and controller name parsers take the same bytes; a controller binding
// they read must print as a name that reads back as the same binding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/bindings.h"
#include "host/settings.h"

namespace {

void take_game_key(void*, const char*, const char*) {}

void write_game_keys(void*, FILE* file) { std::fputs("EnhancedGraphics = 1\n", file); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const host_settings_extension ext{nullptr, take_game_key, write_game_keys};

    std::string written = text, previous;
    for (int round = 0; round < 3; round++) {
        host_settings_t settings;
        host_settings_defaults(&settings);
        host_settings_parse(&settings, written, "fuzz", nullptr, &ext);
        previous = written;
        written = host_settings_text(settings, &ext);
    }
    if (written != previous) std::abort();

    uint32_t code = 0, back = 0, scancode = 0;
    if (host_pad_parse(text.c_str(), &code) &&
        (!host_pad_parse(host_pad_name(code).c_str(), &back) || back != code))
        std::abort();
    if (host_key_parse(text.c_str(), &scancode)) host_binding_label({scancode, code});
    return 0;
}
