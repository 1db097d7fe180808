#include "dsp/mydsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gui/UI.h"

namespace {

// Single-precision 2*pi / 65536: the table's step in radians.
constexpr float kTableStep = 9.58738019e-05f;

float gSineTable[mydsp::kTableSize];

// The sine of the single-precision argument, rounded once to single
// precision: computed in double and rounded. The C libraries' sinf differ in
// the last place for some arguments (glibc's, for 890 of these entries, from
// the correctly rounded value that MinGW's gives), and the table must be the
// same bits on every platform.
float tableEntry(int i)
{
    const float x = static_cast<float>(i) * kTableStep;
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

bool fillSineTable()
{
    for (int i = 0; i < mydsp::kTableSize; ++i) gSineTable[i] = tableEntry(i);
    return true;
}

}  // namespace

void mydsp::classInit(int /*sample_rate*/)
{
    // A function-local static is initialised exactly once, and other threads
    // wait until it is done: a second context being initialised never sees
    // a half-written table, and no table another thread reads is rewritten.
    static const bool filled = fillSineTable();
    (void)filled;
}

const float* mydsp::sineTable()
{
    return gSineTable;
}

int mydsp::getInputRate(int channel)
{
    return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

int mydsp::getOutputRate(int channel)
{
    return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void mydsp::buildUserInterface(UI* ui)
{
    ui->openVerticalBox("Oscillator");
    ui->declare(&fFreq, "unit", "Hz");
    ui->addHorizontalSlider("freq", &fFreq, 1000.0f, 20.0f, 24000.0f, 1.0f);
    ui->declare(&fVolume, "unit", "dB");
    ui->addHorizontalSlider("volume", &fVolume, -24.0f, -96.0f, 0.0f, 0.1f);
    ui->closeBox();
}

void mydsp::init(int sample_rate)
{
    classInit(sample_rate);
    instanceInit(sample_rate);
}

void mydsp::instanceInit(int sample_rate)
{
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

void mydsp::instanceConstants(int sample_rate)
{
    fSampleRate = sample_rate;
    const float rate = fSampleRate > 1 ? static_cast<float>(fSampleRate) : 1.0f;
    fPhaseStep = 1.0f / std::fmin(192000.0f, rate);
}

void mydsp::instanceResetUserInterface()
{
    fVolume = -24.0f;
    fFreq = 1000.0f;
}

void mydsp::instanceClear()
{
    fGainState[0] = fGainState[1] = 0.0f;
    fFreqState[0] = fFreqState[1] = 0.0f;
    fPhaseState[0] = fPhaseState[1] = 0.0f;
}

void mydsp::metadata(Meta* m)
{
    m->declare("author", "Orvik Project");
    m->declare("basics_lib_name", "Orvik Basic Element Library");
    m->declare("basics_lib_version", "0.1");
    m->declare("compilation_options", "-single -scal -I libraries/ -I project/ -lang wasm");
    m->declare("copyright", "(c) 2026 Orvik Project");
    m->declare("filename", "osc.dsp");
    m->declare("library_path", "OrvikDSP");
    m->declare("license", "BSD");
    m->declare("maths_lib_author", "Orvik Project");
    m->declare("maths_lib_copyright", "Orvik Project");
    m->declare("maths_lib_license", "LGPL with exception");
    m->declare("maths_lib_name", "Orvik Math Library");
    m->declare("maths_lib_version", "2.1");
    m->declare("name", "osc");
    m->declare("oscillators_lib_name", "Orvik Oscillator Library");
    m->declare("oscillators_lib_version", "0.0");
    m->declare("signals_lib_name", "Orvik Signal Routing Library");
    m->declare("signals_lib_version", "0.0");
    m->declare("version", "1.0");
}

float mydsp::floorExact(float t)
{
    // Below 2^23 in magnitude a float converts to int32 and back exactly,
    // truncated toward zero; that is the floor except for a negative
    // non-integer, where it is one too big and the comparison takes 1 off.
    // From 2^23 on every float is an integer and its own floor; so are the
    // infinities, and a NaN is its own result. Zero is returned as itself
    // too, which keeps the sign of -0 as floorf does.
    //
    // Written with conditional expressions (the fallback below) the
    // compilers make jumps of it, which mispredict when steps of any sign
    // and size take this path. With SSE2 (every x86-64, and the 32-bit
    // Android x86 baseline) compare masks choose instead.
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(t);
    const __m128 one = _mm_set_ss(1.0f);
    const __m128 magnitude = _mm_andnot_ps(_mm_set_ss(-0.0f), x);
    // False for a NaN, which fails the first comparison.
    const __m128 truncates =
        _mm_and_ps(_mm_cmplt_ss(magnitude, _mm_set_ss(8388608.0f)), _mm_cmpneq_ss(x, _mm_setzero_ps()));
    // Out of the int32 range the conversion gives INT_MIN, masked off below.
    const __m128 truncated = _mm_cvtsi32_ss(x, _mm_cvttss_si32(x));
    const __m128 floored = _mm_sub_ss(truncated, _mm_and_ps(_mm_cmpgt_ss(truncated, x), one));
    return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(truncates, floored), _mm_andnot_ps(truncates, x)));
#else
    const bool truncates = std::fabs(t) < 8388608.0f && t != 0.0f;
    const float truncated = static_cast<float>(static_cast<int>(truncates ? t : 0.0f));
    const float floored = truncated - (truncated > t ? 1.0f : 0.0f);
    return truncates ? floored : t;
#endif
}

namespace {

// The oscillator's phase when no step reaches half a cycle: t = step +
// phase lies in [0, 2), so floor(t) is exactly 0 or 1. The phase lives in
// the low lane of an SSE register, where the wrap is a compare mask rather
// than a jump (which would mispredict once a cycle) and the value never
// travels between register kinds on its way round the loop.
class SmallStepPhase {
public:
#if defined(__SSE2__)
    explicit SmallStepPhase(float phase) : fPhase(_mm_set_ss(phase))
    {}
    float advance(float step)
    {
        const __m128 one = _mm_set_ss(1.0f);
        const __m128 t = _mm_add_ss(fPhase, _mm_set1_ps(step));
        fPhase = _mm_sub_ss(t, _mm_and_ps(_mm_cmple_ss(one, t), one));
        return _mm_cvtss_f32(fPhase);
    }
    float value() const
    {
        return _mm_cvtss_f32(fPhase);
    }

private:
    __m128 fPhase;
#else
    explicit SmallStepPhase(float phase) : fPhase(phase)
    {}
    float advance(float step)
    {
        const float t = fPhase + step;
        fPhase = t - (t >= 1.0f ? 1.0f : 0.0f);
        return fPhase;
    }
    float value() const
    {
        return fPhase;
    }

private:
    float fPhase;
#endif
};

// The recursions carried from frame to frame and from block to block.
struct Smoothed {
    float gain;
    float freq;
    float phase;
};

// What stays fixed for a block.
struct Targets {
    float gain;
    float freq;
    float phaseStep;
};

struct Channels {
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
};

// Frames whose phases lie in [0, 1) and whose gains are known: the table
// reads and the output products, which depend on nothing but their own
// frame. With SSE2 four frames go at once, each lane doing exactly the
// scalar operations; both inputs of a frame are read before its outputs
// are written, so computing in place gives the same result.
void renderFrames(int count, const float* phases, const float* gains, const Channels& io)
{
    const float* table = gSineTable;
    int k = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(65536.0f);
    for (; k + 4 <= count; k += 4) {
        const __m128 x = _mm_mul_ps(scale, _mm_load_ps(phases + k));
        const __m128i truncated = _mm_cvttps_epi32(x);
        const __m128 frac = _mm_sub_ps(x, _mm_cvtepi32_ps(truncated));
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), truncated);
        const __m128 left = _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
        const __m128 right =
            _mm_setr_ps(table[index[0] + 1], table[index[1] + 1], table[index[2] + 1], table[index[3] + 1]);
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(right, left), frac), left);
        const __m128 gain = _mm_load_ps(gains + k);
        const __m128 a = _mm_loadu_ps(io.in0 + k);
        const __m128 b = _mm_loadu_ps(io.in1 + k);
        _mm_storeu_ps(io.out0 + k, _mm_mul_ps(_mm_mul_ps(gain, a), s));
        _mm_storeu_ps(io.out1 + k, _mm_mul_ps(_mm_mul_ps(gain, b), s));
    }
