#pragma once
#include "mixer/MixerInterface.h"

// What create sizes an effect from, read from the host's state as far as
// the host's own structsize says it filled it.
struct HostSettings {
    // Frames one computation covers when the host does not say, and the
    // largest block taken from it.
    static constexpr int kDefaultBlockSize = 1024;
    static constexpr int kMaxBlockSize = 4096;
    // The rate assumed from a state that gives none.
    static constexpr int kDefaultSampleRate = 48000;

    int sampleRate = kDefaultSampleRate;
    int blockSize = kDefaultBlockSize;  // dspbuffersize clamped to 1 .. kMaxBlockSize

    // `state` is read through the fields every host gives (up to and with
    // `internal`) and, past them, only as far as its structsize declares:
    // those bytes are copied into a zeroed state and read from there, so
    // that no load can reach beyond what the host gave, whatever the
    // compiler hoists. Not null.
    static HostSettings read(const UnityAudioEffectState* state);
};
