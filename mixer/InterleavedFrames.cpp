/*
 * Moves frames between the host's interleaved buffers and separate channel arrays, and fills the
 * output channels an effect does not compute. Positions count from the current input and output
 * pointers, which only advance changes, moving both by the same number of frames.
 */
#include "mixer/InterleavedFrames.h"

#include <cstddef>
#include <cstdint>

#include "dsp/InterleavedExchange.h"

namespace {

size_t at(int frame, int channels, int channel)
{
    // Widened before multiplying, so the product is not limited to int. Frame 3, channel 1 of 2
    // gives 3 * 2 + 1 = 7.
    return static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
}

// A count the effect has checked already, as the exchange takes it.
uint32_t count32(int count)
{
    return static_cast<uint32_t>(count);
}

}  // namespace

void InterleavedFrames::read(int first, int count, float* const* channels, int channelCount) const
{
    const float* from = inputChannels > 0 ? input + at(first, inputChannels, 0) : nullptr;
    splitFrames(from, count32(inputChannels), count32(count), channels, count32(channelCount));
}

void InterleavedFrames::write(int first, int count, const float* const* channels, int channelCount) const
{
    joinFrames(channels, count32(channelCount), count32(count), output + at(first, outputChannels, 0),
               count32(outputChannels));
}

void InterleavedFrames::passThrough(int first, int count, int fromChannel, bool silent) const
{
    // With stereo output and fromChannel 2 nothing is left to fill.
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
    // A null input stays null.
    if (input) input += at(frames, inputChannels, 0);
    output += at(frames, outputChannels, 0);
}
