#pragma once
#include "dsp/Adsr.h"
#include "dsp/BlepOscillator.h"
#include "dsp/Glide.h"
#include "dsp/LowPassSvf.h"
#include "dsp/dsp.h"

// The "buzz" DSP: one voice of a subtractive synthesiser. A band-limited
// sawtooth-to-square oscillator (BlepOscillator) through a resonant
// low-pass (LowPassSvf) whose cutoff follows the note, shaped by an
// attack-decay-sustain-release envelope (Adsr) that the gate opens and
// closes, at the note's velocity gain and the volume. No inputs; the same
// signal on both outputs. The voice allocator plays it through its "/freq",
// "/gate" and "/gain" controls: key-on sets the pitch, opens the gate at the
// velocity's gain, key-off closes the gate and the release is heard.
//
// Controls, as described to a UI (all horizontal sliders but the gate):
//   /Buzz/freq       Hz  init 440    20 … 20000    the note
//   /Buzz/gain           init 1      0 … 1         the velocity's gain
//   /Buzz/gate           button                    > 0: the note is held
//   /Buzz/wave           init 0.3    0 … 1         0 sawtooth, 1 square, a blend between
//   /Buzz/cutoff     Hz  init 1200   20 … 20000    at middle C (261.63 Hz)
//   /Buzz/resonance      init 0.4    0 … 1         the peak at the cutoff: Q from 0.5 to 20
//   /Buzz/keytrack       init 0.5    0 … 1         octaves the cutoff moves per octave of the note
//   /Buzz/attack     s   init 0.005  0.001 … 10
//   /Buzz/decay      s   init 0.4    0.001 … 10
//   /Buzz/sustain        init 0.6    0 … 1
//   /Buzz/release    s   init 0.3    0.001 … 10
//   /Buzz/volume     dB  init -12    -96 … 0
// A value beyond a control's range (a NaN among them) is taken as the
// nearest end of the range (a NaN as the low end), so the output is finite
// and below 1e4 in magnitude whatever the controls hold. Volume, gain,
// wave, cutoff and resonance glide (Glide, about 5 ms); a sustain level
// that moves is followed at the decay's rate; a new frequency takes effect
// on the next frame, the oscillator's phase running on. The cutoff is
// cutoff x (freq / 261.63)^keytrack, kept within 10 Hz … 0.45 x the rate.
//
// After instanceClear (as the allocator does when it hands the voice to a
// note) the first block starts every glide at its target, so a note starts
// on its own pitch, cutoff and gain. Coefficients are computed with
// + - * / only (dsp/PortableMath.h): the same bits on every platform.
class BuzzVoice : public dsp {
public:
    struct ControlRange {
        float init, min, max, step;
    };
    static constexpr ControlRange kFreq = {440.0f, 20.0f, 20000.0f, 0.01f};
    static constexpr ControlRange kGain = {1.0f, 0.0f, 1.0f, 0.001f};
    static constexpr ControlRange kWave = {0.3f, 0.0f, 1.0f, 0.01f};
    static constexpr ControlRange kCutoff = {1200.0f, 20.0f, 20000.0f, 1.0f};
    static constexpr ControlRange kResonance = {0.4f, 0.0f, 1.0f, 0.01f};
    static constexpr ControlRange kKeytrack = {0.5f, 0.0f, 1.0f, 0.01f};
    static constexpr ControlRange kAttack = {0.005f, 0.001f, 10.0f, 0.001f};
    static constexpr ControlRange kDecay = {0.4f, 0.001f, 10.0f, 0.001f};
    static constexpr ControlRange kSustain = {0.6f, 0.0f, 1.0f, 0.01f};
    static constexpr ControlRange kRelease = {0.3f, 0.001f, 10.0f, 0.001f};
    static constexpr ControlRange kVolume = {-12.0f, -96.0f, 0.0f, 0.1f};
    // The note the cutoff is set at: middle C.
    static constexpr float kKeytrackCentre = 261.625565f;
    // Rates are taken within 1 … kRateLimit.
    static constexpr float kRateLimit = 768000.0f;

    BuzzVoice() = default;

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface(UI* ui) override;
    int getSampleRate() override { return fSampleRate; }
    void init(int sample_rate) override { instanceInit(sample_rate); }
    void instanceInit(int sample_rate) override;
    void instanceConstants(int sample_rate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override { return new BuzzVoice(); }
    void metadata(Meta* m) override;
    void compute(int count, float** inputs, float** outputs) override;
    using dsp::compute;

    // What one block works toward, from the controls as they are.
    struct Targets {
        float step;            // oscillator phase step, cycles a frame (0 … 0.45)
        float framesPerCycle;  // 1 / step (a step below 1e-6 counts as 1e-6)
        float level;           // gain x the volume's linear gain
        float wave;            // 0 … 1
        float g;               // tan(pi x cutoff / rate)
        float k;               // 2 / Q
        Adsr::Rates envelope;  // slopes per frame, sustain level
        bool gateOpen;
    };
    Targets targets() const;

    // Read-only views of the state, for tests.
    const Adsr& envelope() const { return fEnvelope; }
    float phase() const { return fOscillator.phase; }
    float level() const { return fLevel.value; }
    float cutoffCoefficient() const { return fG.value; }

private:
    float fFreq = 0.0f;
    float fGain = 0.0f;
    float fGate = 0.0f;
    float fWave = 0.0f;
    float fCutoff = 0.0f;
    float fResonance = 0.0f;
    float fKeytrack = 0.0f;
    float fAttack = 0.0f;
    float fDecay = 0.0f;
    float fSustain = 0.0f;
    float fRelease = 0.0f;
    float fVolume = 0.0f;

    int fSampleRate = 0;
    float fRate = 1.0f;           // the rate within 1 … kRateLimit
    float fGlideFraction = 1.0f;  // Glide::fractionAt(fRate)

    // Signal state.
    bool fFresh = true;  // the next block starts the glides at their targets
    bool fGateWasOpen = false;
    BlepOscillator fOscillator;
    LowPassSvf fFilter;
    Adsr fEnvelope;
    Glide fLevel, fWaveGlide, fG, fK;
};
