// Audio output stage: the APU's per-cycle mix averaged to the output rate,
// filtered like the console's output circuit, and stored in a sample ring
// that drops the oldest sample when full.
#pragma once
#include <cstdint>

constexpr uint32_t CYC_AUDIO_RING_SIZE = 32768;

void cyc_audio_configure(bool enable, int rate);
int cyc_audio_console();             // effective console filter: 1 nes, 2 famicom
void cyc_audio_set_console(int console);  // 0 default, 1 nes, 2 famicom
int cyc_audio_ring_read(int16_t* destination, int count);
bool cyc_audio_enabled();
