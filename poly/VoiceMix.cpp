#include "poly/VoiceMix.h"

#include <algorithm>
#include <cmath>

#include "dsp/Float4.h"

namespace voice_mix {
namespace {

// The sums are the same additions in the same order whatever the lanes,
// and the largest of non-negative numbers does not depend on the order
// they are compared in, so four frames at a time give the same bits.
template <int kVoices, bool kFromSilence>
void addInOrder(const float* const* voice, float* output, int count, float* peaks)
{
    int f = 0;
#if ORVIK_FLOAT4
    using float4::Float4;
    Float4 peak[kVoices] = {};
    for (; f + 4 <= count; f += 4) {
        Float4 sum = kFromSilence ? Float4{} : float4::load(output + f);
        for (int i = 0; i < kVoices; ++i) {
            const Float4 sample = float4::load(voice[i] + f);
            sum = sum + sample;
            peak[i] = float4::maxKeepingPeak(peak[i], float4::magnitude(sample));
        }
        float4::store(output + f, sum);
    }
    for (int i = 0; i < kVoices; ++i) {
        for (int lane = 0; lane < 4; ++lane) peaks[i] = std::max(peaks[i], peak[i][lane]);
    }
#endif
    for (; f < count; ++f) {
        float sum = kFromSilence ? 0.0f : output[f];
        for (int i = 0; i < kVoices; ++i) {
            const float sample = voice[i][f];
            sum = sum + sample;
            peaks[i] = std::max(peaks[i], std::fabs(sample));
        }
        output[f] = sum;
    }
}

template <int kVoices>
void addInOrder(const float* const* voice, float* output, int count, bool fromSilence, float* peaks)
{
    if (fromSilence) {
        addInOrder<kVoices, true>(voice, output, count, peaks);
    } else {
        addInOrder<kVoices, false>(voice, output, count, peaks);
    }
}

}  // namespace

void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks)
{
    switch (voices) {
        case 1: addInOrder<1>(voice, output, count, fromSilence, peaks); break;
        case 2: addInOrder<2>(voice, output, count, fromSilence, peaks); break;
        case 3: addInOrder<3>(voice, output, count, fromSilence, peaks); break;
        case 4: addInOrder<4>(voice, output, count, fromSilence, peaks); break;
        default: break;
    }
}

}  // namespace voice_mix
