// Per-frame outputs of a headless run besides the frame log: the hash line,
// the WAV file of the audio output, and the names of numbered pictures.
//
// A hash line is "FRAME trace=.. mem=.. PC=.. A=.. X=.. Y=.. S=.. P=.. int=NI
// cycles=.. hw=..": the running trace hash, the memory hash, the registers
// (P with bits 4 and 5 clear, then the NMI and IRQ pending flags), the cycle
// count and the hardware hash. Equal runs give equal lines, byte for byte.
//
// WAV: a 44-byte header, then signed 16-bit little-endian mono samples at
// 48000 Hz. The header is written for 0 samples when the file opens and
// again with the total at the end; sizes that no longer fit the header's
// 32-bit fields are clamped to the largest even size, never wrapped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int CYC_WAV_RATE = 48000;
constexpr size_t CYC_WAV_HEADER = 44;

struct cyc_wav_out {
    FILE* file;        // null: no WAV
    uint64_t samples;  // written so far
};

void cyc_hash_line_write(FILE* file, long frame);

// Rewrites the header at the start of the file for that many samples and
// returns to the end of the file.
void cyc_wav_header_write(FILE* file, uint64_t samples);
// Starts the WAV in an open file: the header for 0 samples.
void cyc_wav_open(cyc_wav_out* wav, FILE* file);
// Moves every sample the audio ring holds into the file, 4096 at a time.
void cyc_wav_drain(cyc_wav_out* wav);
// Writes the final header; the file stays open for its owner to close.
void cyc_wav_finish(cyc_wav_out* wav);

// "<path without extension>_<number, at least five digits><extension>",
// with ".png" when the file name has no extension. Folder names may hold
// dots; the file name starts after the last "/" or "\". Paths of any
// length are kept whole.
std::string cyc_shot_path(const char* path, long number);
