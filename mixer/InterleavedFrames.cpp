#include "mixer/InterleavedFrames.h"

#include <algorithm>
#include <cstddef>

#include "dsp/InterleavedExchange.h"

namespace {

size_t at(int frame, int channels, int channel)
{
    return static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
}

}  // namespace

void InterleavedFrames::read(int first, int count, float* const* channels, int channelCount) const
{
    if (inputChannels == 2 && channelCount == 2) {
        splitStereo(input + at(first, 2, 0), static_cast<size_t>(count), channels[0], channels[1]);
        return;
    }
    for (int c = 0; c < channelCount; ++c) {
        float* channel = channels[c];
        if (c >= inputChannels) {
            std::fill(channel, channel + count, 0.0f);
            continue;
        }
        for (int k = 0; k < count; ++k) channel[k] = input[at(first + k, inputChannels, c)];
    }
}

void InterleavedFrames::write(int first, int count, const float* const* channels, int channelCount) const
{
    if (outputChannels == 2 && channelCount == 2) {
        joinStereo(channels[0], channels[1], static_cast<size_t>(count), output + at(first, 2, 0));
        return;
    }
    const int written = std::min(channelCount, outputChannels);
    for (int c = 0; c < written; ++c) {
        const float* channel = channels[c];
        for (int k = 0; k < count; ++k) output[at(first + k, outputChannels, c)] = channel[k];
    }
}

void InterleavedFrames::passThrough(int first, int count, int fromChannel, bool silent) const
{
    if (fromChannel >= outputChannels) return;
    for (int k = 0; k < count; ++k) {
        const int frame = first + k;
        for (int c = fromChannel; c < outputChannels; ++c) {
            const bool copied = !silent && c < inputChannels;
            output[at(frame, outputChannels, c)] = copied ? input[at(frame, inputChannels, c)] : 0.0f;
        }
    }
}

void InterleavedFrames::advance(int frames)
{
    if (input) input += at(frames, inputChannels, 0);
    output += at(frames, outputChannels, 0);
}
