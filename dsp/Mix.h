#pragma once
// All mixing of the signal path, so that every way of adding voices gives
// the same bits: the rule, the allocator's adding of computed voices, and
// the sink through which the oscillator's loops add their instances into a
// mix as they compute them.
//
// The rule. Frame by frame the mix becomes ((start + voice 0) + voice 1)
// + …, in voice order, where start is the mix itself, or +0 from silence
// (so that -0 comes out as +0, as adding to cleared arrays gives). Each
// voice's peak is the largest |sample| it gave: a NaN sample reaches the
// mix but never a peak, as with std::max(peak, |x|). The additions are the
// same in the same order whatever the lane type, and the largest of
// non-negative numbers does not depend on the order they are compared in,
// so four frames at a time give the same bits as one.
#include "dsp/Lane.h"

namespace mix {

// Frames k … k + kWidth<T> - 1 of the mix as a sum starts from them.
template <typename T>
T startFrom(const float* mix, int k, bool fromSilence)
{
    return fromSilence ? T{} : lane::load<T>(mix + k);
}

template <typename T>
void measure(T& peak, T samples)
{
    peak = lane::maxMagnitude(peak, samples);
}

// A peak kept per lane, merged into the voice's peak.
template <typename T>
void merge(float& peak, T lanes)
{
    peak = std::max(peak, lane::largest(lanes));
}

// A voice's gain in the mix, applied to each of its samples before its
// peak is measured: the note's velocity gain `scale`, then a fade that is
// `fade` at the first frame and is multiplied by `step` every frame on
// (both 1 while the voice is not fading out). A sample x becomes
// (x x scale) x fade; with scale, fade and step all 1 it is x itself.
struct VoiceGain {
    float scale;
    float fade;
    float step;
};

// A fade is over once it has fallen by 60 dB: from there the voice is
// silent, however loud it was, and release detection can free it.
constexpr float kFadeFloor = 0.001f;
// The longest fade fadeStep takes; longer times are taken as this one.
constexpr float kLongestFadeSeconds = 10.0f;
// The shortest fade worth telling apart: less than a frame at every rate
// up to 1 MHz, where any shorter fade sounds the same (the first frame
// after the release, then silence).
constexpr float kShortestFadeSeconds = 1e-6f;

// A release time as the allocator keeps it, in `taken`: 0 for either zero,
// kShortestFadeSeconds for any positive time below it, kLongestFadeSeconds
// for any above that one, else the time itself. False, `taken` untouched,
// for a negative, infinite or NaN time. Read from the bits, so that a
// subnormal time is taken the same way whether or not the thread flushes
// subnormals.
bool takeFadeSeconds(float seconds, float& taken);

// The fade one frame on, in every lane of T.
template <typename T>
T nextFade(T fade, T step)
{
    const T next = fade * step;
    return lane::keep(next >= lane::splat<T>(kFadeFloor), next);
}

// Whether a gain fades its voice out.
inline bool fades(const VoiceGain& gain)
{
    return gain.fade != 1.0f || gain.step != 1.0f;
}

// The fade `frames` frames on, frame by frame as the mix steps it.
float fadeAfter(float fade, float step, int frames);

// The per-frame step that takes a fade down by 60 dB in `seconds` at
// `rate` frames a second: 10^(-3 / (seconds x rate)), in single precision.
// It is computed with the basic operations only, not the C library's
// exp or pow, so that it has the same bits on every platform. Seconds of
// 0 or less give 1 (no fade); beyond kLongestFadeSeconds they are taken
// as that; a rate below 1 is taken as 1.
float fadeStep(float seconds, int rate);

// For f < count, output[f] becomes (((start + voice[0][f]) + voice[1][f])
// + …), the `voices` arrays added in order, where start is output[f]
// itself, or +0 when `fromSilence`. peaks[i] becomes the larger of itself
// and every |voice[i][f]|, unless `peaks` is null. With `gains`, voice i's samples are taken as
// gains[i] makes them, each fade starting from gains[i].fade (which stays
// as it is: the caller steps it once for all channels, with fadeAfter).
// Any number of voices; allocates nothing.
void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks,
               const VoiceGain* gains = nullptr);

