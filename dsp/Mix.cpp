#include "dsp/Mix.h"

namespace mix {
namespace {

// Frames from `f` on, kWidth<T> at a time, while whole steps of them
// remain; returns the first frame left over.
template <typename T, int kVoices, bool kFromSilence>
int addInOrder(int f, const float* const* voice, float* output, int count, float* peaks)
{
    constexpr int kWidth = lane::kWidth<T>;
    T peak[kVoices] = {};
    for (; f + kWidth <= count; f += kWidth) {
        T sum = startFrom<T>(output, f, kFromSilence);
        for (int i = 0; i < kVoices; ++i) {
            const T sample = lane::load<T>(voice[i] + f);
            sum = sum + sample;
            measure(peak[i], sample);
        }
        lane::store(output + f, sum);
    }
    for (int i = 0; i < kVoices; ++i) merge(peaks[i], peak[i]);
    return f;
}

// The widest lanes, then single frames for what is left.
template <int kVoices, bool kFromSilence>
void addGroup(const float* const* voice, float* output, int count, float* peaks)
{
    const int f = addInOrder<lane::Widest, kVoices, kFromSilence>(0, voice, output, count, peaks);
    addInOrder<float, kVoices, kFromSilence>(f, voice, output, count, peaks);
}

}  // namespace

void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks)
{
    // Groups in voice order: each adds onto what the groups before it left.
    lane::inGroups<lane::kLanes>(voices, [&](int first, int size) {
        lane::withSize<lane::kLanes>(size, [&](auto kSize) {
            if (fromSilence && first == 0) {
                addGroup<kSize, true>(voice + first, output, count, peaks + first);
            } else {
                addGroup<kSize, false>(voice + first, output, count, peaks + first);
            }
        });
    });
}

}  // namespace mix