#endif
    for (; k < count; ++k) {
        const float s = mydsp::sineAtOrdinaryPhase(table, phases[k]);
        const float a = io.in0[k];
        const float b = io.in1[k];
        io.out0[k] = (gains[k] * a) * s;
        io.out1[k] = (gains[k] * b) * s;
    }
}

// A block whose phase steps all stay below half a cycle, in runs of
// kRunFrames: first the recursions, which must go frame after frame, into
// arrays on the stack, then renderFrames. The phase's round trip (add,
// compare, mask, subtract) bounds the first loop; runs this short let the
// processor compute one run's reads and products while the next run's
// recursions wait on that round trip, instead of one waiting on the other.
void computeSmallSteps(int count, const Channels& io, const Targets& targets, Smoothed& state)
{
    constexpr int kRunFrames = 16;
    alignas(16) float phases[kRunFrames];
    alignas(16) float gains[kRunFrames];
    float gain = state.gain;
    float freq = state.freq;
    SmallStepPhase phase(state.phase);
    for (int start = 0; start < count; start += kRunFrames) {
        const int frames = std::min(kRunFrames, count - start);
        for (int k = 0; k < frames; ++k) {
            gain = 0.999f * gain + targets.gain;
            freq = 0.999f * freq + targets.freq;
            phases[k] = phase.advance(freq * targets.phaseStep);
            gains[k] = gain;
        }
        const Channels run = {io.in0 + start, io.in1 + start, io.out0 + start, io.out1 + start};
        renderFrames(frames, phases, gains, run);
    }
    state = {gain, freq, phase.value()};
}

