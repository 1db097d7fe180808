#pragma once
#include "dsp/dsp.h"
#include "dsp/dsp_lanes.h"

// The "osc" DSP: two inputs, two outputs. Each output channel is its input
// times a smoothed gain (the "volume" control, in dB) times a sine
// oscillator (the "freq" control, in Hz) read with linear interpolation
// from a SineTable shared by every instance.
//
// Controls, as described to a UI:
//   /Oscillator/freq    horizontal slider, unit Hz, init 1000, 20 … 24000, step 1
//   /Oscillator/volume  horizontal slider, unit dB, init -24, -96 … 0, step 0.1
// Both controls glide to a new value through a one-pole smoother of pole
// 0.999 (about 1000 samples; OnePole::kPole). All
// signal arithmetic is single precision.
//
// Whatever the controls hold, the output is finite for finite input of up
// to full scale: a control whose target is not finite or overflows (a NaN
// or an infinity, a volume above about 660 dB, a frequency beyond 1e33 Hz
// either way) silences the instance. The gain glides to 0 (and the
// frequency towards 0 when it is the bad one) until both controls are
// sane again, and then the sound glides back: within about 5000 samples,
// or as long as the smoothing's own decay takes after a usable value near
// those limits (up to about 83000 samples, 1.7 s at 48 kHz). The control
// keeps the value written; in-range values are computed as always.
class mydsp : public dsp, public dsp_lanes {
public:
    // One control as described to a UI.
    struct ControlRange {
        float init, min, max, step;
    };
    static constexpr ControlRange kFreqControl = {1000.0f, 20.0f, 24000.0f, 1.0f};
    static constexpr ControlRange kVolumeControl = {-24.0f, -96.0f, 0.0f, 0.1f};
    // The phase step is 1 / the sample rate limited to 1 … kRateLimit.
    static constexpr float kRateLimit = 192000.0f;

    // A new instance with every field 0: uninitialised, silent until init.
    mydsp() = default;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    // 1 for channels 0 and 1, -1 for any other value.
    virtual int getInputRate(int channel);
    virtual int getOutputRate(int channel);

    void buildUserInterface(UI* ui) override;
    int getSampleRate() override { return fSampleRate; }

    // Makes sure the shared table is filled, then instanceInit.
    void init(int sample_rate) override;
    void instanceInit(int sample_rate) override;
    void instanceConstants(int sample_rate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override { return new mydsp(); }
    void metadata(Meta* m) override;
    void compute(int count, float** inputs, float** outputs) override;
    using dsp::compute;

    // Up to four instances in vector lanes, for instances of this class
    // itself (a derived class may compute differently). A group in which
    // some instance's steps are not small (beyond half a cycle per frame,
    // negative, or a phase outside [0, 1]) is computed one by one.
    bool computesWith(const dsp_lanes& other) const override;
    void computeInstances(int instances, dsp_lanes* const* group, int count, float** inputs,
                          float** const* outputs) override;
    // Adds in lanes when every instance's steps are small; otherwise
    // returns false.
    bool addInstances(int instances, dsp_lanes* const* group, int count, float** inputs, float** mix, bool fromSilence,
                      float* peaks, mix::VoiceGain* gains = nullptr) override;

    // Fills the shared table (SineTable::fillShared).
    static void classInit(int sample_rate);
    // The shared table's SineTable::kSize entries.
    static const float* sineTable();

    // floorf(t), bit for bit, for every float but a signalling NaN (which
    // comes back unquietened), without a library call or a branch.
    static float floorExact(float t);

    // Read-only views of the signal state, for hosts and tests that inspect it.
    float phaseStep() const { return fPhaseStep; }
    float smoothedGain() const { return fGainState[0]; }
    float smoothedFreq() const { return fFreqState[0]; }
    float phase() const { return fPhaseState[0]; }

private:
    struct Block;
    Block startBlock() const;
    float volumeGain() const;
    static void computeBlock(Block& block, int count, float** inputs, float** outputs);
    void finishBlock(const Block& block);

    float fVolume = 0.0f;      // zone of "volume", dB
    float fGainState[2] = {};  // smoothed linear gain: current, previous
    // The linear gain of the volume last seen, so that a block calls the
    // power only when the volume has changed (10^0 is exactly 1).
    mutable float fGainVolume = 0.0f;
    mutable float fVolumeGain = 1.0f;
    int fSampleRate = 0;
    float fPhaseStep = 0.0f;    // seconds per sample, from the limited rate
    float fFreq = 0.0f;         // zone of "freq", Hz
    float fFreqState[2] = {};   // smoothed frequency: current, previous
    float fPhaseState[2] = {};  // phase in cycles: current, previous
};

// The table's signal generator: its sequence is the table's content.
struct mydspSIG0 {
    int fState[2] = {0, 0};  // [0]: next index, [1]: previous index

    // Writes the next `count` values of the sequence into `table`.
    void fillmydspSIG0(int count, float* table);
};
