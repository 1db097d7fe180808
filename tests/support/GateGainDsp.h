#pragma once
// A small instrument for voice and allocator tests. Its controls sit where a
// voice looks for them:
//   /gate  button          /gain  horizontal slider   /freq  horizontal slider
//   /a/agate check button (ends in "gate" but is no gate path)
// Every output sample is gate * gain, so an open gate sounds at the gain
// and a closed one is silent: level and release detection can be watched.
// Instances are counted so that tests can check who deletes what.
#include "dsp/dsp.h"
#include "gui/UI.h"

class GateGainDsp : public dsp {
public:
    static constexpr float kDefaultGain = 0.25f;
    static constexpr float kDefaultFreq = 1000.0f;

    static int& live()
    {
        static int count = 0;
        return count;
    }

    float fGate = 0.0f;
    float fGain = 0.0f;
    float fFreq = 0.0f;
    float fAgate = 0.0f;
    int fSampleRate = 0;
    int fClears = 0;      // instanceClear calls
    int fLastCount = -1;  // count of the last compute

    GateGainDsp() { ++live(); }
    ~GateGainDsp() override { --live(); }

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface(UI* ui) override
    {
        ui->addButton("gate", &fGate);
        ui->addHorizontalSlider("gain", &fGain, kDefaultGain, 0.0f, 1.0f, 0.01f);
        ui->addHorizontalSlider("freq", &fFreq, kDefaultFreq, 20.0f, 20000.0f, 1.0f);
        ui->openVerticalBox("a");
        ui->addCheckButton("agate", &fAgate);
        ui->closeBox();
    }
    int getSampleRate() override { return fSampleRate; }
    void init(int rate) override { instanceInit(rate); }
    void instanceInit(int rate) override
    {
        instanceConstants(rate);
        instanceResetUserInterface();
        instanceClear();
    }
    void instanceConstants(int rate) override { fSampleRate = rate; }
    void instanceResetUserInterface() override
    {
        fGate = 0.0f;
        fGain = kDefaultGain;
        fFreq = kDefaultFreq;
        fAgate = 0.0f;
    }
    void instanceClear() override { ++fClears; }
    dsp* clone() override { return new GateGainDsp(); }
    void metadata(Meta*) override {}
    void compute(int count, float**, float** outputs) override
    {
        fLastCount = count;
        const float value = fGate * fGain;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < count; ++i) outputs[c][i] = value;
        }
    }
    using dsp::compute;
};
