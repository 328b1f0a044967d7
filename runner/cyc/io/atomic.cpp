#include "atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one path.
constexpr int MAX_LINKS = 40;

std::string folder_of(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// The file a write to the path lands on: symbolic links followed, relative
// ones from their own folder. False with the reason for a loop.
bool follow_links(const char* path, std::string* out, std::string* reason) {
    fs::path p = path;
    for (int hops = 0; hops <= MAX_LINKS; hops++) {
        struct stat st{};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = p.string();
            return true;
        }
        std::error_code ec;
        fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            *reason = ec.message();
            return false;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    *reason = std::strerror(ELOOP);
    return false;
}

// Why the resolved target may not be replaced; empty when it may.
std::string refusal(const std::string& target) {
    if (fs::path(target).filename().empty()) return "no file name";
    struct stat st{};
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return "not a regular file";
        // Permission bits, not only access(): root may write anything, yet
        // a file nobody may write is one the user keeps as it is.
        if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return "read-only";
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    std::string folder = folder_of(target);
    if (stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "no such folder" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "no such folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "its folder is not writable";
    return "";
}

// "<target>.tmp-<pid>-<n>", with the file name cut short enough that the
// whole name stays within the file-name limit.
std::string temporary_name(const std::string& target, unsigned attempt) {
    std::string suffix = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    size_t name_at = target.rfind('/') + 1;  // 0 when there is no folder
    size_t room = NAME_MAX - suffix.size();
    size_t keep = target.size() - name_at > room ? name_at + room : target.size();
    return target.substr(0, keep) + suffix;
}

// Creates the first free temporary name; -1 with the reason when every
// attempt's name is taken or creation fails for any other reason.
int create_temporary(const std::string& target, std::string* name, std::string* reason) {
    for (unsigned attempt = 0; attempt < CYC_ATOMIC_ATTEMPTS; attempt++) {
        *name = temporary_name(target, attempt);
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            *reason = std::strerror(errno);
            return -1;
        }
    }
    *reason = "every temporary name is taken";
    return -1;
}

// Puts the rename on the device. Best effort: once the rename is done the
// target holds the data whatever the folder's flush says.
void sync_folder(const std::string& target) {
    int fd = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A new file gets the usual mode (0666 less the umask); a replacement keeps
// the permission bits of the file it replaces.
bool keep_mode(int fd, const std::string& target) {
    struct stat st{};
    if (stat(target.c_str(), &st) != 0) return true;
    return fchmod(fd, st.st_mode & 07777) == 0;
}

}  // namespace

cyc_output::~cyc_output() { cyc_output_discard(this); }

std::string cyc_write_refusal(const char* path) {
    if (!path || !*path) return "no file name";
    std::string target, reason;
    if (!follow_links(path, &target, &reason)) return reason;
    return refusal(target);
}

bool cyc_output_open(cyc_output* out, const char* path, std::string* reason) {
    cyc_output_discard(out);
    *reason = cyc_write_refusal(path);
    if (!reason->empty() || !follow_links(path, &out->target, reason)) return false;
    int fd = create_temporary(out->target, &out->temporary, reason);
    if (fd < 0) return false;
    if (keep_mode(fd, out->target)) out->file = fdopen(fd, "wb");
    if (!out->file) {
        *reason = std::strerror(errno);
        close(fd);
        unlink(out->temporary.c_str());
        return false;
    }
    return true;
}

bool cyc_output_commit(cyc_output* out) {
    if (!out->file) return false;
    FILE* file = out->file;
    out->file = nullptr;
    bool good = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
    good = std::fclose(file) == 0 && good;
    // Checked again: the target may have changed since the output opened.
    good = good && refusal(out->target).empty() && std::rename(out->temporary.c_str(), out->target.c_str()) == 0;
    if (!good) {
        unlink(out->temporary.c_str());
        return false;
    }
    sync_folder(out->target);
    return true;
}

void cyc_output_discard(cyc_output* out) {
    if (!out->file) return;
    std::fclose(out->file);
    out->file = nullptr;
    unlink(out->temporary.c_str());
}

bool cyc_write_atomic(const char* target, const uint8_t* data, size_t size) {
    if (!target || (!data && size)) return false;
    cyc_output out;
    std::string reason;
    if (!cyc_output_open(&out, target, &reason)) return false;
    if (size && std::fwrite(data, 1, size, out.file) != size) return false;
    return cyc_output_commit(&out);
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
    // Neither exists: a dangling link names the file it would create.
    std::string target_a, target_b, reason;
    if (!follow_links(a, &target_a, &reason) || !follow_links(b, &target_b, &reason)) return false;
    fs::path full_a = fs::weakly_canonical(target_a, ea);
    fs::path full_b = fs::weakly_canonical(target_b, eb);
    return !ea && !eb && full_a != full_b;
}
