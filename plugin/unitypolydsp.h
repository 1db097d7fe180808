#pragma once
#include <memory>

#include "dsp/dsp.h"
#include "gui/APIUI.h"

class AudioChannels;
class mydsp_poly;

// The context behind one host handle: the voice allocator around the
// library's DSP (plugin/PluginDsp.h) as its inner DSP, the parameter
// registry the allocator described itself into, and the channel buffers the
// host's interleaved buffers are converted through.
class unitypolydsp : public decorator_dsp {
public:
    // `blockSize` frames per call at most (no buffers, hence no processing,
    // when it is 0 or below); `voices` below 1 gives one voice, each a clone
    // of `voiceDsp`, which the allocator keeps as its prototype.
    unitypolydsp(int blockSize, int voices, std::unique_ptr<dsp> voiceDsp);
    // Buffers, then the registry, then the allocator with all it owns.
    ~unitypolydsp() override;

    // Converts, computes and converts back one block (see processInterleaved).
    // Does nothing on a context without buffers.
    void unityProcess(float* input, float* output, int frames, int inputChannels, int outputChannels);

    APIUI& registry() { return fAPIUI; }
    // The inner DSP is always the allocator the constructor made.
    mydsp_poly& allocator();

private:
    APIUI fAPIUI;
    std::unique_ptr<AudioChannels> fInputs;
    std::unique_ptr<AudioChannels> fOutputs;
};
