#include "plugin/unitypolydsp.h"

#include <algorithm>
#include <utility>

#include "dsp/AudioChannels.h"
#include "dsp/InterleavedExchange.h"
#include "poly/mydsp_poly.h"

unitypolydsp::unitypolydsp(int blockSize, int voices, std::unique_ptr<dsp> voiceDsp) : decorator_dsp(nullptr)
{
    // Voice control and group control on: only sounding voices are
    // computed, and with several voices the host sees the group controls.
    // Every part is owned from the moment it exists (the allocator by the
    // decorator's pointer, the rest by members), so running out of memory
    // anywhere below gives back everything made so far.
    fDSP = std::make_unique<mydsp_poly>(std::move(voiceDsp), std::max(voices, 1), true, true).release();
    fDSP->buildUserInterface(&fAPIUI);
    if (blockSize > 0) {
        fInputs = std::make_unique<AudioChannels>(blockSize, fDSP->getNumInputs());
        fOutputs = std::make_unique<AudioChannels>(blockSize, fDSP->getNumOutputs());
    }
}

// The members go first (buffers, then the registry), then the decorator
// deletes the allocator.
unitypolydsp::~unitypolydsp() = default;

mydsp_poly& unitypolydsp::allocator()
{
    return *static_cast<mydsp_poly*>(fDSP);
}

void unitypolydsp::unityProcess(float* input, float* output, int frames, int inputChannels, int outputChannels)
{
    if (!fInputs || !fOutputs) return;
    processInterleaved(*fDSP, *fInputs, *fOutputs, input, output, frames, inputChannels, outputChannels);
}
