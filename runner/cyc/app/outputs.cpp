/*
 * Writes a run's hash lines and its WAV file, and names numbered pictures. A WAV needs its calls
 * in order: open puts down a header, each drain appends samples and adds them to the count in
 * cyc_wav_out, and finish rewrites the header from that count. The file must be seekable, because
 * the header is replaced in place.
 */
#include "outputs.h"

#include <cstring>

#include "../state/dump.h"
#include "../machine/machine.h"
#include "../diag/trace.h"
#include "../runtime/frame.h"

namespace {

constexpr int WAV_CHUNK = 4096;

// Takes the pointer by reference and moves it on, so consecutive calls lay fields end to end. With
// 4 bytes, 48000 (0xBB80) becomes 80 BB 00 00.
void put_le(uint8_t*& p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) *p++ = uint8_t(v >> (8 * i));
}

void put_text(uint8_t*& p, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    p += n;
}

// The data size in bytes, clamped so that it and the RIFF size (36 more)
// both fit 32 bits and stay even.
uint32_t wav_data_bytes(uint64_t samples) {
    // Comes to 4294967258. The sample count is compared with half of it before doubling, so the
    // doubling cannot wrap.
    constexpr uint64_t largest = (UINT32_MAX - 36) & ~uint64_t(1);
    return uint32_t(samples > largest / 2 ? largest : samples * 2);
}

}  // namespace

void cyc_hash_line_write(FILE* file, long frame) {
    cyc_regs r;
    cyc_regs_snapshot(&r);
    std::fprintf(file,
                 "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
                 "hw=%016llX\n",
                 frame, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_hash_memory(), unsigned(r.pc),
                 unsigned(r.a), unsigned(r.x), unsigned(r.y), unsigned(r.s), unsigned(r.p), unsigned(r.nmi_pending),
                 unsigned(r.irq_pending), (unsigned long long)cyc_cycles(), (unsigned long long)cyc_hash_hw());
}

void cyc_wav_header_write(FILE* file, uint64_t samples) {
    uint32_t data = wav_data_bytes(samples);
    uint8_t header[CYC_WAV_HEADER];
    uint8_t* p = header;
    put_text(p, "RIFF");
    put_le(p, data + 36, 4);
    put_text(p, "WAVEfmt ");
    put_le(p, 16, 4);
    put_le(p, 1, 2);  // PCM
    put_le(p, 1, 2);  // mono
    put_le(p, CYC_WAV_RATE, 4);
    // Bytes per second: 48000 samples of 2 bytes give 96000. The next two fields are the bytes per
    // sample frame and the bits per sample.
    put_le(p, CYC_WAV_RATE * 2, 4);
    put_le(p, 2, 2);
    put_le(p, 16, 2);
    put_text(p, "data");
    put_le(p, data, 4);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file);
    // Without this the next drain would overwrite the samples just after the header.
    std::fseek(file, 0, SEEK_END);
}

void cyc_wav_open(cyc_wav_out* wav, FILE* file) {
    *wav = {file, 0};
    cyc_wav_header_write(file, 0);
}

void cyc_wav_drain(cyc_wav_out* wav) {
    int16_t samples[WAV_CHUNK];
    uint8_t bytes[WAV_CHUNK * 2];
    // A read may return fewer samples than asked for; only a result of 0 or less ends the loop.
    for (int n; (n = cyc_audio_read(samples, WAV_CHUNK)) > 0;) {
        uint8_t* p = bytes;
        for (int i = 0; i < n; i++) put_le(p, uint16_t(samples[i]), 2);
        std::fwrite(bytes, 2, size_t(n), wav->file);
        wav->samples += uint64_t(n);
    }
}

void cyc_wav_finish(cyc_wav_out* wav) {
    cyc_wav_header_write(wav->file, wav->samples);
    wav->file = nullptr;
}

std::string cyc_shot_path(const char* path, long number) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    // Searching from the file name keeps a folder's dot out of it: "a.b/pic" with number 7 gives
    // "a.b/pic_00007.png", and "a.b/pic.bmp" gives "a.b/pic_00007.bmp".
    const char* dot = std::strrchr(name, '.');
    size_t stem = dot ? size_t(dot - path) : std::strlen(path);
    char digits[32];
    std::snprintf(digits, sizeof digits, "_%05ld", number);
    return std::string(path, stem) + digits + (dot ? dot : ".png");
}
