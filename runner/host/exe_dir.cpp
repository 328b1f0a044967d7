#include "exe_dir.h"

#include <unistd.h>

namespace {

constexpr size_t exe_path_limit = 900;

std::string exe_folder() {
    char path[exe_path_limit];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path) return ".";
    std::string folder(path, size_t(n));
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash);
}

}  // namespace

std::string host_settings_path() { return exe_folder() + "/config.ini"; }

std::string host_exe_dir_path(const char* name) { return exe_folder() + "/" + name; }
