#include "dsp/AudioChannels.h"

#include <cstddef>

namespace {

uint32_t countOrZero(int count)
{
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

}  // namespace

// One block for all channels, held by containers, so that a creation that
// runs out of memory half-way gives back what it had.
AudioChannels::AudioChannels(int frames, int channels)
    : fNumFrames(countOrZero(frames)), fNumChannels(countOrZero(channels)),
      fSamples(static_cast<std::size_t>(fNumFrames) * fNumChannels, 0.0f)
{
    fChannels.reserve(fNumChannels);
    for (uint32_t c = 0; c < fNumChannels; ++c) fChannels.push_back(fSamples.data() + std::size_t{c} * fNumFrames);
}
