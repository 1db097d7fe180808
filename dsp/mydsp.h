#pragma once
#include "dsp/dsp.h"

// The "osc" DSP: two inputs, two outputs. Each output channel is its input
// times a smoothed gain (the "volume" control, in dB) times a sine
// oscillator (the "freq" control, in Hz) read with linear interpolation
// from a 65537-entry table shared by every instance.
//
// Controls, as described to a UI:
//   /Oscillator/freq    horizontal slider, unit Hz, init 1000, 20 … 24000, step 1
//   /Oscillator/volume  horizontal slider, unit dB, init -24, -96 … 0, step 0.1
// Both controls glide to a new value through a one-pole smoother of pole
// 0.999 (about 1000 samples). All signal arithmetic is single precision.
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
class mydsp : public dsp {
public:
    // Table of sin(2*pi*i/65536), i = 0 … 65536. The last entry lets the
    // interpolation at index 65535 read a neighbour without wrapping.
    static constexpr int kTableSize = 65537;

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

    // Fills the shared table, once per process and thread-safely: every
    // instance may read it from any thread as soon as this returns.
    static void classInit(int sample_rate);
    static const float* sineTable();

    // The interpolated table read at `phase` cycles. Ordinary phases lie in
    // [0, 1); anything else (1.0, negative, NaN) is kept inside the table.
    static inline float sineAt(const float* table, float phase);
    // The same read for a phase known to lie in [0, 1): no clamping needed.
    static inline float sineAtOrdinaryPhase(const float* table, float phase);

    // floorf(t), bit for bit, for every float but a signalling NaN (which
    // comes back unquietened), without a library call or a branch.
    static float floorExact(float t);

    // Read-only views of the signal state, for hosts and tests that inspect it.
    float phaseStep() const { return fPhaseStep; }
    float smoothedGain() const { return fGainState[0]; }
    float smoothedFreq() const { return fFreqState[0]; }
    float phase() const { return fPhaseState[0]; }

private:
    float fVolume = 0.0f;      // zone of "volume", dB
    float fGainState[2] = {};  // smoothed linear gain: current, previous
    int fSampleRate = 0;
    float fPhaseStep = 0.0f;    // seconds per sample, from the limited rate
    float fFreq = 0.0f;         // zone of "freq", Hz
    float fFreqState[2] = {};   // smoothed frequency: current, previous
    float fPhaseState[2] = {};  // phase in cycles: current, previous
};

inline float mydsp::sineAt(const float* table, float phase)
{
    const float x = 65536.0f * phase;
    // For ordinary phases x lies in [0, 65536) and the clamp is a no-op, so
    // index = trunc(x) = floor(x) and frac = x - floor(x). A phase of
    // exactly 1.0 (a tiny negative step rounds up to it) reads entry 65536
    // with frac 1, continuing the curve; a NaN phase reads entry 0 and its
    // NaN propagates through frac. Both clamps are jumps that ordinary
    // phases never take, so they predict well.
    float clamped = x >= 0.0f ? x : 0.0f;
    clamped = clamped <= 65535.0f ? clamped : 65535.0f;
    const int index = static_cast<int>(clamped);
    const float frac = x - static_cast<float>(index);
    return (table[index + 1] - table[index]) * frac + table[index];
}

inline float mydsp::sineAtOrdinaryPhase(const float* table, float phase)
{
    // x lies in [0, 65536), where truncation is floor: index = floor(x) and
    // frac = x - floor(x) exactly.
    const float x = 65536.0f * phase;
    const int index = static_cast<int>(x);
    const float frac = x - static_cast<float>(index);
    return (table[index + 1] - table[index]) * frac + table[index];
}

// The table's signal generator: its sequence is the table's content.
struct mydspSIG0 {
    int fState[2] = {0, 0};  // [0]: next index, [1]: previous index

    // Writes the next `count` values of the sequence into `table`.
    void fillmydspSIG0(int count, float* table);
};
