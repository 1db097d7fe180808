#include "plugin/unitypolydsp.h"

#include <algorithm>

#include "dsp/mydsp.h"
#include "plugin/AudioChannels.h"
#include "plugin/InterleavedExchange.h"
#include "poly/mydsp_poly.h"

unitypolydsp::unitypolydsp(int blockSize, int voices) : decorator_dsp(nullptr)
{
    // Voice control and group control on: only sounding voices are
    // computed, and with several voices the host sees the group controls.
    fDSP = new mydsp_poly(new mydsp(), std::max(voices, 1), true, true);
    fDSP->buildUserInterface(&fAPIUI);
    if (blockSize > 0) {
        fInputs = new AudioChannels(blockSize, fDSP->getNumInputs());
        fOutputs = new AudioChannels(blockSize, fDSP->getNumOutputs());
    }
}

unitypolydsp::~unitypolydsp()
{
    delete fInputs;
    delete fOutputs;
}

mydsp_poly& unitypolydsp::allocator()
{
    return *static_cast<mydsp_poly*>(fDSP);
}

void unitypolydsp::unityProcess(float* input, float* output, int frames, int inputChannels, int outputChannels)
{
    if (!fInputs || !fOutputs) return;
    processInterleaved(*fDSP, *fInputs, *fOutputs, input, output, frames, inputChannels, outputChannels);
}
