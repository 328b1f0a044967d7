/*
 * Loads a whole file into a byte vector or a string through one shared template. The path is
 * checked, opened and checked again on the descriptor, then a loop reads to the end. A failed step
 * turns into a status with a reason text, and the two public overloads differ only in the
 * container they pass down.
 */
#include "read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr size_t CHUNK = 4096;

cyc_read_status refuse(std::string* reason, std::string text) {
    *reason = std::move(text);
    return cyc_read_status::refused;
}

cyc_read_status system_error(std::string* reason) {
    // Saved first, because building the text may change errno before it is compared with ENOENT.
    int error = errno;
    *reason = std::strerror(error);
    return error == ENOENT ? cyc_read_status::missing : cyc_read_status::refused;
}

// Reads to the end of the file, which may have grown or shrunk since its
// size was taken, never past the bound.
template <typename Bytes>
cyc_read_status read_all(int fd, uint64_t size, uint64_t limit, Bytes* out, std::string* reason) {
    try {
        // Bytes up to the expected size land straight in the buffer, later ones pass through
        // `more`: with size 10 and a file grown to 15, one read may fill 10 and the next append 5.
        out->resize(size_t(size));
        size_t got = 0;
        char more[CHUNK];
        for (;;) {
            bool within = got < out->size();
            ssize_t n = within ? read(fd, out->data() + got, out->size() - got) : read(fd, more, sizeof more);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_error(reason);
            if (n == 0) break;
            if (!within) out->insert(out->end(), more, more + n);
            got += size_t(n);
            // Tested after the append, so the buffer can pass the limit by at most one chunk.
            if (got > limit) return refuse(reason, "larger than " + std::to_string(limit) + " bytes");
        }
        // Cuts the zeros left at the tail when the file shrank.
        out->resize(got);
        return cyc_read_status::ok;
    } catch (const std::bad_alloc&) {
        return refuse(reason, "not enough memory");
    }
}

template <typename Bytes>
cyc_read_status read_file(const char* path, uint64_t limit, Bytes* out, std::string* reason) {
    out->clear();
    reason->clear();
    if (!path || !*path) return refuse(reason, "no file name");
    // Looked at before opening: opening a device or a pipe can itself act.
    struct stat st{};
    if (stat(path, &st) != 0) return system_error(reason);
    if (!S_ISREG(st.st_mode)) return refuse(reason, "not a regular file");
    // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the stat.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return system_error(reason);
    cyc_read_status status;
    if (fstat(fd, &st) != 0)
        status = system_error(reason);
    else if (!S_ISREG(st.st_mode))  // replaced since it was looked at
        status = refuse(reason, "not a regular file");
    else if (uint64_t(st.st_size) > limit)
        status = refuse(reason, "larger than " + std::to_string(limit) + " bytes");
    else
        status = read_all(fd, uint64_t(st.st_size), limit, out, reason);
    close(fd);
    if (status != cyc_read_status::ok) out->clear();
    return status;
}

}  // namespace

cyc_read_status cyc_read_file(const char* path, uint64_t limit, std::vector<uint8_t>* out, std::string* reason) {
    return read_file(path, limit, out, reason);
}

cyc_read_status cyc_read_file(const char* path, uint64_t limit, std::string* out, std::string* reason) {
    return read_file(path, limit, out, reason);
}
