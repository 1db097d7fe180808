#include "dsp/Mix.h"

#include <cmath>
#include <cstdint>

#include "dsp/FloatBits.h"

namespace mix {
namespace {

// Frames from `f` on, kWidth<T> at a time, while whole steps of them
// remain; returns the first frame left over.
template <typename T, int kVoices, bool kFromSilence, bool kMeasured>
int addInOrder(int f, const float* const* voice, float* output, int count, float* peaks)
{
    constexpr int kWidth = lane::kWidth<T>;
    VoicePeaks<T, kMeasured> peak;
    for (; f + kWidth <= count; f += kWidth) {
        T sum = startFrom<T>(output, f, kFromSilence);
        for (int i = 0; i < kVoices; ++i) {
            const T sample = lane::load<T>(voice[i] + f);
            sum = sum + sample;
            peak.take(i, sample);
        }
        lane::store(output + f, sum);
    }
    peak.mergeInto(peaks, kVoices);
    return f;
}

// The widest lanes, then single frames for what is left.
template <int kVoices, bool kFromSilence, bool kMeasured>
void addPlain(const float* const* voice, float* output, int count, float* peaks)
{
    const int f = addInOrder<lane::Widest, kVoices, kFromSilence, kMeasured>(0, voice, output, count, peaks);
    addInOrder<float, kVoices, kFromSilence, kMeasured>(f, voice, output, count, peaks);
}

// Voices with gains, frame by frame: the fades are a recursion of their
// own, and only voices being faded out, or a note's velocity gain where
// the oscillator does not add its voices itself, come this way.
template <int kVoices, bool kFromSilence, bool kMeasured>
void addWithGains(const float* const* voice, float* output, int count, float* peaks, const VoiceGain* gains)
{
    float fade[kVoices];
    for (int i = 0; i < kVoices; ++i) fade[i] = gains[i].fade;
    for (int f = 0; f < count; ++f) {
        float sum = startFrom<float>(output, f, kFromSilence);
        for (int i = 0; i < kVoices; ++i) {
            const float sample = (voice[i][f] * gains[i].scale) * fade[i];
            sum = sum + sample;
            VoicePeaks<float, kMeasured>::takeInto(peaks, i, sample);
            fade[i] = nextFade(fade[i], gains[i].step);
        }
        output[f] = sum;
    }
}

template <int kVoices, bool kFromSilence, bool kMeasured>
void addGroup(const float* const* voice, float* output, int count, float* peaks, const VoiceGain* gains)
{
    if (gains) {
        addWithGains<kVoices, kFromSilence, kMeasured>(voice, output, count, peaks, gains);
    } else {
        addPlain<kVoices, kFromSilence, kMeasured>(voice, output, count, peaks);
    }
}

template <int kVoices, bool kFromSilence>
void addGroup(const float* const* voice, float* output, int count, float* peaks, const VoiceGain* gains)
{
    if (peaks) {
        addGroup<kVoices, kFromSilence, true>(voice, output, count, peaks, gains);
    } else {
        addGroup<kVoices, kFromSilence, false>(voice, output, count, peaks, gains);
    }
}

// e^x for x <= 0, from the basic operations: x = n ln 2 + r with |r| at
// most ln 2 / 2, e^r by its Taylor series (whose terms fall below the last
// place long before the twentieth), times 2^n, which is exact. Every step
// is an IEEE double operation, so that the result is the same everywhere.
double exponential(double x)
{
    constexpr double kLn2 = 0.6931471805599453;
    if (!(x > -745.0)) return 0.0;  // below the smallest double
    const double n = std::floor(x / kLn2 + 0.5);
    const double r = x - n * kLn2;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 20; ++k) {
        term = term * r / k;
        sum = sum + term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

}  // namespace

float fadeAfter(float fade, float step, int frames)
{
    for (int f = 0; f < frames; ++f) fade = nextFade(fade, step);
    return fade;
}

float fadeStep(float seconds, int rate)
{
    constexpr double kLn10 = 2.302585092994046;
    if (!(seconds > 0.0f)) return 1.0f;
    const double frames = static_cast<double>(std::min(seconds, kLongestFadeSeconds)) * std::max(rate, 1);
    // 10^(-3 / frames) = e^(-3 ln 10 / frames), rounded once to float.
    return static_cast<float>(exponential(-3.0 * kLn10 / frames));
}

bool takeFadeSeconds(float seconds, float& taken)
{
    constexpr uint32_t kSign = 0x80000000u;
    constexpr uint32_t kInfinity = 0x7f800000u;
    const uint32_t bits = bitsOf(seconds);
    const uint32_t magnitude = bits & ~kSign;
    if (magnitude == 0) {
        taken = 0.0f;
        return true;
    }
    if ((bits & kSign) != 0 || magnitude >= kInfinity) return false;
    // Positive floats order as their bits do.
    if (magnitude < bitsOf(kShortestFadeSeconds)) {
        taken = kShortestFadeSeconds;
    } else {
        taken = magnitude > bitsOf(kLongestFadeSeconds) ? kLongestFadeSeconds : seconds;
    }
    return true;
}

void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks,
               const VoiceGain* gains)
{
    // Groups in voice order: each adds onto what the groups before it left.
    lane::inGroups<lane::kLanes>(voices, [&](int first, int size) {
        const VoiceGain* groupGains = gains ? gains + first : nullptr;
        float* groupPeaks = peaks ? peaks + first : nullptr;
        lane::withSize<lane::kLanes>(size, [&](auto kSize) {
            if (fromSilence && first == 0) {
                addGroup<kSize, true>(voice + first, output, count, groupPeaks, groupGains);
            } else {
                addGroup<kSize, false>(voice + first, output, count, groupPeaks, groupGains);
            }
        });
    });
}

}  // namespace mix
