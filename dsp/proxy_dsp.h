#pragma once
// A silent DSP that stands for another one, known only through that DSP's
// JSON description: the same channel counts, metadata and control tree,
// each control with a zone of the proxy's own. After construction the
// proxy keeps no link to the DSP it was made from.
#include <memory>
#include <string>

#include "dsp/dsp.h"

class JSONUIDecoder;

class proxy_dsp : public dsp {
public:
    // Describes `source` (metadata first, then controls) into a JSON
    // writer and reads the text back; the rate is `source`'s current one.
    explicit proxy_dsp(dsp* source);
    // Reads a description text; the rate is -1 until instanceConstants.
    explicit proxy_dsp(const std::string& json);
    ~proxy_dsp() override;

    // As parsed from the description: -1 when it gives none.
    int getNumInputs() override;
    int getNumOutputs() override;
    // Replays the described controls with the proxy's zones, which stay
    // valid until the proxy is destroyed.
    void buildUserInterface(UI* ui) override;
    int getSampleRate() override { return fSampleRate; }

    void init(int sample_rate) override { instanceInit(sample_rate); }
    void instanceInit(int sample_rate) override;
    void instanceConstants(int sample_rate) override { fSampleRate = sample_rate; }
    // Every zone back to its initial value in the description.
    void instanceResetUserInterface() override;
    void instanceClear() override {}

    // The same description read again into new zones; rate -1.
    dsp* clone() override;
    // The described metadata, in ascending key order.
    void metadata(Meta* m) override;

    // Silent: nothing is read or written.
    void compute(int, float**, float**) override {}
    void compute(double, int, float**, float**) override {}

private:
    int fSampleRate;
    std::unique_ptr<JSONUIDecoder> fDecoder;
};
