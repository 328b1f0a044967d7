/*
 * Puts saved sides back into the drive at start, then watches the disk's generation number and
 * writes the changed sides out when it has moved on. cyc_disk_save_load must run first: it fills
 * cyc_disk_save and loaded, which the writer works from. cyc_disk_autosave then runs after each
 * frame and calls cyc_disk_save_write once the motor has been off long enough or a change has
 * waited too long. saved_generation moves on only when every output asked for was written.
 */
#include "save.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "../diag/ring.h"
#include "../io/atomic.h"
#include "../io/program_dir.h"
#include "../io/read.h"
#include "ips.h"
#include "sides.h"

// -1 and not 0 means no unsaved change, because 0 can be a frame number.
cyc_disk_save_t cyc_disk_save = [] {
    cyc_disk_save_t s{};
    s.unsaved_since = -1;
    return s;
}();

namespace {

// The image as loaded, kept by the runner for the whole run.
cyc_disk_image_ref loaded{};

void set_status(const char* text) { std::snprintf(cyc_disk_save.status, sizeof cyc_disk_save.status, "%s", text); }

// "SAVED F%ld" or "SAVE FAILED F%ld".
void set_status_at(const char* format, long frame) {
    std::snprintf(cyc_disk_save.status, sizeof cyc_disk_save.status, format, frame);
}

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

// Reads the disk save and puts its sides back; false after the message.
bool apply_save(const char* path) {
    cyc_disk_save_t& s = cyc_disk_save;
    std::vector<uint8_t> bytes;
    std::string reason;
    switch (cyc_read_file(path, cyc_disk_save_size_limit(s.identity.side_count), &bytes, &reason)) {
    // A first run has no save yet, so this counts as success and leaves the status that
    // cyc_disk_save_load set.
    case cyc_read_status::missing:
        std::printf("fds: no disk save yet at %s; writes will be saved there\n", path);
        return true;
    case cyc_read_status::refused:
        std::fprintf(stderr, "cannot read disk save %s: %s\n", path, reason.c_str());
        return false;
    case cyc_read_status::ok:
        break;
    }
    std::vector<cyc_disk_save_record> records;
    if (const char* bad = cyc_disk_save_check(bytes.data(), bytes.size(), s.identity, &records)) {
        std::fprintf(stderr,
                     "disk save %s is %s; not applied, left as it is (move it away to start from the image)\n", path,
                     bad);
        return false;
    }
    for (const cyc_disk_save_record& r : records) {
        if (cyc_fds_replace_side(r.side, r.track, r.length)) continue;
        std::fprintf(stderr, "disk save %s: side %u could not be put back\n", path, unsigned(r.side));
        return false;
    }
    uint32_t n = uint32_t(records.size());
    std::printf("fds: disk save %s: %u changed side%s put back\n", path, unsigned(n), plural(n));
    s.load_event_pending = {0, n, uint32_t(bytes.size()), 1};
    set_status("SAVE LOADED");
    return true;
}

bool import_ips(const char* path) {
    cyc_disk_save_t& s = cyc_disk_save;
    uint32_t sides = 0;
    uint64_t size = 0;
    if (!cyc_disk_ips_import(path, loaded, &sides, &size)) return false;
    std::printf("fds: Mesen save %s: %u side%s from it%s\n", path, unsigned(sides), plural(sides),
                s.path.empty() ? "" : " (written to the disk save at the next save)");
    // Replaces the event and status that apply_save may have left, so when both files are read
    // only the import's event is posted.
    s.load_event_pending = {1, sides, uint32_t(size), 1};
    set_status("MESEN SAVE LOADED");
    return true;
}

// The changes the format cannot hold are a failed write, never a file
// that silently leaves a side out.
bool fits_format(const std::vector<cyc_disk_save_record>& records) {
    if (records.size() > CYC_DISK_SAVE_RECORDS) return false;
    for (const cyc_disk_save_record& r : records)
        if (r.side >= CYC_DISK_SAVE_SIDES || r.length > CYC_DISK_SAVE_TRACK_LIMIT) return false;
    return true;
}

// Writes the disk save file; true when it now holds the records.
bool write_save(const std::vector<cyc_disk_save_record>& records, int32_t reason) {
    cyc_disk_save_t& s = cyc_disk_save;
    const char* path = s.path.c_str();
    uint32_t n = uint32_t(records.size());
    std::vector<uint8_t> file;
    bool fits = fits_format(records);
    if (!fits)
        std::fprintf(stderr, "disk save %s: the changed sides do not fit the format (sides 0-255, at most 255 of "
                             "them, tracks up to 1 MiB)\n", path);
    // The order of the && chain matters: nothing is built from records that do not fit, and the
    // file is not written unless the build succeeded.
    bool written = fits && cyc_disk_save_build(s.identity, loaded.options, records, &file) &&
                   cyc_write_atomic(path, file.data(), file.size());
    // Bit 0 is the result and the reason sits above it: an idle save that worked gives 1 + 2 * 1 =
    // 3, a failed one 2. Failures are recorded too.
    cyc_ring_record_ex(CYC_EV_FDS_SAVE, uint16_t((written ? 1 : 0) + 2 * reason), n, uint32_t(file.size()));
    // The writer is given no frame, so the latest autosave step's is reported, also for a save at
    // eject or exit.
    long frame = s.autosave_frame;
    if (written) {
        s.saves_written++;
        std::printf("[cyc disk] f=%ld saved %u changed side%s to %s\n", frame, unsigned(n), plural(n), path);
        set_status_at("SAVED F%ld", frame);
    } else {
        s.save_failures++;
        std::fprintf(stderr, "cannot write disk save %s; previous file retained\n", path);
        set_status_at("SAVE FAILED F%ld", frame);
    }
    std::fflush(stdout);
    return written;
}

}  // namespace