// A pair of mix arrays, which start from silence or hold a mix already,
// and one peak per voice added into them, or none: with `peaks` null no
// peak is measured, which saves the work where nothing reads them.
struct StereoMix {
    float* left;
    float* right;
    bool fromSilence;
    float* peaks;
};

// What a Sink multiplies each instance's frames by first: nothing
// (kScaled false, and no storage), or a scale per instance (its note's
// velocity gain), one multiply a sample.
template <bool kScaled>
struct InstanceScales {
    float scale[lane::kLanes] = {};

    explicit InstanceScales(const float* scales) { std::copy_n(scales, lane::kLanes, scale); }

    template <typename U>
    lane::Stereo<U> apply(int i, const lane::Stereo<U>& frames) const
    {
        const U s = lane::splat<U>(scale[i]);
        return {frames.left * s, frames.right * s};
    }
};

template <>
struct InstanceScales<false> {
    explicit InstanceScales(const float* /*scales*/) {}

    template <typename U>
    const lane::Stereo<U>& apply(int /*i*/, const lane::Stereo<U>& frames) const
    {
        return frames;
    }
};

// What a Sink multiplies each instance's scaled frames by next: nothing
// (kFaded false), or each instance's fade, as VoiceGain says: one
// multiply a sample, and one step of the fades of every lane a frame. The
// fades of the kWidth<T> frames a start() begins are stepped in one
// vector, instance per lane, then turned into one vector per instance.
// They come from `gains` (kLanes of them) and go back into it at done(),
// from where the single frames after the last whole step take them.
template <typename T, bool kFaded>
struct InstanceFades {
    VoiceGain* gains;
    T fade{}, step{};
    lane::Frames<T> frameFades{};

    explicit InstanceFades(VoiceGain* from) : gains(from)
    {
        float fades[lane::kWidth<T>], steps[lane::kWidth<T>];
        for (int i = 0; i < lane::kWidth<T>; ++i) {
            fades[i] = gains[i].fade;
            steps[i] = gains[i].step;
        }
        fade = lane::load<T>(fades);
        step = lane::load<T>(steps);
    }

    void stepFades(int instances)
    {
        for (T& frame : frameFades) {
            frame = fade;
            fade = nextFade(fade, step);
        }
        if (instances == 1) {
            frameFades[0] = lane::firstLanes(frameFades);
        } else {
            lane::transpose(frameFades);
        }
    }
    template <typename U>
    lane::Stereo<U> fadeOut(int i, const lane::Stereo<U>& x) const
    {
        return {x.left * frameFades[i], x.right * frameFades[i]};
    }
    void giveBack(int instances) const
    {
        for (int i = 0; i < instances; ++i) gains[i].fade = lane::laneOf(fade, i);
    }
    lane::Stereo<float> fadeOutFrame(int i, const lane::Stereo<float>& x) const
    {
        const float now = gains[i].fade;
        gains[i].fade = nextFade(now, gains[i].step);
        return {x.left * now, x.right * now};
    }
};

template <typename T>
struct InstanceFades<T, false> {
    explicit InstanceFades(VoiceGain* /*from*/) {}

    void stepFades(int /*instances*/) {}
    template <typename U>
    lane::Stereo<U> fadeOut(int /*i*/, const lane::Stereo<U>& x) const
    {
        return x;
    }
    void giveBack(int /*instances*/) const {}
    lane::Stereo<float> fadeOutFrame(int /*i*/, const lane::Stereo<float>& x) const { return x; }
};

// The peaks kept while voices are added, |sample| by |sample|: one per
// lane for each of up to kLanes voices, merged into the voices' peaks by
// mergeInto, which gives the same largest value as frame by frame; or,
// with kMeasured false, none and no work. takeInto measures one sample
// straight into a voice's peak.
template <typename T, bool kMeasured>
struct VoicePeaks {
    T peak[lane::kLanes] = {};

    void take(int i, T samples) { measure(peak[i], samples); }
    void mergeInto(float* peaks, int voices) const
    {
        for (int i = 0; i < voices; ++i) merge(peaks[i], peak[i]);
    }
    static void takeInto(float* peaks, int i, float sample) { measure(peaks[i], sample); }
};

