#include "dsp/InterleavedExchange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/Float4.h"
#include "dsp/dsp.h"

// The common case, two host channels for two channels, four frames a
// step: two loads, two shuffles and two stores.
void splitStereo(const float* host, size_t frameCount, float* left, float* right)
{
    size_t f = 0;
#if ORVIK_FLOAT4
    for (; f + 4 <= frameCount; f += 4) {
        float4::Float4 l, r;
        float4::splitPairs(float4::load(host + 2 * f), float4::load(host + 2 * f + 4), l, r);
        float4::store(left + f, l);
        float4::store(right + f, r);
    }
#endif
    for (; f < frameCount; ++f) {
        left[f] = host[2 * f];
        right[f] = host[2 * f + 1];
    }
}

void joinStereo(const float* left, const float* right, size_t frameCount, float* host)
{
    size_t f = 0;
#if ORVIK_FLOAT4
    for (; f + 4 <= frameCount; f += 4) {
        float4::Float4 first, second;
        float4::joinPairs(float4::load(left + f), float4::load(right + f), first, second);
        float4::store(host + 2 * f, first);
        float4::store(host + 2 * f + 4, second);
    }
#endif
    for (; f < frameCount; ++f) {
        host[2 * f] = left[f];
        host[2 * f + 1] = right[f];
    }
}

namespace {

// Host frames f < frameCount, host samples f * hostStride + c.
void deinterleave(const float* host, uint32_t hostStride, uint32_t frameCount, AudioChannels& channels)
{
    const uint32_t channelCount = channels.channelCount();
    if (hostStride == 2 && channelCount == 2) {
        splitStereo(host, frameCount, channels.buffers()[0], channels.buffers()[1]);
        return;
    }
    const uint32_t copied = std::min(hostStride, channelCount);
    float** buffers = channels.buffers();
    for (uint32_t c = 0; c < copied; ++c) {
        float* channel = buffers[c];
        for (uint32_t f = 0; f < frameCount; ++f) {
            channel[f] = host[static_cast<size_t>(f) * hostStride + c];
        }
    }
    for (uint32_t c = copied; c < channelCount; ++c) {
        std::fill_n(buffers[c], frameCount, 0.0f);
    }
}

void interleave(AudioChannels& channels, uint32_t frameCount, float* host, uint32_t hostStride)
{
    if (hostStride == 0) return;  // a host with no channels gets nothing
    const uint32_t copied = std::min(hostStride, channels.channelCount());
    float** buffers = channels.buffers();
    if (hostStride == 2 && copied == 2) {
        joinStereo(buffers[0], buffers[1], frameCount, host);
        return;
    }
    // The host's channels beyond ours are silenced in one pass over the
    // block, then each of ours goes into its place: a fill per frame costs
    // a call per frame.
    if (copied < hostStride) std::fill_n(host, static_cast<size_t>(frameCount) * hostStride, 0.0f);
    for (uint32_t c = 0; c < copied; ++c) {
        const float* channel = buffers[c];
        for (uint32_t f = 0; f < frameCount; ++f) host[static_cast<size_t>(f) * hostStride + c] = channel[f];
    }
}

bool missingBuffer(const void* host, uint32_t frames, uint32_t channels)
{
    return host == nullptr && frames > 0 && channels > 0;
}

}  // namespace

void processInterleaved(dsp& inner, AudioChannels& inputs, AudioChannels& outputs, const float* hostInput,
                        float* hostOutput, int frames, int inputChannels, int outputChannels)
{
    if (frames < 0 || inputChannels < 0 || outputChannels < 0) return;
    const uint32_t hostFrames = static_cast<uint32_t>(frames);
    const uint32_t hostInputs = static_cast<uint32_t>(inputChannels);
    const uint32_t hostOutputs = static_cast<uint32_t>(outputChannels);
    if (missingBuffer(hostInput, hostFrames, hostInputs)) return;
    if (missingBuffer(hostOutput, hostFrames, hostOutputs)) return;

    const uint32_t inputFrames = std::min(hostFrames, inputs.frameCount());
    deinterleave(hostInput, hostInputs, inputFrames, inputs);

    const uint32_t outputFrames = std::min(hostFrames, outputs.frameCount());
    inner.compute(static_cast<int>(outputFrames), inputs.buffers(), outputs.buffers());

    interleave(outputs, outputFrames, hostOutput, hostOutputs);
}