// Any block: steps of any size or sign, and phases of 1.0 or NaN, which
// the clamped read keeps inside the table.
void computeAnySteps(int count, const Channels& io, const Targets& targets, Smoothed& state)
{
    const float* table = gSineTable;
    float gain = state.gain;
    float freq = state.freq;
    float phase = state.phase;
    for (int k = 0; k < count; ++k) {
        gain = 0.999f * gain + targets.gain;
        freq = 0.999f * freq + targets.freq;
        const float t = freq * targets.phaseStep + phase;
        phase = t - mydsp::floorExact(t);
        const float s = mydsp::sineAt(table, phase);
        const float a = io.in0[k];
        const float b = io.in1[k];
        io.out0[k] = (gain * a) * s;
        io.out1[k] = (gain * b) * s;
    }
    state = {gain, freq, phase};
}

// Whether every frame of the block advances the phase by less than half a
// cycle from a phase in [0, 1], so that t stays in [0, 1.5]. The smoothed
// frequency starts at `freq` and moves toward about 1000.013 x targetFreq;
// with both non-negative, every rounded step stays within
// [0, max(freq, 1001 x targetFreq)], as 0.999f x B + B / 1001 rounds below
// B. A NaN anywhere fails a comparison and so takes the general path.
bool phaseStepsStaySmall(const Smoothed& state, const Targets& targets)
{
    if (!(state.freq >= 0.0f && targets.freq >= 0.0f && targets.phaseStep >= 0.0f)) return false;
    if (!(state.phase >= 0.0f && state.phase <= 1.0f)) return false;
    const double bound = std::max(static_cast<double>(state.freq), 1001.0 * static_cast<double>(targets.freq));
    return bound * static_cast<double>(targets.phaseStep) <= 0.49;
}

// Beyond this magnitude a target counts as overflowed. The smoothers
// settle near 1000 x their target, so every smoothed value stays below
// about 1e33: the recursions, the phase sum and a mix of many voices of
// full-scale input all stay inside the float range. Targets from in-range
// controls are below 25.
constexpr float kLargestTarget = 1e30f;

bool usable(float target)
{
    return std::fabs(target) <= kLargestTarget;  // false for a NaN
}

// Once per block, before the frame loops. A target that is not usable
// silences the voice instead: the gain glides to 0 and, when it is the
// frequency that is bad, the frequency glides towards 0 too. Once both
// targets are usable again the smoothers glide back from where they are.
// A recursion that is not finite starts again from 0 rather than carrying
// its poison on. In-range values pass through untouched.
void keepFinite(Targets& targets, Smoothed& state)
{
    if (!usable(targets.freq)) {
        targets.freq = 0.0f;
        targets.gain = 0.0f;
    }
    if (!usable(targets.gain)) targets.gain = 0.0f;
    if (!std::isfinite(state.gain)) state.gain = 0.0f;
    if (!std::isfinite(state.freq)) state.freq = 0.0f;
    if (!std::isfinite(state.phase)) state.phase = 0.0f;
}

}  // namespace

void mydsp::compute(int count, float** inputs, float** outputs)
{
    // Both targets are fixed for the whole block.
    const float targetGain = 0.001f * std::pow(10.0f, 0.05f * fVolume);
    if (count <= 0) return;
    Targets targets = {targetGain, 0.001f * fFreq, fPhaseStep};
    const Channels io = {inputs[0], inputs[1], outputs[0], outputs[1]};

    // Locals keep the recursions in registers: the output stores could
    // otherwise alias the members.
    Smoothed state = {fGainState[1], fFreqState[1], fPhaseState[1]};
    keepFinite(targets, state);
    // The choice is made once per block, so no frame loop branches on it.
    if (phaseStepsStaySmall(state, targets)) {
        computeSmallSteps(count, io, targets, state);
    } else {
        computeAnySteps(count, io, targets, state);
    }
    fGainState[0] = fGainState[1] = state.gain;
    fFreqState[0] = fFreqState[1] = state.freq;
    fPhaseState[0] = fPhaseState[1] = state.phase;
}

void mydspSIG0::fillmydspSIG0(int count, float* table)
{
    for (int i = 0; i < count; ++i) {
        fState[1] = fState[0];
        table[i] = tableEntry(fState[0]);
        fState[0] = fState[0] + 1;
    }
}
