/*
 * Moves one block between a host's interleaved arrays and the per-channel buffers a dsp computes
 * on. processInterleaved checks the counts and pointers, then runs strictly in order: split the
 * input, compute, join the output. Both directions go through splitFrames and joinFrames, which
 * hand two-by-two layouts to the stereo loops and walk other layouts one channel at a time with a
 * stride. The channel buffers belong to the caller, and nothing is kept here between calls.
 */
#include "dsp/InterleavedExchange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/Float4.h"
#include "dsp/dsp.h"

namespace {

// The common case, two host channels for two channels, four frames a
// step: two loads, two shuffles and two stores.
void splitStereo(const float* host, size_t frameCount, float* left, float* right)
{
    // Shared by both loops: with 10 frames the vector loop takes 0 to 7 and the scalar loop
    // finishes 8 and 9. Without Float4 the scalar loop takes them all.
    size_t f = 0;
#if ORVIK_FLOAT4
    for (; f + 4 <= frameCount; f += 4) {
        float4::Float4 l, r;
        // At f = 4 the loads cover host[8] to host[15]; the even indices go to l, the odd ones to
        // r.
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

// Host frames f < frameCount, host samples f * hostStride + c.
void deinterleave(const float* host, uint32_t hostStride, uint32_t frameCount, AudioChannels& channels)
{
    splitFrames(host, hostStride, frameCount, channels.buffers(), channels.channelCount());
}

void interleave(AudioChannels& channels, uint32_t frameCount, float* host, uint32_t hostStride)
{
    // The host's channels beyond ours are silenced in one pass over the
    // block, then ours go into their places: a fill per frame costs a call
    // per frame.
    if (channels.channelCount() < hostStride) std::fill_n(host, static_cast<size_t>(frameCount) * hostStride, 0.0f);
    // joinFrames skips the surplus host channels, so the fill has to come before it. With no
    // surplus every sample is overwritten here and no fill is needed.
    joinFrames(channels.buffers(), channels.channelCount(), frameCount, host, hostStride);
}

bool missingBuffer(const void* host, uint32_t frames, uint32_t channels)
{
    return host == nullptr && frames > 0 && channels > 0;
}

}  // namespace

void splitFrames(const float* host, uint32_t hostChannels, uint32_t frameCount, float* const* channels,
                 uint32_t channelCount)
{
    if (hostChannels == 2 && channelCount == 2) {
        splitStereo(host, frameCount, channels[0], channels[1]);
        return;
    }
    const uint32_t copied = std::min(hostChannels, channelCount);
    for (uint32_t c = 0; c < copied; ++c) {
        float* channel = channels[c];
        // Widened before multiplying, so that a large frame index times the stride cannot wrap at
        // 32 bits where size_t is wider.
        for (uint32_t f = 0; f < frameCount; ++f) channel[f] = host[static_cast<size_t>(f) * hostChannels + c];
    }
    // Without this, compute would read whatever an earlier block left in these channels. Mono into
    // two channels gives copied = 1, so channel 1 is zeroed.
    for (uint32_t c = copied; c < channelCount; ++c) std::fill_n(channels[c], frameCount, 0.0f);
}

void joinFrames(const float* const* channels, uint32_t channelCount, uint32_t frameCount, float* host,
                uint32_t hostChannels)
{
    if (hostChannels == 2 && channelCount == 2) {
        joinStereo(channels[0], channels[1], frameCount, host);
        return;
    }
    const uint32_t copied = std::min(hostChannels, channelCount);
    for (uint32_t c = 0; c < copied; ++c) {
        const float* channel = channels[c];
        for (uint32_t f = 0; f < frameCount; ++f) host[static_cast<size_t>(f) * hostChannels + c] = channel[f];
    }
}

void processInterleaved(dsp& inner, AudioChannels& inputs, AudioChannels& outputs, const float* hostInput,
                        float* hostOutput, int frames, int inputChannels, int outputChannels)
{
    // Must precede the casts: -1 would become 4294967295 and pass as a huge count.
    if (frames < 0 || inputChannels < 0 || outputChannels < 0) return;
    const uint32_t hostFrames = static_cast<uint32_t>(frames);
    const uint32_t hostInputs = static_cast<uint32_t>(inputChannels);
    const uint32_t hostOutputs = static_cast<uint32_t>(outputChannels);
    if (missingBuffer(hostInput, hostFrames, hostInputs)) return;
    if (missingBuffer(hostOutput, hostFrames, hostOutputs)) return;

    const uint32_t inputFrames = std::min(hostFrames, inputs.frameCount());
    deinterleave(hostInput, hostInputs, inputFrames, inputs);

    const uint32_t outputFrames = std::min(hostFrames, outputs.frameCount());
    // The cast back to int cannot overflow, since outputFrames is at most `frames`.
    inner.compute(static_cast<int>(outputFrames), inputs.buffers(), outputs.buffers());

    interleave(outputs, outputFrames, hostOutput, hostOutputs);
}
