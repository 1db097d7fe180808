/*
 * Sums up to four voice blocks into one output channel, measuring each voice's peak on the way.
 * The voice count and the start become template arguments once per call, so the frame loops need
 * not choose. Where ORVIK_FLOAT4 is set, frames go four at a time and a scalar loop takes the
 * rest.
 */
#include "poly/VoiceMix.h"

#include "dsp/Float4.h"
#include "dsp/MixRule.h"

namespace voice_mix {
namespace {

template <int kVoices, bool kFromSilence>
void addInOrder(const float* const* voice, float* output, int count, float* peaks)
{
    int f = 0;
#if ORVIK_FLOAT4
    using float4::Float4;
    Float4 peak[kVoices] = {};
    for (; f + 4 <= count; f += 4) {
        Float4 sum = mix_rule::startFour(output, f, kFromSilence);
        for (int i = 0; i < kVoices; ++i) {
            const Float4 sample = float4::load(voice[i] + f);
            // Added in voice order as in the scalar loop, since regrouping float additions could
            // change the rounding.
            sum = sum + sample;
            mix_rule::measure(peak[i], sample);
        }
        float4::store(output + f, sum);
    }
    for (int i = 0; i < kVoices; ++i) mix_rule::merge(peaks[i], peak[i]);
#endif
    // Continues at f: for count 10, frames 8 and 9 after two steps of four.
    for (; f < count; ++f) {
        float sum = mix_rule::start(output, f, kFromSilence);
        for (int i = 0; i < kVoices; ++i) {
            const float sample = voice[i][f];
            sum = sum + sample;
            mix_rule::measure(peaks[i], sample);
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
        // Other counts leave output and peaks as they were, even with fromSilence.
        default: break;
    }
}

}  // namespace voice_mix
