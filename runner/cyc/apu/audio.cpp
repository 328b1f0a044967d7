// Placeholder until the audio output stage lands: no samples are made.
#include "audio.h"

void cyc_audio_configure(bool, int) {}
int cyc_audio_console() { return 1; }
void cyc_audio_set_console(int) {}
int cyc_audio_ring_read(int16_t*, int) { return 0; }
bool cyc_audio_enabled() { return false; }
