// The window's sound: an SDL playback device fed by queueing, at the rate
// the device gives, from the machine's sample ring.
//
// Every pass empties the ring in blocks of at most HOST_AUDIO_BLOCK. A
// block is dropped when there is no device, while the pass runs fast, when
// sound is off in the settings, or when the device already holds a tenth of
// a second: the queue never grows behind the picture. A volume below 100
// scales each sample in place, truncated toward zero.
#pragma once
#include <SDL.h>

#include <cstdint>

constexpr int HOST_AUDIO_RATE = 48000;
constexpr int HOST_AUDIO_BLOCK = 4096;

struct host_audio_t {
    SDL_AudioDeviceID device;  // 0: none
    int rate;                  // the rate the device gives
};

// Opens the default playback device and turns the machine's output on at
// its rate; without one the run goes on silent (after a message).
void host_audio_open(host_audio_t* audio);
// Moves the ring's samples to the device (or drops them) for one pass.
void host_audio_pass(const host_audio_t& audio, bool fast);
void host_audio_close(host_audio_t* audio);

// Whether a block is dropped rather than queued.
bool host_audio_drops(const host_audio_t& audio, bool fast, uint32_t enabled, uint32_t queued_bytes);
// s * volume / 100 for volumes below 100; 100 and above leave the block.
void host_audio_scale(int16_t* samples, int count, uint32_t volume);
