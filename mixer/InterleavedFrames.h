#pragma once

// A run of frames of the host's interleaved buffers (frame after frame, the
// channels of one frame side by side), as the mixer hands them to an
// effect. The effects compute in segments of such runs; reading a segment's
// input before writing its output keeps a buffer processed in place right.
struct InterleavedFrames {
    const float* input;  // inputChannels floats per frame; null when inputChannels is 0
    float* output;       // outputChannels floats per frame
    int inputChannels;
    int outputChannels;

    // Fills `channels` arrays with `count` frames from `first` on: channel c
    // from input channel c, silence where the input has no such channel.
    void read(int first, int count, float* const* channels, int channelCount) const;
    // Writes the first min(channelCount, outputChannels) output channels of
    // `count` frames from `first` on.
    void write(int first, int count, const float* const* channels, int channelCount) const;
    // Output channels from `fromChannel` on: a copy of the same input
    // channel (silence where there is none), or silence when `silent`.
    void passThrough(int first, int count, int fromChannel, bool silent) const;
    // Moves both buffers on by `frames` frames.
    void advance(int frames);
};