template <typename T>
struct VoicePeaks<T, false> {
    void take(int /*i*/, T /*samples*/) {}
    void mergeInto(float* /*peaks*/, int /*voices*/) const {}
    static void takeInto(float* /*peaks*/, int /*i*/, float /*sample*/) {}
};

// Where the oscillator's loops put their instances' frames to add them
// into a StereoMix: put(i, k, frames) for instance 0, 1, … in turn between
// start(k, instances) and finish(k), for the kWidth<T> frames from k;
// done(instances) once after the last of those; putFrame for single
// frames after them, instance by instance, frame by frame. The running
// sums stay in registers from the first instance to the last. The loops
// take the sink by value, so that the compiler may keep what it holds in
// registers: no store into the mix can change a local whose address does
// not escape. With kScaled, `scales` holds kLanes scales, one per
// instance; with kFaded (which needs kScaled), `fades` holds kLanes
// gains whose fades apply after the scales and come back stepped; with
// kMeasured, the mix's peaks are measured (and must not be null).
template <typename T, bool kScaled = false, bool kMeasured = true, bool kFaded = false>
struct Sink : private InstanceScales<kScaled>, private VoicePeaks<T, kMeasured>, private InstanceFades<T, kFaded> {
    static_assert(kScaled || !kFaded, "a fade comes after a scale");
    StereoMix into;
    T sum0{}, sum1{};

    explicit Sink(const StereoMix& mix, const float* scales = nullptr, VoiceGain* fades = nullptr)
        : InstanceScales<kScaled>(scales), InstanceFades<T, kFaded>(fades), into(mix)
    {}

    void start(int k, int instances)
    {
        sum0 = mix::startFrom<T>(into.left, k, into.fromSilence);
        sum1 = mix::startFrom<T>(into.right, k, into.fromSilence);
        this->stepFades(instances);
    }
    void put(int i, int /*k*/, const lane::Stereo<T>& frames)
    {
        const lane::Stereo<T> gained = this->fadeOut(i, this->apply(i, frames));
        sum0 = sum0 + gained.left;
        sum1 = sum1 + gained.right;
        this->take(i, gained.left);
        this->take(i, gained.right);
    }
    void finish(int k)
    {
        lane::store(into.left + k, sum0);
        lane::store(into.right + k, sum1);
    }
    void done(int instances)
    {
        this->mergeInto(into.peaks, instances);
        this->giveBack(instances);
    }
    void putFrame(int i, int k, const lane::Stereo<float>& frame) const
    {
        const bool fromSilence = i == 0 && into.fromSilence;
        const lane::Stereo<float> gained = this->fadeOutFrame(i, this->apply(i, frame));
        into.left[k] = mix::startFrom<float>(into.left, k, fromSilence) + gained.left;
        into.right[k] = mix::startFrom<float>(into.right, k, fromSilence) + gained.right;
        this->takeInto(into.peaks, i, gained.left);
        this->takeInto(into.peaks, i, gained.right);
    }
};

// Calls add(sink) with the Sink<T, …> that adds into `into`: with
// `gains` (kLanes of them) unless that is null, as each one's scale and
// fade say, the fades stepped in place; measuring peaks unless
// into.peaks is null. Gains that change nothing cost nothing.
template <typename T, typename Add>
void withSink(const StereoMix& into, VoiceGain* gains, Add&& add)
{
    float scales[lane::kLanes] = {};
    bool scaled = false, faded = false;
    for (int i = 0; gains && i < lane::kLanes; ++i) {
        scales[i] = gains[i].scale;
        scaled = scaled || gains[i].scale != 1.0f;
        faded = faded || fades(gains[i]);
    }
    const bool measured = into.peaks != nullptr;
    if (faded && measured) {
        add(Sink<T, true, true, true>(into, scales, gains));
    } else if (faded) {
        add(Sink<T, true, false, true>(into, scales, gains));
    } else if (scaled && measured) {
        add(Sink<T, true, true>(into, scales));
    } else if (scaled) {
        add(Sink<T, true, false>(into, scales));
    } else if (measured) {
        add(Sink<T, false, true>(into));
    } else {
        add(Sink<T, false, false>(into));
    }
}

}  // namespace mix
