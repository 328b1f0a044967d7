// The CYCFRAME frame log of a headless run: a 12-byte file header ("CYCFRAME",
// version 2), then one record per logged frame to the end of the file, all
// little-endian. A record is a 36-byte header announcing its block sizes,
// then palette RAM, OAM, CPU RAM, nametable RAM, work RAM and CHR RAM (each
// left out when its size is 0, nametable RAM always present), the 256x240
// picture of 16-bit colour indices with emphasis and, for a disk program,
// the disk audio unit's 171-byte block.
//
// Records are written after a frame (vblank mode) or, in mesen mode, by the
// frame-log callback when the PPU reaches the start of scanline 240, for the
// frame the loop is running (cyc_headless_frame), within [first, last].
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t CYC_FRAME_LOG_VERSION = 2;
constexpr size_t CYC_FRAME_LOG_FILE_HEADER = 12;
constexpr size_t CYC_FRAME_LOG_RECORD_HEADER = 36;
constexpr uint32_t CYC_FRAME_LOG_PICTURE = 256 * 240 * 2;

struct cyc_frame_log_record {
    uint32_t frame;
    uint64_t cycles;
    uint32_t ram_size;         // 2048
    uint32_t ciram_size;       // 4096 with four-screen nametables, else 2048
    uint32_t wram_size;        // 0 without work RAM
    uint32_t chr_ram_size;     // 0 without CHR RAM
    uint32_t picture_size;     // CYC_FRAME_LOG_PICTURE
    uint32_t disk_audio_size;  // 171 for a disk program, else 0
};

struct cyc_frame_log_sink_t {
    FILE* file;  // null: no frame log
    long first;
    long last;  // -1: no last frame
};

extern cyc_frame_log_sink_t cyc_frame_log_sink;
extern long cyc_headless_frame;  // the frame the headless loop is running

// The file header; true when written.
bool cyc_frame_log_header_write(FILE* file);
// True when the frame lies in the sink's range.
bool cyc_frame_log_due(long frame);
// One record for the machine's present state.
void cyc_frame_log_write(FILE* file, long frame);
// The mesen-point callback: a record for cyc_headless_frame when it is due.
void cyc_frame_log_on_point();
