/*
 * Opens an SDL playback device and, once per pass, drains the machine's sample ring into its
 * queue. The rate stored on opening is what the drop test later measures the queue against. The
 * drop test and the scaling work on their arguments alone.
 */
#include "audio_queue.h"

#include <cstdio>

#include "cyc/machine/machine.h"
#include "settings.h"

void host_audio_open(host_audio_t* audio) {
    *audio = {};
    SDL_AudioSpec want{};
    want.freq = HOST_AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // With no allowed changes SDL converts for the hardware itself, so 16-bit mono samples can be
    // queued as they are.
    audio->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio->device) {
        std::fprintf(stderr, "SDL audio: %s (continuing without sound)\n", SDL_GetError());
        return;
    }
    audio->rate = have.freq;
    if (cyc_audio_enable(have.freq)) SDL_PauseAudioDevice(audio->device, 0);
}

bool host_audio_drops(const host_audio_t& audio, bool fast, uint32_t enabled, uint32_t queued_bytes) {
    // At 48000 Hz the limit is 4800 samples, 9600 bytes.
    return !audio.device || fast || !enabled || queued_bytes >= uint32_t(audio.rate / 10) * 2;
}

void host_audio_scale(int16_t* samples, int count, uint32_t volume) {
    if (volume >= 100) return;
    // The product needs 32 bits: -32768 * 99 overflows 16.
    for (int i = 0; i < count; i++) samples[i] = int16_t(int32_t(samples[i]) * int32_t(volume) / 100);
}

void host_audio_pass(const host_audio_t& audio, bool fast) {
    int16_t block[HOST_AUDIO_BLOCK];
    for (int n; (n = cyc_audio_read(block, HOST_AUDIO_BLOCK)) > 0;) {
        uint32_t queued = audio.device ? SDL_GetQueuedAudioSize(audio.device) : 0;
        // A dropped block must not end the loop, or the ring would keep stale samples.
        if (host_audio_drops(audio, fast, host_settings.Enabled, queued)) continue;
        host_audio_scale(block, n, host_settings.Volume);
        SDL_QueueAudio(audio.device, block, uint32_t(n) * 2);
    }
}

void host_audio_close(host_audio_t* audio) {
    if (audio->device) SDL_CloseAudioDevice(audio->device);
    audio->device = 0;
}
