// Save states: the whole machine as one "CYCSTATE" image and back. An image
// is built and checked in memory; the file functions only move it to and
// from disk (through the project's write and read rules).
//
// Image: a 32-byte header (magic, version, PRG ROM hash, program id, layout
// hash, short-id CRC, frame counter), then sections (4-character tag,
// 32-bit length, data), the last one "END ". All integers little-endian.
// The machine records travel as their in-memory images, so their sizes
// (asserted beside each record) are part of the format, and the layout hash
// changes with them. Besides the records: the VRC7's FM core ("OPLL"), a
// disk program's disk ("FDSM": its working tracks and the drive's counters,
// disk/disk_state.h), one host section ("HOST", installed by the runner)
// and one "MOD " section per mod state provider (state/mod_state.h).
//
// A load checks everything before it changes anything: an image of another
// program, build, machine, disk image or disk options, one whose records
// would index outside the running machine's buffers, or one the host
// section or a mod provider refuses, leaves the machine exactly as it was. A state is outside input:
// every length and every field that decides where memory is read or written
// is checked against the running machine.
//
// Every message goes into the caller's buffer (when it has one); the event
// ring records "state" (a = 0 saved, 1 loaded, 2 refused).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The host's own section: its bytes travel in every state while installed.
struct cyc_state_host_section {
    // The size in bytes; with a null buffer or too small a capacity it only
    // tells the size needed.
    size_t (*save)(uint8_t* buffer, size_t capacity);
    // With apply false only whether the data would be taken; true takes it.
    bool (*load)(const uint8_t* data, size_t length, bool apply);
};

// An image being built: a failed allocation (or data longer than a
// section's 32-bit length) sets the flag, and every later append does
// nothing.
struct cyc_state_builder {
    std::vector<uint8_t> bytes;
    bool out_of_memory = false;
};

// No valid state comes near this size; a larger file is refused unread.
constexpr uint64_t CYC_STATE_FILE_LIMIT = uint64_t(64) << 20;

// The frame a loaded state continues at: the saved frame counter, or what
// the host section restored; -1 before any load.
extern int32_t cyc_state_loaded_frame;

bool cyc_state_save_buffer(std::vector<uint8_t>* image, char* message, size_t message_size);
bool cyc_state_load_buffer(const uint8_t* image, size_t length, char* message, size_t message_size);
bool cyc_state_save_file(const char* path, char* message, size_t message_size);
bool cyc_state_load_file(const char* path, char* message, size_t message_size);

// Installs the host's pair (the caller keeps it alive), or removes it (null).
void cyc_state_set_host_section(const cyc_state_host_section* pair);

uint32_t cyc_state_layout_hash();
uint32_t cyc_state_game_id_crc();  // CRC-32 of the program's short id; 0 for none
void cyc_state_put_section(cyc_state_builder* builder, const char tag[4], const void* data, size_t length);
