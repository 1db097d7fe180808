#pragma once
#include <cstdint>
#include <vector>

// A fixed set of per-channel sample arrays: the form every DSP computes on.
// All channels have the same length, are zeroed at construction and are
// never resized, so the pointer array can be handed to compute block after
// block without any allocation.
class AudioChannels {
public:
    // `frames` samples in each of `channels` arrays, all 0.0. A negative
    // count is taken as 0 rather than turned into a huge unsigned size.
    AudioChannels(int frames, int channels);
    virtual ~AudioChannels() = default;

    AudioChannels(const AudioChannels&) = delete;
    AudioChannels& operator=(const AudioChannels&) = delete;

    uint32_t frameCount() const { return fNumFrames; }
    uint32_t channelCount() const { return fNumChannels; }

    // The channel arrays, as compute takes them: channelCount() pointers,
    // each to frameCount() floats.
    float** buffers() { return fChannels.data(); }

private:
    uint32_t fNumFrames;
    uint32_t fNumChannels;
    std::vector<float> fSamples;    // channel after channel
    std::vector<float*> fChannels;  // into fSamples
};
