/*
 * Turns a set of control fields into a stereo block of one synthesiser voice. The UI is given the
 * addresses of those fields, and once per block targets() reads them, limits them to their ranges
 * and converts them into per-frame steps and coefficients. compute() then starts or ends the
 * envelope on a change of the gate and runs oscillator, blend, filter and gain frame by frame,
 * carrying their state from block to block. instanceConstants must have run before the first
 * block, since the rate divides nearly every target.
 */
#include "dsp/BuzzVoice.h"

#include "dsp/PortableMath.h"
#include "gui/UI.h"

namespace {

// The value within low … high; a NaN is the low end.
float within(float value, float low, float high)
{
    // Written as a negated comparison because a NaN fails every comparison: `value < low` would
    // let it through to the result.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

float within(float value, const BuzzVoice::ControlRange& range)
{
    return within(value, range.min, range.max);
}

void addSlider(UI* ui, const char* label, float* zone, const BuzzVoice::ControlRange& range, const char* unit = nullptr)
{
    if (unit) ui->declare(zone, "unit", unit);
    ui->addHorizontalSlider(label, zone, range.init, range.min, range.max, range.step);
}

constexpr float kPi = 3.14159265358979f;
// 10^(dB / 20) = 2^(dB x kOctavesPerDb)
constexpr float kOctavesPerDb = 0.166096404744368f;
// The highest cutoff, as a fraction of the rate, and the lowest, in Hz.
constexpr float kCutoffLimit = 0.45f;
constexpr float kLowestCutoff = 10.0f;
// The damping at resonance 0 and 1: Q 0.5 (no peak) to Q 20.
constexpr float kDampingAtNone = 2.0f;
constexpr float kDampingAtFull = 0.05f;

}  // namespace

void BuzzVoice::buildUserInterface(UI* ui)
{
    ui->openVerticalBox("Buzz");
    addSlider(ui, "freq", &fFreq, kFreq, "Hz");
    addSlider(ui, "gain", &fGain, kGain);
    ui->addButton("gate", &fGate);
    addSlider(ui, "wave", &fWave, kWave);
    addSlider(ui, "cutoff", &fCutoff, kCutoff, "Hz");
    addSlider(ui, "resonance", &fResonance, kResonance);
    addSlider(ui, "keytrack", &fKeytrack, kKeytrack);
    addSlider(ui, "attack", &fAttack, kAttack, "s");
    addSlider(ui, "decay", &fDecay, kDecay, "s");
    addSlider(ui, "sustain", &fSustain, kSustain);
    addSlider(ui, "release", &fRelease, kRelease, "s");
    addSlider(ui, "volume", &fVolume, kVolume, "dB");
    ui->closeBox();
}

void BuzzVoice::instanceInit(int sample_rate)
{
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

// The rate as given is kept for getSampleRate, while the arithmetic uses the limited one: a rate
// of 0 or less counts as 1, so the divisions by it stay finite.
void BuzzVoice::instanceConstants(int sample_rate)
{
    fSampleRate = sample_rate;
    fRate = within(static_cast<float>(sample_rate), 1.0f, kRateLimit);
    fGlideFraction = Glide::fractionAt(fRate);
}

void BuzzVoice::instanceResetUserInterface()
{
    fFreq = kFreq.init;
    fGain = kGain.init;
    fGate = 0.0f;
    fWave = kWave.init;
    fCutoff = kCutoff.init;
    fResonance = kResonance.init;
    fKeytrack = kKeytrack.init;
    fAttack = kAttack.init;
    fDecay = kDecay.init;
    fSustain = kSustain.init;
    fRelease = kRelease.init;
    fVolume = kVolume.init;
}

// Controls and rate stay as they are. With the gate remembered as closed, a gate already held
// counts as newly opened in the next block.
void BuzzVoice::instanceClear()
{
    fFresh = true;
    fGateWasOpen = false;
    fOscillator = BlepOscillator();
    fFilter = LowPassSvf();
    fEnvelope = Adsr();
    fLevel = fWaveGlide = fG = fK = Glide();
}

void BuzzVoice::metadata(Meta* m)
{
    m->declare("name", "buzz");
    m->declare("author", "Orvik Project");
    m->declare("license", "MIT");
    m->declare("version", "1.0");
}

BuzzVoice::Targets BuzzVoice::targets() const
{
    Targets t{};
    const float freq = within(fFreq, 0.0f, kFreq.max);
    // The limit stays below half a cycle, so the oscillator's single subtraction is enough to wrap
    // its phase.
    t.step = within(freq / fRate, 0.0f, kCutoffLimit);
    // The floor avoids a division by zero when the frequency is 0.
    t.framesPerCycle = 1.0f / (t.step > 1e-6f ? t.step : 1e-6f);

    const float volume = portable_math::exp2(within(fVolume, kVolume) * kOctavesPerDb);
    t.level = within(fGain, kGain) * volume;
    t.wave = within(fWave, kWave);

    // cutoff x (freq / centre)^keytrack, as 2^(keytrack x log2(freq / centre)).
    const float octaves = portable_math::log2(within(freq, 1.0f, kFreq.max) / kKeytrackCentre);
    // With keytrack 0.5, a note one octave above the centre moves a cutoff of 1200 Hz up half an
    // octave, to about 1697 Hz.
    const float cutoff = within(fCutoff, kCutoff) * portable_math::exp2(within(fKeytrack, kKeytrack) * octaves);
    // At 44100 Hz a cutoff of 20000 Hz is 0.4535 of the rate and becomes 0.45, short of the
    // tangent's pole at one half.
    const float normalised = within(cutoff / fRate, kLowestCutoff / fRate, kCutoffLimit);
    t.g = portable_math::tan(kPi * normalised);
    // Linear in damping rather than in Q: resonance 0.4 gives 2 - 0.4 x 1.95 = 1.22.
    t.k = kDampingAtNone + within(fResonance, kResonance) * (kDampingAtFull - kDampingAtNone);

    // An attack of 0.005 s at 48000 Hz is 240 frames, so a slope of 1/240 per frame.
    t.envelope.attack = 1.0f / (within(fAttack, kAttack) * fRate);
    t.envelope.decay = 1.0f / (within(fDecay, kDecay) * fRate);
    t.envelope.release = 1.0f / (within(fRelease, kRelease) * fRate);
    t.envelope.sustain = within(fSustain, kSustain);
    t.gateOpen = fGate > 0.0f;
    return t;
}

void BuzzVoice::compute(int count, float** /*inputs*/, float** outputs)
{
    const Targets t = targets();
    if (fFresh) {
        fLevel.value = t.level;
        fWaveGlide.value = t.wave;
        fG.value = t.g;
        fK.value = t.k;
        fFresh = false;
    }
    // The gate is compared once per block, so one that closes and reopens between two blocks shows
    // no change here.
    if (t.gateOpen && !fGateWasOpen) {
        fEnvelope.open(t.envelope);
    } else if (!t.gateOpen && fGateWasOpen) {
        fEnvelope.close(t.envelope);
    } else {
        fEnvelope.follow(t.envelope);
    }
    fGateWasOpen = t.gateOpen;

    // Locals, so that the output stores cannot be taken to alias the state.
    BlepOscillator oscillator = fOscillator;
    LowPassSvf filter = fFilter;
    Adsr envelope = fEnvelope;
    Glide level = fLevel, wave = fWaveGlide, g = fG, k = fK;
    const float fraction = fGlideFraction;
    float* left = outputs[0];
    float* right = outputs[1];
    for (int i = 0; i < count; ++i) {
        float saw, square;
        oscillator.next(t.step, t.framesPerCycle, saw, square);
        const float blend = wave.next(t.wave, fraction);
        const float shaped = saw + blend * (square - saw);
        const float filtered = filter.next(shaped, g.next(t.g, fraction), k.next(t.k, fraction));
        const float sample = filtered * (envelope.next(t.envelope) * level.next(t.level, fraction));
        left[i] = sample;
        right[i] = sample;
    }
    // Settled against the same targets the loop used, and before the copies go back into the
    // members for the next block.
    level.settle(t.level);
    wave.settle(t.wave);
    g.settle(t.g);
    k.settle(t.k);
    fOscillator = oscillator;
    fFilter = filter;
    fEnvelope = envelope;
    fLevel = level;
    fWaveGlide = wave;
    fG = g;
    fK = k;
}
