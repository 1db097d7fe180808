/*
 * Allocates one zero-filled float buffer per channel and frees them with the object.
 */
#include "plugin/AudioChannels.h"

namespace {

// Cast directly, -1 would become 4294967295 instead of 0.
uint32_t countOrZero(int count)
{
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

}  // namespace

// The class must declare fNumChannels before fChannels, whose allocation reads it.
AudioChannels::AudioChannels(int frames, int channels)
    : fNumFrames(countOrZero(frames)), fNumChannels(countOrZero(channels)), fChannels(new float*[fNumChannels])
{
    for (uint32_t c = 0; c < fNumChannels; ++c) {
        fChannels[c] = new float[fNumFrames]();
    }
}

AudioChannels::~AudioChannels()
{
    for (uint32_t c = 0; c < fNumChannels; ++c) {
        delete[] fChannels[c];
    }
    delete[] fChannels;
}
