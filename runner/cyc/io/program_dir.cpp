/*
 * Finds the running executable's folder through Linux's /proc/self/exe link, answering "." when
 * the link cannot be read whole.
 */
#include "program_dir.h"

#include <unistd.h>

namespace {

constexpr size_t PATH_LIMIT = 900;

}  // namespace

std::string cyc_program_folder() {
    char path[PATH_LIMIT];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // A completely filled buffer may hold a cut-off path, so it counts as failure.
    if (n <= 0 || size_t(n) >= sizeof path) return ".";
    std::string folder(path, size_t(n));
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash);
}
