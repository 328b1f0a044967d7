/*
 * Turns the machine's present state into one log record: gather the memory regions and their
 * sizes, write a header built from those sizes, then stream the blocks in the header's order. The
 * per-frame path passes its own file and frame number, while the callback path takes both from the
 * shared sink and cyc_headless_frame, so these must be set before the frame runs.
 */
#include "frame_log.h"

#include <initializer_list>

#include "../disk/audio.h"
#include "../disk/sides.h"
#include "../machine/machine.h"

// With these defaults the range covers every frame from 0, and the null file is what keeps the
// callback from writing.
cyc_frame_log_sink_t cyc_frame_log_sink = {nullptr, 0, -1};
long cyc_headless_frame;

namespace {

// Advances the caller's pointer, so successive calls pack fields without gaps; 2 in 4 bytes
// becomes 02 00 00 00.
void put_le(uint8_t*& p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) *p++ = uint8_t(v >> (8 * i));
}

void write_block(FILE* file, const uint8_t* data, size_t size) {
    if (size) std::fwrite(data, 1, size, file);
}

}  // namespace

bool cyc_frame_log_header_write(FILE* file) {
    uint8_t header[CYC_FRAME_LOG_FILE_HEADER] = {'C', 'Y', 'C', 'F', 'R', 'A', 'M', 'E'};
    uint8_t* p = header + 8;
    put_le(p, CYC_FRAME_LOG_VERSION, 4);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

// Both ends are inclusive: first 10 and last 12 log frames 10, 11 and 12.
bool cyc_frame_log_due(long frame) {
    const cyc_frame_log_sink_t& s = cyc_frame_log_sink;
    return frame >= s.first && (s.last < 0 || frame <= s.last);
}

void cyc_frame_log_write(FILE* file, long frame) {
    size_t ciram_size = 0, wram_size = 0, chr_ram_size = 0;
    const uint8_t* ciram = cyc_ciram_region(&ciram_size);
    const uint8_t* wram = cyc_wram_region(&wram_size);
    const uint8_t* chr_ram = cyc_chr_ram_region(&chr_ram_size);
    uint8_t disk_audio[CYC_FDS_AUDIO_EXPORT_SIZE];
    // Without a disk program the buffer stays unfilled, and size 0 makes write_block skip it.
    size_t disk_audio_size = cyc_fds_is_disk_program() ? cyc_fds_audio_export_state(disk_audio) : 0;
    cyc_frame_log_record r{uint32_t(frame),       cyc_cycles(),           2048,
                           uint32_t(ciram_size),  uint32_t(wram_size),    uint32_t(chr_ram_size),
                           CYC_FRAME_LOG_PICTURE, uint32_t(disk_audio_size)};

    // 4 + 8 + 6 * 4 = 36 bytes, which must equal CYC_FRAME_LOG_RECORD_HEADER.
    uint8_t header[CYC_FRAME_LOG_RECORD_HEADER];
    uint8_t* p = header;
    put_le(p, r.frame, 4);
    put_le(p, r.cycles, 8);
    for (uint32_t size : {r.ram_size, r.ciram_size, r.wram_size, r.chr_ram_size, r.picture_size, r.disk_audio_size})
        put_le(p, size, 4);
    std::fwrite(header, 1, sizeof header, file);

    // Palette RAM and OAM have fixed sizes that the header does not announce.
    write_block(file, cyc_palette_ram(), 32);
    write_block(file, cyc_oam(), 256);
    write_block(file, cyc_ram(), r.ram_size);
    write_block(file, ciram, r.ciram_size);
    write_block(file, wram, r.wram_size);
    write_block(file, chr_ram, r.chr_ram_size);

    // Static, so its 122880 bytes stay off the stack; each call overwrites them.
    static uint8_t picture[CYC_FRAME_LOG_PICTURE];
    const uint16_t* pixels = cyc_frame_pixels();
    uint8_t* q = picture;
    for (size_t i = 0; i < CYC_FRAME_LOG_PICTURE / 2; i++) put_le(q, pixels[i], 2);
    write_block(file, picture, sizeof picture);
    write_block(file, disk_audio, r.disk_audio_size);
}

void cyc_frame_log_on_point() {
    if (cyc_frame_log_sink.file && cyc_frame_log_due(cyc_headless_frame))
        cyc_frame_log_write(cyc_frame_log_sink.file, cyc_headless_frame);
}
