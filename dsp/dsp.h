#pragma once
// The one interface of every signal-processing object, and the decorator
// that wraps one and forwards every operation to it.

class UI;
class Meta;

class dsp {
public:
    dsp() = default;
    dsp(const dsp&) = delete;
    dsp& operator=(const dsp&) = delete;
    virtual ~dsp() = default;

    // Number of input arrays compute reads, and of output arrays it writes.
    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;

    // Describes every control, with its zone, to the receiver.
    virtual void buildUserInterface(UI* ui) = 0;

    // The rate given to the last init / instanceInit / instanceConstants.
    virtual int getSampleRate() = 0;

    // Class-wide initialisation (shared tables), then instanceInit.
    virtual void init(int sample_rate) = 0;
    // instanceConstants, then instanceResetUserInterface, then instanceClear.
    virtual void instanceInit(int sample_rate) = 0;
    // Stores the rate and the constants that depend on it.
    virtual void instanceConstants(int sample_rate) = 0;
    // Sets every control zone to its default.
    virtual void instanceResetUserInterface() = 0;
    // Clears the signal state (smoothers, phases, delay memories).
    virtual void instanceClear() = 0;

    // A new, separately owned, uninitialised instance of the same kind.
    virtual dsp* clone() = 0;

    // Declares the instance's global key/value metadata.
    virtual void metadata(Meta* m) = 0;

    // Processes `count` frames: reads getNumInputs() arrays and writes
    // getNumOutputs() arrays, each at least `count` floats long.
    virtual void compute(int count, float** inputs, float** outputs) = 0;

    // Time-stamped form; the date is ignored by default.
    virtual void compute(double /*date_usec*/, int count, float** inputs, float** outputs)
    {
        compute(count, inputs, outputs);
    }
};

// Owns one inner DSP and forwards every operation to it, one to one,
// without checking or changing arguments or results. Derived decorators
// override only what they change.
class decorator_dsp : public dsp {
public:
    // Takes ownership of `inner`, which may be null until a derived
    // constructor sets fDSP.
    explicit decorator_dsp(dsp* inner = nullptr) : fDSP(inner) {}
    ~decorator_dsp() override { delete fDSP; }

    int getNumInputs() override { return fDSP->getNumInputs(); }
    int getNumOutputs() override { return fDSP->getNumOutputs(); }
    void buildUserInterface(UI* ui) override { fDSP->buildUserInterface(ui); }
    int getSampleRate() override { return fDSP->getSampleRate(); }
    void init(int sample_rate) override { fDSP->init(sample_rate); }
    void instanceInit(int sample_rate) override { fDSP->instanceInit(sample_rate); }
    void instanceConstants(int sample_rate) override { fDSP->instanceConstants(sample_rate); }
    void instanceResetUserInterface() override { fDSP->instanceResetUserInterface(); }
    void instanceClear() override { fDSP->instanceClear(); }
    // A plain decorator around a clone of the inner DSP, whatever the class
    // of the decorator cloned.
    dsp* clone() override { return new decorator_dsp(fDSP->clone()); }
    void metadata(Meta* m) override { fDSP->metadata(m); }
    void compute(int count, float** inputs, float** outputs) override { fDSP->compute(count, inputs, outputs); }
    void compute(double date_usec, int count, float** inputs, float** outputs) override
    {
        fDSP->compute(date_usec, count, inputs, outputs);
    }

protected:
    dsp* fDSP;
};
