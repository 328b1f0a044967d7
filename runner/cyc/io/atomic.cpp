#include "atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string temporary_name(const char* target, unsigned attempt) {
    std::string name(std::char_traits<char>::length(target) + 64, '\0');
    int n = std::snprintf(name.data(), name.size(), "%s.tmp-%lu-%u", target,
                          static_cast<unsigned long>(getpid()), attempt);
    name.resize(size_t(n));
    return name;
}

// Creates the first free temporary name; -1 when every attempt's name is
// taken or creation fails for any other reason.
int create_temporary(const char* target, std::string* name) {
    for (unsigned attempt = 0; attempt < CYC_ATOMIC_ATTEMPTS; attempt++) {
        *name = temporary_name(target, attempt);
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Puts the rename on the device. Best effort: once the rename is done the
// target holds the data whatever the folder's flush says.
void sync_folder(const char* target) {
    fs::path folder = fs::path(target).parent_path();
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool cyc_write_atomic(const char* target, const uint8_t* data, size_t size) {
    if (!target || (!data && size)) return false;
    std::string temporary;
    int fd = create_temporary(target, &temporary);
    if (fd < 0) return false;
    bool good = write_all(fd, data, size) && fsync(fd) == 0;
    good = close(fd) == 0 && good;
    good = good && std::rename(temporary.c_str(), target) == 0;
    if (!good) {
        unlink(temporary.c_str());
        return false;
    }
    sync_folder(target);
    return true;
}

bool cyc_paths_differ(const char* a, const char* b) {
    if (!a || !b) return true;
    std::error_code ea, eb;
    bool a_exists = fs::exists(a, ea);
    bool b_exists = fs::exists(b, eb);
    if (ea || eb) return false;
    if (a_exists != b_exists) return true;
    if (a_exists) {
        bool same = fs::equivalent(a, b, ea);
        return !ea && !same;
    }
    fs::path full_a = fs::weakly_canonical(a, ea);
    fs::path full_b = fs::weakly_canonical(b, eb);
    return !ea && !eb && full_a != full_b;
}
