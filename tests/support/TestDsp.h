#pragma once
// A base for the small DSPs tests write: stereo, no controls, no metadata,
// rate 0, silent, and every initialisation step a no-op. A test DSP
// overrides only what its test looks at (and clone).
#include "dsp/dsp.h"

class TestDsp : public dsp {
public:
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface(UI*) override {}
    int getSampleRate() override { return 0; }
    void init(int) override {}
    void instanceInit(int) override {}
    void instanceConstants(int) override {}
    void instanceResetUserInterface() override {}
    void instanceClear() override {}
    void metadata(Meta*) override {}
    void compute(int, float**, float**) override {}
    using dsp::compute;
};
