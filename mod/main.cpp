// ombrelant: the game's program. It registers the game's hook plugins and
// the window host, then hands any command line to the runner unchanged;
// started with no arguments at all it starts the game itself: the ROM from
// the roms folder beside the program (or one folder up), windowed, with the
// enhanced graphics and still water. SDL chooses its own video, audio and render
// drivers here.
#include <SDL.h>
#include <strings.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc/app/main.h"
#include "host/host.h"
#include "terrain_grace.h"

namespace {

// The program's path must fit, with its NUL, in this many characters; so
// must a candidate ROM path.
constexpr size_t PATH_CHARS = 260;
constexpr const char* const ROM_SUFFIXES[] = {"/roms/Ombrelant (USA).nes", "/../roms/Ombrelant (USA).nes"};
constexpr const char* MISSING_TITLE = "Ombrelant - missing ROM";
constexpr const char* MISSING_TEXT =
    "Place your Ombrelant (USA).nes file in the roms folder beside the game, then launch again.";

// Any existing entry of that name counts, a folder too: the runner then
// says why it cannot read it.
bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The first candidate that exists, into rom; a candidate too long for the
// buffer is skipped as absent.
bool find_rom(const char* folder, char (&rom)[PATH_CHARS]) {
    for (const char* suffix : ROM_SUFFIXES) {
        if (std::strlen(folder) + std::strlen(suffix) >= PATH_CHARS) continue;
        std::snprintf(rom, PATH_CHARS, "%s%s", folder, suffix);
        if (exists(rom)) return true;
    }
    return false;
}

// Where no window can be shown (SDL's dummy or offscreen video driver) the
// message stays on standard error alone.
bool box_possible() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !driver || (strcasecmp(driver, "dummy") != 0 && strcasecmp(driver, "offscreen") != 0);
}

int missing_rom() {
    std::fprintf(stderr, "%s\n", MISSING_TEXT);
    if (box_possible()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, MISSING_TITLE, MISSING_TEXT, nullptr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    ombrel_register_hook_plugins();
    cyc_runner_set_host(&host_entry);
    if (argc != 1) return cyc_runner_main(argc, argv);

    char folder[PATH_CHARS];
    ssize_t length = readlink("/proc/self/exe", folder, PATH_CHARS);
    if (length <= 0 || size_t(length) >= PATH_CHARS) return 1;
    folder[length] = '\0';
    char* last = std::strrchr(folder, '/');
    if (!last) return 1;
    *last = '\0';

    char rom[PATH_CHARS];
    if (!find_rom(folder, rom)) return missing_rom();
    char enhanced[] = "--enhanced-graphics";
    char still[] = "--static-water";
    char* args[] = {argv[0], rom, enhanced, still, nullptr};
    return cyc_runner_main(4, args);
}
