#pragma once
#include <cstdint>

#include "dsp/AudioChannels.h"

class dsp;

// Runs one block of `inner` on host buffers that are interleaved (frame
// after frame, the samples of one frame side by side):
//   1. the host input is deinterleaved into `inputs`;
//   2. inner.compute runs on the channel buffers;
//   3. `outputs` is interleaved into the host output.
//
// `frames` is the host's frame count; `inputChannels` and `outputChannels`
// are the samples per frame of each host buffer. Every copy and the
// computation stop at the channel buffers' frame count (the block size).
//
// Channel counts need not agree with the DSP's:
//   - host input channels beyond the DSP's inputs are skipped, DSP inputs
//     beyond the host's channels get zeros;
//   - DSP outputs beyond the host's channels are dropped, host output
//     channels beyond the DSP's outputs get zeros.
// Host output frames from the block size on are left untouched, and a
// frame count of 0 still runs compute(0) so that per-block logic happens.
//
// The whole input is read before anything is written, so the host input
// and output may be the same array (the host processes in place) with the
// same result as separate arrays.
//
// Counts a well-behaved host never sends are refused without touching any
// memory and without computing: a negative frame or channel count, or a
// null host buffer that would be read or written (positive frame count and
// positive channel count on that side). A null buffer with 0 channels is
// fine: the DSP then hears silence, or nothing is written.
//
// `inputs` and `outputs` must share one frame count and hold at least as
// many channels as the DSP reads and writes. Allocates nothing.
void processInterleaved(dsp& inner, AudioChannels& inputs, AudioChannels& outputs, const float* hostInput,
                        float* hostOutput, int frames, int inputChannels, int outputChannels);

// The exchange's two halves, for hosts that exchange runs of frames
// themselves. splitFrames: `frameCount` frames of `hostChannels`
// interleaved samples into `channelCount` arrays, channel c from host
// channel c and zeros where the host has none. joinFrames: the arrays back
// into the first min(channelCount, hostChannels) samples of each frame,
// the others left as they are.
void splitFrames(const float* host, uint32_t hostChannels, uint32_t frameCount, float* const* channels,
                 uint32_t channelCount);
void joinFrames(const float* const* channels, uint32_t channelCount, uint32_t frameCount, float* host,
                uint32_t hostChannels);