// Appends to *out without clearing it. The records point at the working tracks rather than copying
// them, so they must be used before the disk changes.
bool cyc_disk_changed_sides(std::vector<cyc_disk_save_record>* out) {
    try {
        for (uint32_t side = 0; side < cyc_fds_side_count(); side++) {
            uint32_t length = 0, original_length = 0;
            const uint8_t* track = cyc_fds_side_data(side, &length);
            const uint8_t* original = cyc_fds_side_original(side, &original_length);
            if (length != original_length || std::memcmp(track, original, length) != 0)
                out->push_back({side, track, length});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::string cyc_disk_save_default_path(const char* image_path) {
    std::string folder = cyc_program_folder() + "/saves";
    mkdir(folder.c_str(), 0777);  // an existing folder is fine; a missing one fails the first write
    std::string name = image_path ? image_path : "";
    size_t slash = name.find_last_of("/\\");
    // The folder goes first, so that a dot in a folder name is not taken for the extension:
    // "a.b/My.Disk.fds" becomes "My.Disk".
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return folder + "/" + name + ".fdssave";
}

bool cyc_disk_save_load(const char* save_path, const char* import_path, const char* export_path,
                        const uint8_t* image, uint64_t image_size, const cyc_fds_options& options) {
    cyc_disk_save_t& s = cyc_disk_save;
    s = {};
    s.unsaved_since = -1;
    s.path = save_path ? save_path : "";
    s.export_path = export_path ? export_path : "";
    loaded = {image, image_size, {}, options};
    if (!cyc_fds_image_parse(image, size_t(image_size), options.qd ? 3 : 0, &loaded.layout)) {
        std::fputs("disk save: the disk image holds no side\n", stderr);
        return false;
    }
    s.identity = cyc_disk_identity_of(loaded.layout);
    // An image that the IPS functions cannot work with stops the run here, before any side is put
    // back.
    if ((import_path || export_path) && !cyc_disk_ips_usable(loaded, export_path != nullptr)) return false;
    set_status(save_path ? "NO SAVE YET" : "SAVING OFF");
    if (save_path && !apply_save(save_path)) return false;
    // Taken after the disk save's sides are in, so they do not count as unsaved, but before the
    // import, so that its changes do and reach the disk save at the next write.
    s.saved_generation = cyc_fds_disk_generation();
    return import_path ? import_ips(import_path) : true;
}

bool cyc_disk_save_write(int32_t reason) {
    cyc_disk_save_t& s = cyc_disk_save;
    if (!cyc_fds_is_disk_program()) return true;
    uint64_t generation = cyc_fds_disk_generation();
    if (generation == s.saved_generation) return true;
    std::vector<cyc_disk_save_record> records;
    if (!cyc_disk_changed_sides(&records)) return false;
    // With saving off this part counts as done. The export below runs even when the save failed,
    // but both must succeed for the disk to count as saved.
    bool ok = s.path.empty() || write_save(records, reason);
    if (!s.export_path.empty()) ok &= cyc_disk_ips_export(s.export_path.c_str(), loaded);
    if (ok) {
        s.saved_generation = generation;
        s.unsaved_since = -1;
    } else {
        // Both waits start again, so a failure at frame 500 is tried again at frame 560 if the
        // motor stays off, not at every frame.
        s.unsaved_since = s.autosave_frame;
        s.motor_off_frames = 0;
    }
    return ok;
}

void cyc_disk_autosave(int32_t frame) {
    cyc_disk_save_t& s = cyc_disk_save;
    s.autosave_frame = frame;
    if (!cyc_fds_is_disk_program() || cyc_fds_disk_generation() == s.saved_generation) {
        s.unsaved_since = -1;
        return;
    }
    if (s.unsaved_since < 0) {
        s.unsaved_since = frame;
        s.motor_off_frames = 0;
        if (!s.path.empty()) set_status("UNSAVED");
    }
    // The step that finds the change counts too: a change first seen at frame 100 with the motor
    // off is written at frame 159. While the motor runs the count stays at 0 and only the timeout
    // writes, here at frame 3700.
    s.motor_off_frames = cyc_fds_motor_on() ? 0 : s.motor_off_frames + 1;
    if (s.motor_off_frames >= CYC_DISK_IDLE_STEPS)
        cyc_disk_save_write(CYC_DISK_SAVE_IDLE);
    else if (frame - s.unsaved_since >= CYC_DISK_TIMEOUT_STEPS)
        cyc_disk_save_write(CYC_DISK_SAVE_TIMEOUT);
}

void cyc_disk_autosave_tick(int32_t frame) { cyc_disk_autosave(frame); }

const char* cyc_disk_save_text() { return cyc_disk_save.status; }

void cyc_disk_load_event_post() {
    const cyc_disk_load_event& e = cyc_disk_save.load_event_pending;
    // pending stays set, so each further call would record the event again.
    if (e.pending) cyc_ring_record_ex(CYC_EV_FDS_LOAD, uint16_t(e.source), e.sides, e.bytes);
}
