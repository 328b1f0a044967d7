// Disk saves and autosave. The disk image file is never written: the disk
// save (save_format.h) holds every side whose working track differs from
// the image's, is read once at start and put back into the drive, and is
// written by atomic replacement after the disk has been idle for 60
// autosave steps, 3600 steps after the first unsaved change, at an eject
// and at exit. The Mesen IPS import runs at the end of the reader, the
// export at the end of every write (ips.h).
//
// Every file read here is outside input: read by the read rule (io/read.h),
// bounded by what a save for this image can hold, and checked whole before
// any side is put back. A save that fails a check is never applied and never
// overwritten: the run stops at start. A write that fails keeps the
// previous file and leaves the disk unsaved, so the next step tries again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "save_format.h"

// The "fds.load" event the reader leaves for the runner to record after
// power-on (which empties the event ring).
struct cyc_disk_load_event {
    uint32_t source;  // 0 disk save, 1 Mesen IPS
    uint32_t sides;
    uint32_t bytes;   // length of the file read
    uint8_t pending;
};

enum cyc_disk_save_reason : int32_t {
    CYC_DISK_SAVE_IDLE = 1,
    CYC_DISK_SAVE_EJECT = 2,
    CYC_DISK_SAVE_EXIT = 3,
    CYC_DISK_SAVE_TIMEOUT = 4,
};

constexpr uint32_t CYC_DISK_IDLE_STEPS = 60;
constexpr int32_t CYC_DISK_TIMEOUT_STEPS = 3600;

// The program-wide state of the disk save, set by the reader.
struct cyc_disk_save_t {
    std::string path;         // empty: saving is off
    std::string export_path;  // --fds-export-ips, or empty
    cyc_disk_identity identity;
    uint64_t saved_generation;  // the disk generation when the disk last matched its save
    int32_t autosave_frame;     // the frame of the latest autosave step
    int32_t unsaved_since;      // frame of the first unsaved change; -1 none
    uint32_t motor_off_frames;  // autosave steps in a row with the motor off
    uint32_t saves_written;
    uint32_t save_failures;
    char status[96];
    cyc_disk_load_event load_event_pending;
};

extern cyc_disk_save_t cyc_disk_save;

// Every side whose working track differs from the one built at load, in
// side order; false when memory runs out.
bool cyc_disk_changed_sides(std::vector<cyc_disk_save_record>* out);

// The default save: "saves/<image stem>.fdssave" beside the program (the
// folder made when missing).
std::string cyc_disk_save_default_path(const char* image_path);

// The reader, once at start after the disk is in the drive and before
// power-on. Null paths for none. The image bytes must outlive the run.
// False means the run must stop (the reason has been printed).
bool cyc_disk_save_load(const char* save_path, const char* import_path, const char* export_path,
                        const uint8_t* image, uint64_t image_size, const cyc_fds_options& options);

// The writer: true when nothing needed saving or everything asked for was
// written.
bool cyc_disk_save_write(int32_t reason);

// One autosave step after a frame; the window loop's entry is the same.
void cyc_disk_autosave(int32_t frame);
void cyc_disk_autosave_tick(int32_t frame);

const char* cyc_disk_save_text();

// Records the reader's "fds.load" event when it left one.
void cyc_disk_load_event_post();
